// Where the window's texts land on the screen, checked on the rendered
// pixels: every label's glyphs inside the box the layout gives it and inside
// any frame around it, for every text the label can show; labels centred on
// the controls they name; the focus visible on the slot buttons; the About
// box's text evenly inset; the menus and the library window's texts inside
// their boxes. Each in both languages of the window (ui/Language.h).
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <climits>
#include <functional>
#include <vector>

#include <QHeaderView>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QToolButton>

#include "FormFixture.h"
#include "model/ValueLists.h"
#include "ui/Language.h"
#include "ui/LibraryWindow.h"
#include "ui/MidiSettings.h"

namespace vantreo::uitest {
namespace {

// Rows (or columns) holding ink, first to last.
struct Span {
    int first = INT_MAX;
    int last = INT_MIN;
    bool empty() const { return last < first; }
    int size() const { return empty() ? 0 : last - first + 1; }
    double centre() const { return (first + last) / 2.0; }
    Span shifted(int by) const { return empty() ? *this : Span{first + by, last + by}; }
    void add(const Span& o) {
        if (o.empty()) return;
        first = std::min(first, o.first);
        last = std::max(last, o.last);
    }
};

// The colour most pixels have: the background behind sparse text.
QRgb Background(const QImage& img) {
    QHash<QRgb, int> count;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) ++count[img.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) most = it.value(), best = it.key();
    return best;
}

Span InkRows(const QImage& img, QRgb background) {
    Span s;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != background) s.add({y, y});
    return s;
}

Span InkColumns(const QImage& img, QRgb background, int top, int bottom) {
    Span s;
    for (int y = std::max(0, top); y <= std::min(img.height() - 1, bottom); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != background) s.add({x, x});
    return s;
}

// How many rows the glyphs of text take when nothing cuts them off.
int GlyphHeight(const QFont& font, const QString& text) {
    const QFontMetrics fm(font);
    QImage img(fm.horizontalAdvance(text) + 20, fm.height() + 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(10, 10 + fm.ascent(), text);
    p.end();
    return InkRows(img, qRgb(255, 255, 255)).size();
}

// Rows of a control in the panel, first to last.
Span RowsOf(const QWidget* w) { return {w->y(), w->y() + w->height() - 1}; }

// Inside a frame's line.
Span InsideOf(const QFrame* f) {
    return {f->y() + f->frameWidth(), f->y() + f->height() - 1 - f->frameWidth()};
}

struct LabelBox {
    const char* name;
    int top;
    int height;         // the box the layout gives the label
    const char* frame;  // the frame around it, if any
    const char* beside; // the control it is centred on
    const char* beside2; // and the one below it, for a label beside two
};

// Every label of the window with its box, its frame and its control.
const LabelBox kLabels[] = {
    {"Label59", 16, 13, nullptr, "EF1", "EF2"},
    {"EF1_NAME", 10, 15, nullptr, "EF1", nullptr},
    {"EF2_NAME", 24, 15, nullptr, "EF2", nullptr},
    {"Label5", 48, 13, nullptr, "EfctBox", nullptr},
    {"Label3", 80, 13, nullptr, "e_name", nullptr},
    {"Label11", 80, 13, nullptr, "Plase", nullptr},
    {"EFCT_R1", 108, 13, nullptr, "EFCT_1", nullptr},
    {"Label63", 108, 13, nullptr, "Source", nullptr},
    {"Src", 109, 15, "Bevel2", "Bevel2", nullptr},
    {"EFCT_R2", 132, 13, nullptr, "EFCT_2", nullptr},
    {"Label65", 132, 13, nullptr, "Amount", nullptr},
    {"Src2", 132, 16, "Bevel1", "Bevel1", nullptr},
};

class LayoutTest : public FormFixture, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        SetLanguage(GetParam());
        FormFixture::SetUp();
    }
    void TearDown() override {
        FormFixture::TearDown();
        SetLanguage(Language::Japanese);
    }

    // The rows of the label's glyphs in the panel, as the window renders it.
    Span GlyphRows(QLabel* label) const {
        const QImage img = label->grab().toImage();
        return InkRows(img, Background(img)).shifted(label->y());
    }

    // The rows the glyphs may take: the label's box, and inside its frame.
    Span Allowed(const LabelBox& c) const {
        Span rows{c.top, c.top + c.height - 1};
        if (c.frame) {
            const Span inside = InsideOf(Find<QFrame>(c.frame));
            rows = {std::max(rows.first, inside.first), std::min(rows.last, inside.last)};
        }
        return rows;
    }

    // Brings every text the label can show into it, through the controls
    // that set it, and calls check for each.
    void ForEachText(const LabelBox& c, const std::function<void()>& check) {
        const std::string name = c.name;
        if (name == "EF1_NAME" || name == "EF2_NAME") {
            const bool second = name == "EF2_NAME";
            if (second) QTest::mouseClick(Radio("EF2"), Qt::LeftButton);
            for (int i = 0; i < static_cast<int>(EffectTypes.size()); ++i) {
                Combo("EfctBox")->setCurrentIndex(i);
                form->EfctBoxChange();
                check();
            }
            if (second) QTest::mouseClick(Radio("EF1"), Qt::LeftButton);
        } else if (name == "EFCT_R1" || name == "EFCT_R2") {
            QScrollBar* bar = Bar(name == "EFCT_R1" ? "EFCT_1" : "EFCT_2");
            for (int v = kBalanceMin; v <= kBalanceMax; ++v) {
                bar->setValue(v);
                check();
            }
        } else if (name == "Src") {
            ClickArrow(Arrows("Source"), false, static_cast<int>(Sources.size()));
            for (std::size_t i = 0; i < Sources.size(); ++i) {
                check();
                ClickArrow(Arrows("Source"), true);
            }
        } else if (name == "Src2") {
            ClickArrow(Arrows("Amount"), false, kAmountMax - kAmountMin);
            for (int v = kAmountMin; v <= kAmountMax; ++v) {
                check();
                ClickArrow(Arrows("Amount"), true);
            }
        } else {
            check();
        }
    }
};

