// Spin arrows without an edit box beside them.
//
// Qt's spin box always brings its own edit; the window needs the bare pair of
// arrows, with the value shown in a label of its own. The up arrow increases
// the position, the down arrow decreases it, by one per press (and per
// repeat while held). At a limit nothing moves and nothing is reported; there
// is no wrap-around. The arrows never take the keyboard focus, so Tab passes
// them by.
#pragma once

#include <QWidget>

class QToolButton;

namespace vantreo {

class UpDown : public QWidget {
    Q_OBJECT

public:
    explicit UpDown(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return min_; }
    int maximum() const { return max_; }

    int position() const { return pos_; }
    // Moves to pos, clamped to the range. Reports nothing: only the user's
    // clicks do.
    void setPosition(int pos);
    // Moves to pos, clamped to the range, as clicks would: reports when the
    // position changed (a screen reader setting the value).
    void moveTo(int pos);

    // The value as the window's label shows it, which a screen reader says
    // (ui/Accessible.h); set by the window whenever the label changes.
    void setValueText(const QString& text);
    QString valueText() const { return valueText_; }

    QToolButton* upArrow() const { return up_; }
    QToolButton* downArrow() const { return down_; }

signals:
    // An arrow moved the position; the new position is already in place.
    void clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int delta);

    QToolButton* up_;
    QToolButton* down_;
    int min_ = 0;
    int max_ = 100;
    int pos_ = 0;
    QString valueText_;
};

}  // namespace vantreo
