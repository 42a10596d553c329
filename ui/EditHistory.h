// The window's one edit history, on Qt's undo stack.
//
// Every change of the setup is a step: a word of the setup, the name, or the
// whole setup at once (New, Open). Undo and Redo make a step's old or new
// value current again through the window (EditTarget), which sets it the way
// a hand edit does, so that the controls, their labels and live sending end
// exactly as after that edit.
//
// Changes of the same setting made in one gesture are one step, as a text
// editor makes one step of a run of typing: a dragged balance bar, an arrow
// held down, a run of characters typed into the name. EditGestures tells
// the gestures apart by watching the user's input.
#pragma once

#include <QObject>
#include <QString>
#include <QUndoCommand>

#include <cstdint>

#include "model/FxCfg.h"

class QKeyEvent;
class QWidget;

namespace vantreo {

// The window as the steps see it.
class EditTarget {
public:
    // What New and Open replace, and what undoing them brings back: the
    // setup, the slot shown and the window's title (which names the file).
    struct Whole {
        FxSetup setup;
        int slot = 0;
        QString title;
        bool operator==(const Whole&) const = default;
    };

    // Each sets one value as a hand edit does. A word of a slot that is not
    // shown brings that slot into the controls first.
    virtual void ApplyWord(int word, std::int16_t value) = 0;
    virtual void ApplyName(const FxName& name) = 0;
    virtual void ApplyWhole(const Whole& whole) = 0;

protected:
    ~EditTarget() = default;
};

// Watches the user's input (as an application-wide event filter) and numbers
// the gestures: a change made during the same gesture as the previous one
// gets the same number.
//
// A gesture is one mouse press until its release (a drag, an arrow held down
// on a bar or an up-down), one key press with its auto-repeats (an arrow key
// held), a run of wheel turns with no other input between, or a run of
// characters typed into the name edit (a run of deletions with Backspace or
// Delete is a run of its own). A change made while no gesture is going on
// (by code) is a gesture of its own.
class EditGestures : public QObject {
    Q_OBJECT

public:
    // `nameEdit` is the field whose typing runs together.
    EditGestures(QObject* parent, const QWidget* nameEdit);
    ~EditGestures() override;

    // The number of the gesture a change made now belongs to.
    int ForChange();
    // Ends the gesture going on: what follows is never merged with what
    // came before (after an undo or redo).
    void Break();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Run { None, Typing, Deleting, Wheel };

    void Next(Run run = Run::None);
    bool IsRepeat(const QKeyEvent& key) const;

    const QWidget* nameEdit_;
    int gesture_ = 0;
    Run run_ = Run::None;
    bool mouseDown_ = false;
    bool keyDown_ = false;
    // The last key pressed (0: none since a click or a menu key), whether it
    // is still down, and the time stamp of its last release.
    int heldKey_ = 0;
    bool heldDown_ = false;
    unsigned long long releasedAt_ = 0;
};

// Step ids: steps with the same id are steps of the same setting and may
// merge; the whole-setup step never merges.
inline constexpr int kNameStepId = 100;
constexpr int WordStepId(int word) { return 1 + word; }

// One word of the setup changed from `before` to `after`.
class WordStep : public QUndoCommand {
public:
    WordStep(EditTarget& target, int word, std::int16_t before, std::int16_t after, int gesture);
    int id() const override { return WordStepId(word_); }
    bool mergeWith(const QUndoCommand* other) override;
    void undo() override;
    void redo() override;

    int word() const { return word_; }
    std::int16_t before() const { return before_; }
    std::int16_t after() const { return after_; }

private:
    EditTarget& target_;
    int word_;
    std::int16_t before_;
    std::int16_t after_;
    int gesture_;
    bool done_ = true;  // pushed after the change was made: the first redo does nothing
};

// The name changed.
class NameStep : public QUndoCommand {
public:
    NameStep(EditTarget& target, FxName before, FxName after, int gesture);
    int id() const override { return kNameStepId; }
    bool mergeWith(const QUndoCommand* other) override;
    void undo() override;
    void redo() override;

private:
    EditTarget& target_;
    FxName before_;
    FxName after_;
    int gesture_;
    bool done_ = true;
};

// The whole setup replaced (New, Open).
class WholeStep : public QUndoCommand {
public:
    WholeStep(EditTarget& target, EditTarget::Whole before, EditTarget::Whole after);
    void undo() override;
    void redo() override;

private:
    EditTarget& target_;
    EditTarget::Whole before_;
    EditTarget::Whole after_;
    bool done_ = true;
};

}  // namespace vantreo
