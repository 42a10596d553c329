#include "ui/UpDown.h"

#include <QToolButton>

#include <algorithm>

#include "ui/Accessible.h"

namespace vantreo {

namespace {

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType type, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setArrowType(type);
    b->setFocusPolicy(Qt::NoFocus);
    // A held arrow keeps stepping, as spin arrows do.
    b->setAutoRepeat(true);
    return b;
}

}  // namespace

UpDown::UpDown(QWidget* parent)
    : QWidget(parent),
      up_(MakeArrow(this, Qt::UpArrow, "up")),
      down_(MakeArrow(this, Qt::DownArrow, "down")) {
    setFocusPolicy(Qt::NoFocus);
    UseValueAccessibility();
    // A step happens on the press, and again on every auto-repeat (which
    // Qt reports as a new press); the release adds nothing.
    connect(up_, &QToolButton::pressed, this, [this] { step(+1); });
    connect(down_, &QToolButton::pressed, this, [this] { step(-1); });
}

void UpDown::setRange(int minimum, int maximum) {
    min_ = minimum;
    max_ = std::max(minimum, maximum);
    pos_ = std::clamp(pos_, min_, max_);
}

void UpDown::setPosition(int pos) { pos_ = std::clamp(pos, min_, max_); }

void UpDown::step(int delta) { moveTo(pos_ + delta); }

void UpDown::moveTo(int pos) {
    const int next = std::clamp(pos, min_, max_);
    if (next == pos_) return;
    pos_ = next;
    emit clicked();
}

void UpDown::setValueText(const QString& text) {
    if (text == valueText_) return;
    valueText_ = text;
    SayValueChanged(this, pos_);
}

void UpDown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The upper arrow takes the smaller half when the height is odd.
    const int upHeight = height() / 2;
    up_->setGeometry(0, 0, width(), upHeight);
    down_->setGeometry(0, upHeight, width(), height() - upHeight);
}

}  // namespace vantreo
