#include "ui/EditHistory.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <utility>

namespace vantreo {

namespace {

bool IsModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return true;
    default: return false;
    }
}

// A key that puts its character into a text field: it carries printable
// text and no command modifier.
bool IsTypingKey(const QKeyEvent& e) {
    if (e.text().isEmpty() || !e.text().at(0).isPrint()) return false;
    return (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

bool IsDeletingKey(const QKeyEvent& e) {
    return (e.key() == Qt::Key_Backspace || e.key() == Qt::Key_Delete) &&
           (e.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

EditGestures::EditGestures(QObject* parent, const QWidget* nameEdit) : QObject(parent), nameEdit_(nameEdit) {
    // Application-wide: the lists' pop-ups are windows of their own.
    QCoreApplication::instance()->installEventFilter(this);
}

EditGestures::~EditGestures() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void EditGestures::Next(Run run) {
    ++gesture_;
    run_ = run;
}

void EditGestures::Break() { Next(); }

int EditGestures::ForChange() {
    const bool live = mouseDown_ || keyDown_ || run_ == Run::Wheel;
    // A change made by code is a gesture of its own: it joins nothing before
    // it, and nothing after it joins it.
    if (!live) Next();
    const int g = gesture_;
    if (!live) Next();
    return g;
}

// Whether a key press is the key held down repeating. Qt marks the repeats
// it recognises, but on X11 it recognises one only when the press that the
// server sends right after the repeat's release is already waiting as the
// release is handled; on a busy machine it often is not, and the pair then
// comes as a plain release and a plain press. The server gives both the same
// time stamp, which a real release and a new press never share. A second
// press of the key with no release between is the key held too (servers
// with detectable auto-repeat send no releases at all).
bool EditGestures::IsRepeat(const QKeyEvent& key) const {
    if (key.isAutoRepeat()) return true;
    if (key.key() != heldKey_) return false;
    if (heldDown_) return true;
    // Events made by a program may carry no time at all.
    return key.timestamp() != 0 && key.timestamp() == releasedAt_;
}

bool EditGestures::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Shortcut:
        // A menu command from the keyboard (the key itself never reaches a
        // widget).
        Next();
        heldKey_ = 0;
        break;
    case QEvent::ApplicationStateChange:
        // Away to another program: a key let go there is never seen here,
        // so the next press of it starts afresh.
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive) {
            heldKey_ = 0;
            keyDown_ = false;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!watched->isWidgetType()) break;
        // Seen again as it travels up to the parents; any new number will
        // do, so counting it twice is harmless.
        Next();
        mouseDown_ = true;
        heldKey_ = 0;
        break;
    case QEvent::MouseButtonRelease:
        if (!watched->isWidgetType()) break;
        mouseDown_ = static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
        break;
    case QEvent::Wheel:
        if (!watched->isWidgetType()) break;
        if (run_ != Run::Wheel) Next(Run::Wheel);
        break;
    case QEvent::KeyPress: {
        if (!watched->isWidgetType()) break;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (IsModifierKey(key->key())) break;
        keyDown_ = true;
        const bool repeat = IsRepeat(*key);
        heldKey_ = key->key();
        heldDown_ = true;
        if (repeat) break;  // a held key goes on with its gesture
        Run run = Run::None;
        if (watched == nameEdit_) {
            if (IsTypingKey(*key)) run = Run::Typing;
            else if (IsDeletingKey(*key)) run = Run::Deleting;
        }
        if (run == Run::None || run != run_) Next(run);
        break;
    }
    case QEvent::KeyRelease: {
        if (!watched->isWidgetType()) break;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat() || IsModifierKey(key->key())) break;
        keyDown_ = false;
        if (key->key() == heldKey_) {
            heldDown_ = false;
            releasedAt_ = key->timestamp();
        }
        break;
    }
    default: break;
    }
    return false;
}

// --- Steps ------------------------------------------------------------------

WordStep::WordStep(EditTarget& target, int word, std::int16_t before, std::int16_t after, int gesture)
    : target_(target), word_(word), before_(before), after_(after), gesture_(gesture) {}

bool WordStep::mergeWith(const QUndoCommand* other) {
    // The same id: a step of the same word.
    const auto* next = static_cast<const WordStep*>(other);
    if (next->word_ != word_ || next->gesture_ != gesture_) return false;
    after_ = next->after_;
    // Dragged back to where it started: no step at all.
    setObsolete(after_ == before_);
    return true;
}

void WordStep::undo() { target_.ApplyWord(word_, before_); }

void WordStep::redo() {
    if (std::exchange(done_, false)) return;
    target_.ApplyWord(word_, after_);
}

NameStep::NameStep(EditTarget& target, FxName before, FxName after, int gesture)
    : target_(target), before_(std::move(before)), after_(std::move(after)), gesture_(gesture) {}

bool NameStep::mergeWith(const QUndoCommand* other) {
    const auto* next = static_cast<const NameStep*>(other);
    if (next->gesture_ != gesture_) return false;
    after_ = next->after_;
    setObsolete(after_ == before_);
    return true;
}

void NameStep::undo() { target_.ApplyName(before_); }

void NameStep::redo() {
    if (std::exchange(done_, false)) return;
    target_.ApplyName(after_);
}

WholeStep::WholeStep(EditTarget& target, EditTarget::Whole before, EditTarget::Whole after)
    : target_(target), before_(std::move(before)), after_(std::move(after)) {}

void WholeStep::undo() { target_.ApplyWhole(before_); }

void WholeStep::redo() {
    if (std::exchange(done_, false)) return;
    target_.ApplyWhole(after_);
}

}  // namespace vantreo
