// The window's controls that draw themselves other than Qt's do, and the
// placing of the labels' texts by their glyphs.
//
// The window was drawn for fonts that may be missing here (MS Gothic, MS
// PGothic, Arial; see Fonts.h): its stand-ins have other line boxes, and a
// label whose text line sat at the top of its box would hang low or be cut.
// So every label of the window is a BoxLabel, whose line is placed by its
// baseline, and TextPlacer puts each baseline where the glyphs look centred
// on the control the label names while staying inside the label's box and
// any frame around it.
#pragma once

#include <QLabel>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScrollBar>
#include <QString>

#include <tuple>
#include <vector>

class QFrame;

namespace vantreo {

// The balance bars move by one on a trough click, which in Qt also makes the
// thumb as small as the style allows. A square thumb, as wide as the bar is
// high, reads better and is easier to grab. Based on a fresh copy of the
// window's style (a proxy may not share the application's own).
class BarStyle : public QProxyStyle {
public:
    BarStyle();
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
};

// A balance bar's keys, as on the platform the window was drawn for: left,
// up and page up move towards dry, right, down and page down towards effect,
// Home and End jump to the ends. (Qt's horizontal scroll bar turns the left
// and right arrows round.)
class BalanceBar : public QScrollBar {
    Q_OBJECT

public:
    BalanceBar(Qt::Orientation orientation, QWidget* parent);

    // The balance as the label beside the bar shows it ("DRY", "90:10"),
    // which a screen reader says (ui/Accessible.h); set by the window
    // whenever the label changes.
    void setValueText(const QString& text);
    QString valueText() const { return valueText_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString valueText_;
};

// A label whose text line is placed by its baseline, so that the glyphs sit
// where the layout wants them whatever the font's line box (a stand-in's is
// taller than the drawn face's, and a top-aligned line would hang low). The
// widget keeps the size of its box in the layout; the text is drawn from its
// left edge, or ending at its right edge when right-aligned.
class BoxLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Row of the baseline, counted from the label's top.
    void setBaseline(int y);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int baseline_ = 0;
};

// A slot button: the round indicator only, since the slot's name label
// stands beside it. Its caption would lie beyond the 16-pixel width, and
// with it the style's focus frame; the focus frame goes round the indicator
// instead, inside the button's box.
class SlotButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void paintEvent(QPaintEvent*) override;
};

// Each character once: the rows of a set of texts are those of the
// characters they are made of.
template <typename Texts>
QString CharactersOf(const Texts& texts) {
    QString chars;
    for (const auto& t : texts)
        for (QChar c : QString(t))
            if (!chars.contains(c)) chars += c;
    return chars;
}

// The middle row of a widget, counted in its parent.
double CentreRow(const QWidget* w);

// Places labels' texts (every label a BoxLabel) by their font's real glyphs
// rather than the top of their line: the capitals centred on a row, then
// moved as little as needed for every glyph of every text the label can show
// (given as the characters they are made of, CharactersOf) to stay within
// the label's box. The rows of a set of characters in a font are drawn and
// measured once.
class TextPlacer {
public:
    // Centred on the row centreY: the middle of the control the label names.
    void Beside(QLabel* label, const QString& chars, double centreY);
    // Centred on the frame around the label, and inside it.
    void Framed(QLabel* label, const QString& chars, const QFrame* frame);

private:
    // The rows the glyphs take when drawn in font, relative to the baseline
    // (negative above it).
    struct InkRows {
        int top = 0;
        int bottom = -1;
    };
    InkRows InkOf(const QLabel* label, const QString& chars);
    static void Place(QLabel* label, const InkRows& ink, double centreY, int top, int bottom);

    std::vector<std::tuple<QString, QString, InkRows>> measured_;  // font, characters, rows
};

}  // namespace vantreo
