/*
 * Paints the labels and slot buttons, steers the balance bars and works out where each label's
 * text line sits. Beside and Framed differ only in the rows they allow: both get the glyph rows
 * from InkOf and hand them to Place, which stores a baseline in the label, and setBaseline asks
 * for the repaint that uses it. That baseline is a plain number taken from the label's font and
 * geometry at the time, so both must be final before placing, and a later change to either needs
 * another placing.
 */
#include "ui/DrawnWidgets.h"

#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

#include "ui/Accessible.h"
#include "ui/WindowStyle.h"

namespace vantreo {

BarStyle::BarStyle() : QProxyStyle(CreateWindowStyle()) {}

int BarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    // Without a widget there is no height to take, so the base style answers.
    if (metric == PM_ScrollBarSliderMin && widget) return widget->height();
    return QProxyStyle::pixelMetric(metric, option, widget);
}

BalanceBar::BalanceBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    UseValueAccessibility();
}

void BalanceBar::setValueText(const QString& text) {
    if (text == valueText_) return;
    // Stored before the announcement, so that valueText() already gives the new text to whoever
    // asks during it.
    valueText_ = text;
    SayValueChanged(this, value());
}

void BalanceBar::keyPressEvent(QKeyEvent* event) {
    // Arrows on the numeric keypad carry KeypadModifier. With Shift, Ctrl or Alt the key goes to
    // Qt's own handling.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up: triggerAction(SliderSingleStepSub); return;
        case Qt::Key_Right:
        case Qt::Key_Down: triggerAction(SliderSingleStepAdd); return;
        case Qt::Key_PageUp: triggerAction(SliderPageStepSub); return;
        case Qt::Key_PageDown: triggerAction(SliderPageStepAdd); return;
        case Qt::Key_Home: triggerAction(SliderToMinimum); return;
        case Qt::Key_End: triggerAction(SliderToMaximum); return;
        default: break;
        }
    }
    QScrollBar::keyPressEvent(event);
}

void BoxLabel::setBaseline(int y) {
    baseline_ = y;
    update();
}

void BoxLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    // A 26-pixel text in a 40-pixel label starts at 14; one wider than the label gets a negative
    // start and loses its left end.
    const int x = (alignment() & Qt::AlignRight) ? width() - fontMetrics().horizontalAdvance(text()) : 0;
    p.drawText(x, baseline_, text());
}

void SlotButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const int w = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &opt, this);
    const int h = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &opt, this);
    // One pixel kept free all round for the focus frame.
    opt.rect = QRect(1, (height() - h) / 2, w, h);
    p.drawPrimitive(QStyle::PE_IndicatorRadioButton, opt);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = opt.rect.adjusted(-1, -1, 1, 1);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// A double because an even height has no middle row: y 10 with height 21 gives 20, with height 20
// gives 19.5.
double CentreRow(const QWidget* w) { return w->y() + (w->height() - 1) / 2.0; }

void TextPlacer::Beside(QLabel* label, const QString& chars, double centreY) {
    Place(label, InkOf(label, chars), centreY, label->y(), label->y() + label->height() - 1);
}

void TextPlacer::Framed(QLabel* label, const QString& chars, const QFrame* frame) {
    const int line = frame->frameWidth();
    // The stricter limit of label and frame wins on each side. Both are compared as they stand, so
    // label and frame must share a parent.
    Place(label, InkOf(label, chars), CentreRow(frame), std::max(label->y(), frame->y() + line),
          std::min(label->y() + label->height() - 1, frame->y() + frame->height() - 1 - line));
}

// Drawn rather than read from the font's metrics, which round outwards and
// would cost the tightest frames a row.
TextPlacer::InkRows TextPlacer::InkOf(const QLabel* label, const QString& chars) {
    const QString key = label->font().key();
    for (const auto& [f, c, ink] : measured_)
        if (f == key && c == chars) return ink;

    const QFont& font = label->font();
    const QFontMetrics fm(font);
    constexpr int pad = 4;
    QImage img(fm.horizontalAdvance(chars) + 2 * pad, fm.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&img);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(pad, pad + fm.ascent(), chars);
    }
    // Inverted on purpose: if no pixel is drawn, these extremes make both limits in Place do
    // nothing.
    InkRows rows{img.height(), -img.height()};
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        if (std::any_of(line, line + img.width(), [](QRgb px) { return qAlpha(px) != 0; })) {
            // From image row to baseline-relative row: with ascent 12 the baseline is at 16, so
            // row 7 becomes -9.
            rows.top = std::min(rows.top, y - pad - fm.ascent());
            rows.bottom = std::max(rows.bottom, y - pad - fm.ascent());
        }
    }
    measured_.emplace_back(key, chars, rows);
    return rows;
}

// The capitals centred on the row centreY, then moved as little as needed
// for the glyphs (whose rows are ink) to stay within rows top..bottom.
void TextPlacer::Place(QLabel* label, const InkRows& ink, double centreY, int top, int bottom) {
    const QFontMetrics fm(label->font());
    // Capitals fill the capHeight rows just above the baseline. Centre 20 and height 9 give 25, so
    // they take rows 16 to 24.
    int baseline = static_cast<int>(std::floor(centreY + (fm.capHeight() + 1) / 2.0));
    baseline = std::min(baseline, bottom - ink.bottom);
    // Applied last, so when the glyphs are taller than the room the top edge is kept and the
    // bottom overruns.
    baseline = std::max(baseline, top - ink.top);
    // Every label of the window is made as a BoxLabel (TForm1::BuildControls).
    static_cast<BoxLabel*>(label)->setBaseline(baseline - label->y());
}

}  // namespace vantreo