// All 48 effect names in both name labels, the seven sources, -15..15 and
// every balance text: each one's glyphs, ascenders and descenders included,
// lie inside the label's box and frame, and none is cut off at the box's
// edge.
TEST_P(LayoutTest, GlyphsStayInsideTheirBoxesAndFrames) {
    for (const LabelBox& c : kLabels) {
        QLabel* label = Label(c.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->y(), c.top) << c.name;
        EXPECT_EQ(label->height(), c.height) << c.name;
        const Span allowed = Allowed(c);
        int texts = 0;
        ForEachText(c, [&] {
            ++texts;
            const std::string what = std::string(c.name) + " showing \"" + label->text().toStdString() + '"';
            const Span rows = GlyphRows(label);
            ASSERT_FALSE(rows.empty()) << what;
            EXPECT_GE(rows.first, allowed.first) << what << ": glyph rows " << rows.first << ".." << rows.last;
            EXPECT_LE(rows.last, allowed.last) << what << ": glyph rows " << rows.first << ".." << rows.last;
            EXPECT_EQ(rows.size(), GlyphHeight(label->font(), label->text())) << what << ": glyphs cut off";
        });
        EXPECT_GE(texts, 1) << c.name;
    }
}

// A label looks centred on the control beside it: the middle of its text
// within a pixel of the control's middle, or as near as the box allows (the
// texts it can show then fill the box up to its edge on that side).
TEST_P(LayoutTest, LabelsLookCentredOnTheirControls) {
    for (const LabelBox& c : kLabels) {
        QLabel* label = Label(c.name);
        ASSERT_NE(label, nullptr);
        Span control = RowsOf(Find<QWidget>(c.beside));
        if (c.beside2) control.add(RowsOf(Find<QWidget>(c.beside2)));
        const std::string shown = label->text().toStdString();
        const double offset = GlyphRows(label).centre() - control.centre();
        Span all;
        ForEachText(c, [&] { all.add(GlyphRows(label)); });
        const Span allowed = Allowed(c);
        const bool centred = std::abs(offset) <= 1.0;
        const bool asNearAsItGoes = (offset < 0 && all.last == allowed.last) || (offset > 0 && all.first == allowed.first);
        EXPECT_TRUE(centred || asNearAsItGoes)
            << c.name << " showing \"" << shown << "\" is " << offset << " px off the middle of " << c.beside
            << "; its texts take rows " << all.first << ".." << all.last << " of " << allowed.first << ".."
            << allowed.last;
    }
}

