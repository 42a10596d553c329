// The window as it starts: layout, fonts, focus order, menu, About box.
#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "FormFixture.h"
#include "ModalGuard.h"
#include "model/ValueLists.h"

namespace vantreo::uitest {
namespace {

using WindowTest = FormFixture;

// No control is touched before the reads, so every value here is what start-up alone leaves
// behind. Later tests that compare with FxSetup::Defaults() rest on this one.
TEST_F(WindowTest, StartsWithTheFactorySetupOnSlotOne) {
    EXPECT_EQ(form->objectName(), "Form1");
    EXPECT_EQ(form->windowTitle(), "Vantreo");
    EXPECT_EQ(form->Setup(), FxSetup::Defaults());
    EXPECT_EQ(form->SlotIndex(), 0);

    EXPECT_TRUE(Radio("EF1")->isChecked());
    EXPECT_FALSE(Radio("EF2")->isChecked());
    EXPECT_EQ(Label("EF1_NAME")->text(), "FX1:01:Hall");
    EXPECT_EQ(Label("EF2_NAME")->text(), "FX2:19:Stereo Chorus 1");
    // Blue marks the name of the slot being edited and black the other one. The two colours have
    // to agree with the checked radio button above.
    EXPECT_EQ(Label("EF1_NAME")->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(Label("EF2_NAME")->palette().color(QPalette::WindowText), QColor(Qt::black));

    QComboBox* types = Combo("EfctBox");
    // This stops the test on a wrong count, because the loop below indexes EffectTypes with a
    // fixed bound of 48.
    ASSERT_EQ(types->count(), 48);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(types->itemText(i).toStdString(), EffectTypes[static_cast<std::size_t>(i)]);
    // The slot labels are this list text with a prefix: "FX1:" and "01:Hall" give the
    // "FX1:01:Hall" checked above.
    EXPECT_EQ(types->currentText(), "01:Hall");
    EXPECT_FALSE(types->isEditable());
    EXPECT_EQ(types->toolTip(), "エフェクトタイプを変えます");

    QComboBox* place = Combo("Plase");
    ASSERT_EQ(place->count(), 4);
    // Parallel3 is the last of the four entries, index 3, so the factory placement is not the
    // list's first item.
    EXPECT_EQ(place->currentText(), "Parallel3");

    EXPECT_EQ(NameEdit()->text(), "Rev/Cho");
    EXPECT_EQ(Bar("EFCT_1")->value(), 0);
    EXPECT_EQ(Bar("EFCT_2")->value(), 0);
    // A balance of 0 is shown as a word, not as a digit, though the bar itself still holds the
    // number 0.
    EXPECT_EQ(Label("EFCT_R1")->text(), "DRY");
    EXPECT_EQ(Label("EFCT_R2")->text(), "DRY");
    EXPECT_EQ(Arrows("Source")->position(), 0);
    EXPECT_EQ(Arrows("Amount")->position(), 0);
    EXPECT_EQ(Label("Src")->text(), "NONE");
    EXPECT_EQ(Label("Src2")->text(), "0");

    // Nothing exported yet, and start-up opened no dialog and no box.
    EXPECT_EQ(form->Paras().count, 0);
    EXPECT_TRUE(form->findChildren<QFileDialog*>().isEmpty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(WindowTest, ClientAreaIsFixedAndCentred) {
    QWidget* panel = Find<QWidget>("Panel2");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(form->centralWidget(), panel);
    // The fixed size belongs to the panel, not to the window. The menu bar's height depends on the
    // style and font, so the window's height is worked out from it below.
    EXPECT_EQ(panel->size(), QSize(313, 155));
    // The menu bar sits above the client area.
    EXPECT_EQ(panel->y(), form->menuBar()->height());
    // Equal minimum and maximum sizes are what keep the user from resizing the window. The missing
    // maximise button below goes with that.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->size(), QSize(313, 155 + form->menuBar()->height()));

    const Qt::WindowFlags f = form->windowFlags();
    EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(f & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);

    const QPoint screenCentre = form->screen()->availableGeometry().center();
    const QPoint centre = form->frameGeometry().center();
    // QRect::center() rounds to whole pixels, so one pixel of difference is allowed. A span 1024
    // wide starting at 0 has its centre at 511, not 512.
    EXPECT_LE(std::abs(centre.x() - screenCentre.x()), 1);
    EXPECT_LE(std::abs(centre.y() - screenCentre.y()), 1);
}

// The rectangle is x, y, width and height in pixels, measured from the top left corner of Panel2
// and not of the window.
struct Placed {
    const char* name;
    QRect rect;
};

TEST_F(WindowTest, ControlsSitWhereTheyWereDrawn) {
    const Placed table[] = {
        {"EF1", {48, 10, 16, 16}},     {"EF2", {48, 24, 15, 16}},
        {"EfctBox", {48, 44, 257, 21}}, {"e_name", {48, 76, 73, 21}},
        {"Plase", {168, 76, 91, 21}},  {"EFCT_1", {40, 108, 81, 17}},
        {"Source", {178, 108, 16, 17}}, {"Bevel2", {196, 108, 101, 17}},
        {"EFCT_2", {40, 132, 81, 17}}, {"Amount", {180, 132, 15, 17}},
        {"Bevel1", {198, 132, 33, 17}},
    };
    for (const Placed& p : table) {
        QWidget* w = Find<QWidget>(p.name);
        ASSERT_NE(w, nullptr);
        // geometry() is relative to the parent widget, so the numbers in the table mean something
        // only while the control is a direct child of Panel2.
        EXPECT_EQ(w->parentWidget()->objectName(), "Panel2") << p.name;
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
    }
}

// Only the left and top edges are listed. The width depends on the font in use, so the test
// measures it instead of holding a number.
struct LabelCase {
    const char* name;
    int left, top;
    const char* text;
};

// Labels keep their left edge and take the width of their text.
TEST_F(WindowTest, LabelsTakeTheWidthOfTheirText) {
    const LabelCase table[] = {
        {"Label59", 8, 16, "Select"},  {"EF1_NAME", 64, 10, "FX1:01:Hall"},
        {"EF2_NAME", 64, 24, "FX2:19:Stereo Chorus 1"},
        {"Label5", 8, 48, "Effect"},   {"Label3", 8, 80, "Name"},
        {"Label11", 128, 80, "Place"}, {"EFCT_R1", 8, 108, "DRY"},
        {"Label63", 132, 108, "Source"}, {"Src", 200, 109, "NONE"},
        {"EFCT_R2", 8, 132, "DRY"},    {"Label65", 156, 132, "INT"},
    };
    for (const LabelCase& c : table) {
        QLabel* l = Label(c.name);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->text(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(l->pos(), QPoint(c.left, c.top)) << c.name;
        // The width must match the text's advance exactly, with no padding. A label whose text
        // changes therefore has to be resized with it, or this equality breaks.
        EXPECT_EQ(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << c.name;
    }
    // Src2 grows to the left from x = 228, inside its frame.
    QLabel* src2 = Label("Src2");
    // QRect::right() is the last pixel inside, left + width - 1, so adding 1 gives the edge
    // itself. The frame Bevel1 covers x = 198 to 230, which puts the edge at 228 just inside it.
    EXPECT_EQ(src2->geometry().right() + 1, 228);
    EXPECT_EQ(src2->y(), 132);
    EXPECT_TRUE(src2->alignment() & Qt::AlignRight);
}

// Every text a value label can show stays clear of what stands beside it:
// the balance labels of their bars, the source and intensity of their frames.
TEST_F(WindowTest, ValueLabelsStayClearOfTheirNeighbours) {
    for (const auto& [label, bar] : {std::pair{"EFCT_R1", "EFCT_1"}, std::pair{"EFCT_R2", "EFCT_2"}}) {
        // Every balance is tried, because the widest text need not belong to the largest value.
        for (int v = 0; v <= 100; ++v) {
            Bar(bar)->setValue(v);
            // The label must end at least one pixel before the bar. With the bar at x = 40 and the
            // label starting at x = 8, the text may be at most 32 pixels wide.
            EXPECT_LE(Label(label)->geometry().right(), Bar(bar)->x() - 1)
                << label << " shows " << Label(label)->text().toStdString();
        }
    }
    const QRect srcFrame = Find<QWidget>("Bevel2")->geometry();
    // Six clicks take the source from 0 to 6. The loop below then checks before it clicks down, so
    // i = 0 reads position 6 and i = 6 reads position 0, seven texts in all.
    for (int i = 0; i < 6; ++i) ClickArrow(Arrows("Source"), true);
    for (int i = 0; i <= 6; ++i) {
        EXPECT_LT(Label("Src")->geometry().right(), srcFrame.right()) << Label("Src")->text().toStdString();
        ClickArrow(Arrows("Source"), false);
    }
    const QRect intFrame = Find<QWidget>("Bevel1")->geometry();
    for (int i = 0; i < 15; ++i) ClickArrow(Arrows("Amount"), false);
    // This proves that the fifteen clicks reached -15, the text with a sign and two digits.
    // Without it the check below could pass on a shorter text.
    ASSERT_EQ(Label("Src2")->text(), "-15");
    // Src2 keeps its right edge and grows to the left, so its left edge is the one that could
    // cross the frame. With the frame at 198 and the last pixel at 227, there is room for 29
    // pixels.
    EXPECT_GT(Label("Src2")->x(), intFrame.left());
}

struct FontCase {
    const char* name;
    const char* family;   // the first face asked for
    const char* standIn;  // the face it resolves to on this machine
    int pixels;           // character height of the drawn face
    int standInPixels;    // and of the stand-in, whose glyphs reach further
    bool bold;
};

TEST_F(WindowTest, EachControlHasItsFont) {
    const FontCase table[] = {
        {"Label63", "ＭＳ ゴシック", "IPAGothic", 13, 13, false},
        {"Label65", "ＭＳ ゴシック", "IPAGothic", 13, 13, false},
        {"Label11", "ＭＳ ゴシック", "IPAGothic", 13, 13, false},
        {"Plase", "ＭＳ ゴシック", "IPAGothic", 13, 13, false},
        {"e_name", "ＭＳ ゴシック", "IPAGothic", 13, 13, false},
        {"Label5", "ＭＳ Ｐゴシック", "IPAPGothic", 13, 13, false},
        {"Label3", "ＭＳ Ｐゴシック", "IPAPGothic", 13, 13, false},
        {"Label59", "ＭＳ Ｐゴシック", "IPAPGothic", 13, 13, false},
        {"EFCT_R1", "ＭＳ Ｐゴシック", "IPAPGothic", 13, 13, false},
        {"EFCT_R2", "ＭＳ Ｐゴシック", "IPAPGothic", 13, 13, false},
        {"EfctBox", "ＭＳ Ｐゴシック", "IPAPGothic", 13, 13, false},
        {"Src", "ＭＳ Ｐゴシック", "IPAPGothic", 15, 14, false},
        {"Src2", "ＭＳ Ｐゴシック", "IPAPGothic", 16, 16, false},
        {"EF1_NAME", "ＭＳ Ｐゴシック", "IPAPGothic", 15, 14, true},
        {"EF2_NAME", "ＭＳ Ｐゴシック", "IPAPGothic", 15, 14, true},
        {"EF1", "Arial", "Liberation Sans", 13, 13, false},
        {"EF2", "Arial", "Liberation Sans", 13, 13, false},
    };
    for (const FontCase& c : table) {
        QWidget* w = Find<QWidget>(c.name);
        ASSERT_NE(w, nullptr);
        const QFont f = w->font();
        // constFirst() must not be called on an empty list, so the test ends here if a control
        // names no family.
        ASSERT_FALSE(f.families().isEmpty()) << c.name;
        EXPECT_EQ(f.families().constFirst(), QString::fromUtf8(c.family)) << c.name;
        EXPECT_EQ(f.bold(), c.bold) << c.name;
        // QFont holds only what was asked for. QFontInfo tells which face the system really uses,
        // and that face decides the expected height below.
        const QString resolved = QFontInfo(f).family();
        EXPECT_EQ(resolved, QString::fromUtf8(c.standIn)) << c.name;
        EXPECT_EQ(f.pixelSize(), resolved == QString::fromUtf8(c.family) ? c.pixels : c.standInPixels) << c.name;
    }
}

// Tab visits the checked radio button only, then the lists, the name and
// the bars, and comes round again; the arrows are never visited.
TEST_F(WindowTest, TabVisitsTheCheckedSlotButtonAndTheEditors) {
    for (const char* slot : {"EF1", "EF2"}) {
        // Tab enters a radio group at its checked button, so the slot is checked first and then
        // given the focus as the known start of the round.
        QTest::mouseClick(Radio(slot), Qt::LeftButton);
        ASSERT_TRUE(Radio(slot)->isChecked());
        Radio(slot)->setFocus();
        std::vector<QString> seen;
        // Seven presses are one full round and one more: five editors, back to the slot button,
        // then EfctBox again, which shows that the order repeats.
        for (int i = 0; i < 7; ++i) {
            // The key goes to whatever holds the focus at that moment, since each Tab moves it on.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen.push_back(QApplication::focusWidget()->objectName());
        }
        const std::vector<QString> expected = {"EfctBox", "Plase", "e_name", "EFCT_1", "EFCT_2",
                                               QString::fromLatin1(slot), "EfctBox"};
        EXPECT_EQ(seen, expected) << slot;
    }
    for (const char* name : {"Source", "Amount"}) {
        EXPECT_EQ(Arrows(name)->focusPolicy(), Qt::NoFocus);
        // QToolButton accepts Tab focus by default, so refusing it on the up-down alone would
        // still let Tab stop on its two buttons.
        EXPECT_EQ(Arrows(name)->upArrow()->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(Arrows(name)->downArrow()->focusPolicy(), Qt::NoFocus);
    }
}

// An empty key sequence means that the item has no shortcut. That is checked too, so a shortcut
// added to such an item fails the test.
struct MenuCase {
    const char* name;
    const char* text;
    QKeySequence key;
};

// The menu bar's button for menus that do not fit has the Windows style's
// own icon, though the window's style reads it only when it is first used.
TEST_F(WindowTest, MenuBarOverflowButtonHasTheStylesIcon) {
    // Qt creates this button itself and gives it this internal name, so the lookup by name depends
    // on Qt keeping it.
    auto* more = form->menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    ASSERT_NE(more, nullptr);
    EXPECT_FALSE(more->isVisible()) << "the window's menus fit its menu bar";
    // The factory hands ownership to the caller. This separate instance serves as the reference,
    // whatever style the window itself uses.
    const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_NE(windows, nullptr);
    const QIcon own = windows->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    const QIcon shown = more->icon();
    // Two null icons would agree in every comparison below, so the reference has to be a real one
    // first.
    ASSERT_FALSE(own.isNull());
    EXPECT_FALSE(shown.isNull());
    for (const int size : {16, 24, 32}) {
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
            const QImage expected = own.pixmap(QSize(size, size), mode).toImage();
            EXPECT_FALSE(expected.isNull());
            EXPECT_EQ(shown.pixmap(QSize(size, size), mode).toImage(), expected) << size << " px, mode " << mode;
            EXPECT_EQ(shown.actualSize(QSize(size, size), mode), own.actualSize(QSize(size, size), mode)) << size;
        }
    }
    EXPECT_EQ(shown.availableSizes(), own.availableSizes());
    // Drawn by the icon itself, as the button draws it.
    QImage painted(32, 32, QImage::Format_ARGB32_Premultiplied);
    QImage reference = painted;
    // A new QImage has undefined pixels, so both are cleared before drawing. The copy shares its
    // data with the first image only until one of them is written to.
    painted.fill(Qt::transparent);
    reference.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is compared. An image should not be
        // read while a painter is still active on it.
        QPainter p(&painted);
        shown.paint(&p, painted.rect());
    }
    {
        QPainter p(&reference);
        own.paint(&p, reference.rect());
    }
    EXPECT_EQ(painted, reference);
    // Two blank images would also be equal, so this counts the pixels that are not fully
    // transparent.
    int inked = 0;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x) inked += qAlpha(painted.pixel(x, y)) != 0;
    EXPECT_GT(inked, 0) << "the icon drew nothing";
}

TEST_F(WindowTest, FileMenuHoldsTheCommandsInOrder) {
    EXPECT_EQ(form->menuBar()->objectName(), "MainMenu1");
    const QList<QAction*> top = form->menuBar()->actions();
    ASSERT_EQ(top.size(), 3);  // ファイル, 編集, then MIDI
    EXPECT_EQ(top[0]->text(), "ファイル(&F)");
    QMenu* file = top[0]->menu();
    ASSERT_NE(file, nullptr);

    const MenuCase table[] = {
        {"New1", "新規作成(&N)", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"Open1", "開く(&O)...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"SMF1", "SMF型式に出力(&E)", QKeySequence(Qt::CTRL | Qt::Key_M)},
        {"prt_out", "PRT形式に出力(&P)", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"syx_out", "SysEx形式に出力(&Y)", QKeySequence()},
        {"song_in", "曲に書き込む(&W)...", QKeySequence()},
        {"Library1", "ライブラリ(&L)...", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"Language1", "言語 / Language(&G)", QKeySequence()},
        {"Exit1", "終了(&X)", QKeySequence()},
        {"N1", "", QKeySequence()},
        {"About1", "バージョン情報(&A)", QKeySequence()},
    };
    const QList<QAction*> items = file->actions();
    // The loop below indexes the menu by table row, so a different number of items has to stop the
    // test here. An item added to the menu needs a row at the same place.
    ASSERT_EQ(items.size(), static_cast<qsizetype>(std::size(table)));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        QAction* a = items[static_cast<qsizetype>(i)];
        EXPECT_EQ(a->objectName(), table[i].name);
        EXPECT_EQ(a->text(), QString::fromUtf8(table[i].text)) << table[i].name;
        EXPECT_EQ(a->shortcut(), table[i].key) << table[i].name;
        // N1 is the one separator, which is why its row has neither text nor key.
        EXPECT_EQ(a->isSeparator(), std::string(table[i].name) == "N1") << table[i].name;
    }
}

TEST_F(WindowTest, AboutShowsNameVersionAuthorAndAddress) {
    Action("About1")->trigger();
    // The fixture's box runner records the call in boxes instead of showing a window, so trigger()
    // returns at once and the box can be read as data.
    ASSERT_EQ(boxes.size(), 1u);
    const BoxCall& box = boxes[0];
    EXPECT_EQ(box.title, "Vantreo");
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    const QStringList lines = box.text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << box.text.toStdString();
    // VANTREO_VERSION is a string literal macro, joined to the name when compiled, so the expected
    // text follows the build's version.
    EXPECT_EQ(lines[0], "Vantreo " VANTREO_VERSION);
    EXPECT_TRUE(lines[1].startsWith("Copyright (C)")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("URL=https://")) << lines[2].toStdString();
    // The About box changes nothing.
    EXPECT_EQ(form->Setup(), FxSetup::Defaults());
}

// The real modal box: it closes on Enter and on Esc alike.
TEST_F(WindowTest, AboutBoxClosesOnEnterAndEsc) {
    // With no runner set, the form opens a real modal box and About1Click() does not return until
    // that box is closed.
    form->SetBoxRunner(nullptr);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QString title, text;
        bool closed = false;
        // The timer has to be set before About1Click() blocks. It fires inside the box's own event
        // loop, where the box is already the active modal widget.
        QTimer::singleShot(0, form.get(), [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            // The title and text are copied out before the key is sent, because the box is gone by
            // the time they are compared.
            title = box->windowTitle();
            text = qobject_cast<QMessageBox*>(box)->text();
            QTest::keyClick(box, key);
        });
        // Should the key not close it, end the box anyway so that the test
        // fails rather than hangs.
        QTimer guard;
        // The guard is local to one pass of the loop, so its destruction cancels it and it cannot
        // close the box of the next key.
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        guard.start(3000);
        QElapsedTimer t;
        t.start();
        form->About1Click();
        closed = t.elapsed() < 3000;
        EXPECT_TRUE(closed) << "key " << key;
        EXPECT_EQ(title, "Vantreo");
        EXPECT_EQ(text, TForm1::AboutText());
    }
}

// A real modal box that nothing answers (here the About box with the test's
// box runner taken away) does not hang the program: the guard that every
// window test runs under reports the box with its text and closes it.
TEST_F(WindowTest, AModalBoxThatNoTestAnswersIsReportedAndClosed) {
    form->SetBoxRunner(nullptr);
    std::vector<QString> reports;
    // The 300 ms limit keeps the test short. The callback writes to reports, which is declared
    // first and therefore outlives the guard.
    const test::ModalGuard guard(std::chrono::milliseconds(300), [&](const QString& line) { reports.push_back(line); });
    QElapsedTimer t;
    t.start();
    form->About1Click();  // returns only once the box is closed
    // The bound is far above the guard's 300 ms, so a slow machine does not fail the test.
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // One box must give one report, even if the guard looks at it more than once.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("QMessageBox"))) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(QStringLiteral("Vantreo " VANTREO_VERSION))) << reports[0].toStdString();
}

TEST_F(WindowTest, ExitClosesTheWindowWithoutAQuestion) {
    // This makes the later check meaningful: a window that was never shown would also count as not
    // visible.
    ASSERT_TRUE(form->isVisible());
    Action("Exit1")->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace vantreo::uitest