// The slot button with the keyboard focus shows it inside its own box: a
// frame round the indicator, on all four sides.
TEST_P(LayoutTest, FocusedSlotButtonShowsIt) {
    for (const char* slot : {"EF1", "EF2"}) {
        QRadioButton* button = Radio(slot);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(button->isChecked()) << slot;
        Combo("EfctBox")->setFocus(Qt::TabFocusReason);
        const QImage without = button->grab().toImage();
        QTest::keyClick(Combo("EfctBox"), Qt::Key_Backtab);
        ASSERT_TRUE(button->hasFocus()) << slot;
        const QImage with = button->grab().toImage();
        ASSERT_EQ(with.size(), without.size());

        // Where the two pictures differ, relative to the box's middle.
        int above = 0, below = 0, left = 0, right = 0;
        const QPoint mid(with.width() / 2, with.height() / 2);
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y)) {
                    if (y < mid.y() - 4) ++above;
                    if (y > mid.y() + 4) ++below;
                    if (x < mid.x() - 4) ++left;
                    if (x > mid.x() + 4) ++right;
                }
        EXPECT_GE(above, 3) << slot;
        EXPECT_GE(below, 3) << slot;
        EXPECT_GE(left, 3) << slot;
        EXPECT_GE(right, 3) << slot;
    }
}

// The About box shows no icon, and keeps no room for one: its text is as far
// from the left edge as from the right.
TEST_P(LayoutTest, AboutTextIsEvenlyInset) {
    int leftInset = -1, rightInset = -1;
    form->SetBoxRunner([&](QMessageBox& box) {
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        const QImage img = box.grab().toImage();
        QLabel* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(text, nullptr);
        const Span cols = InkColumns(img, Background(img), text->y(), text->y() + text->height() - 1);
        ASSERT_FALSE(cols.empty());
        leftInset = cols.first;
        rightInset = img.width() - 1 - cols.last;
        box.close();
    });
    Action("About1")->trigger();
    ASSERT_GE(leftInset, 0);
    EXPECT_LE(std::abs(leftInset - rightInset), 2) << "left " << leftInset << " px, right " << rightInset << " px";
}

// The texts that change with the language stay inside their boxes: the
// menu bar's titles inside the window's fixed width (none pushed into the
// bar's overflow button), the library window's buttons, headings and status
// line as wide as their texts need.
TEST_P(LayoutTest, MenusAndLibraryTextsFitTheirBoxes) {
    QMenuBar* bar = form->menuBar();
    for (QAction* a : bar->actions()) {
        const QRect r = bar->actionGeometry(a);
        EXPECT_FALSE(r.isEmpty()) << a->text().toStdString();
        EXPECT_LE(r.right(), bar->width() - 1) << a->text().toStdString();
    }
    if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"))) {
        EXPECT_FALSE(more->isVisible()) << "a menu does not fit in the bar";
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RememberedSettings().setValue(QStringLiteral("library/folder"), dir.path());
    Action("Library1")->trigger();
    LibraryWindow* library = form->Library();
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(TurnUntil([&] { return !library->Listing(); }));
    for (QPushButton* b : library->findChildren<QPushButton*>()) {
        if (!b->isVisible()) continue;
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString() << " \"" << b->text().toStdString() << '"';
    }
    auto* status = library->findChild<QLabel*>(QStringLiteral("LibraryStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_GE(status->width(), status->fontMetrics().horizontalAdvance(status->text())) << status->text().toStdString();
    auto* list = library->findChild<QTableView*>(QStringLiteral("LibraryList"));
    ASSERT_NE(list, nullptr);
    QHeaderView* header = list->horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
        const QString text = list->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(text)) << text.toStdString();
    }
    library->close();
    RememberedSettings().remove(QStringLiteral("library/folder"));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, LayoutTest, ::testing::Values(Language::Japanese, Language::English),
                         LanguageName);

}  // namespace
}  // namespace vantreo::uitest
