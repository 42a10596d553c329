// Editing the two effect slots through the controls.
#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "FormFixture.h"
#include "model/ValueLists.h"

namespace vantreo::uitest {
namespace {

using EditingTest = FormFixture;

// Every editor of slot 1 set away from its default, then slot 2 selected:
// slot 2's controls show slot 2's words, and nothing of slot 1 leaked into
// them. Back on slot 1 every control shows slot 1's values again.
TEST_F(EditingTest, SwitchingSlotsReloadsTheControlsAndKeepsEachSlotApart) {
    PickItem(Combo("EfctBox"), 7);
    ClickArrow(Arrows("Source"), true, 3);
    ClickArrow(Arrows("Amount"), false, 4);
    Bar("EFCT_1")->setValue(30);
    Bar("EFCT_2")->setValue(70);
    const FxCfg slot1 = Cfg();
    EXPECT_EQ(slot1[Fx1Type], 7);
    EXPECT_EQ(slot1[Fx1Source], 3);
    EXPECT_EQ(slot1[Fx1Amount], -4);
    EXPECT_EQ(slot1[Fx1Efct1], 30);
    EXPECT_EQ(slot1[Fx1Efct2], 70);

    QTest::mouseClick(Radio("EF2"), Qt::LeftButton);
    EXPECT_EQ(form->SlotIndex(), 1);
    EXPECT_FALSE(Radio("EF1")->isChecked());
    // Slot 2's words are untouched by the reload, and the controls show them.
    EXPECT_EQ(Cfg(), slot1);
    EXPECT_EQ(Combo("EfctBox")->currentText(), "19:Stereo Chorus 1");
    EXPECT_EQ(Arrows("Source")->position(), 0);
    EXPECT_EQ(Arrows("Amount")->position(), 0);
    EXPECT_EQ(Label("Src")->text(), "NONE");
    EXPECT_EQ(Label("Src2")->text(), "0");
    EXPECT_EQ(Bar("EFCT_1")->value(), 0);
    EXPECT_EQ(Bar("EFCT_2")->value(), 0);
    EXPECT_EQ(Label("EFCT_R1")->text(), "DRY");
    EXPECT_EQ(Label("EFCT_R2")->text(), "DRY");
    EXPECT_EQ(Label("EF1_NAME")->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(Label("EF2_NAME")->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // The slot labels keep their texts.
    EXPECT_EQ(Label("EF1_NAME")->text(), "FX1:07:Wet Plate");
    EXPECT_EQ(Label("EF2_NAME")->text(), "FX2:19:Stereo Chorus 1");

    // Edits now land in slot 2's words only.
    Bar("EFCT_1")->setValue(55);
    ClickArrow(Arrows("Amount"), true, 2);
    EXPECT_EQ(Cfg()[Fx2Efct1], 55);
    EXPECT_EQ(Cfg()[Fx2Amount], 2);
    EXPECT_EQ(Cfg()[Fx1Efct1], 30);
    EXPECT_EQ(Cfg()[Fx1Amount], -4);

    QTest::mouseClick(Radio("EF1"), Qt::LeftButton);
    EXPECT_EQ(form->SlotIndex(), 0);
    EXPECT_EQ(Combo("EfctBox")->currentText(), "07:Wet Plate");
    EXPECT_EQ(Arrows("Source")->position(), 3);
    EXPECT_EQ(Label("Src")->text(), "After Touch");
    EXPECT_EQ(Arrows("Amount")->position(), -4);
    EXPECT_EQ(Label("Src2")->text(), "-4");
    EXPECT_EQ(Bar("EFCT_1")->value(), 30);
    EXPECT_EQ(Label("EFCT_R1")->text(), "70:30");
    EXPECT_EQ(Bar("EFCT_2")->value(), 70);
    EXPECT_EQ(Label("EFCT_R2")->text(), "30:70");
    EXPECT_EQ(Cfg()[Fx2Efct1], 55);
    EXPECT_EQ(Cfg()[Fx2Amount], 2);
    EXPECT_EQ(Label("EF1_NAME")->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(Label("EF2_NAME")->palette().color(QPalette::WindowText), QColor(Qt::black));
}

// Loading a slot from code checks its button first and ends in the state of
// a single load, whichever slot was shown before.
TEST_F(EditingTest, ParaInitFromCodeLoadsTheSlotOnce) {
    Bar("EFCT_2")->setValue(12);  // slot 1, balance 2
    form->ParaInit(1);
    EXPECT_TRUE(Radio("EF2")->isChecked());
    EXPECT_EQ(Bar("EFCT_2")->value(), 0);
    EXPECT_EQ(Cfg()[Fx1Efct2], 12);
    EXPECT_EQ(Cfg()[Fx2Efct2], 0);
    const std::string once = Snapshot(*form);
    form->ParaInit(1);
    EXPECT_EQ(Snapshot(*form), once);
}

// A click on the button that is already checked reloads nothing: an up-down
// moved by code alone (which runs no handler) keeps its position.
TEST_F(EditingTest, ClickingTheCheckedSlotButtonRunsNothing) {
    for (const char* slot : {"EF1", "EF2"}) {
        QTest::mouseClick(Radio(slot), Qt::LeftButton);
        Arrows("Source")->setPosition(4);
        QSignalSpy toggles(Radio(slot), &QRadioButton::toggled);
        QTest::mouseClick(Radio(slot), Qt::LeftButton);
        EXPECT_TRUE(Radio(slot)->isChecked()) << slot;
        EXPECT_EQ(toggles.count(), 0) << slot;
        EXPECT_EQ(Arrows("Source")->position(), 4) << slot;
        EXPECT_EQ(Label("Src")->text(), "NONE") << slot;
        EXPECT_EQ(Cfg()[SourceWord(form->SlotIndex())], 0) << slot;
    }
}

TEST_F(EditingTest, BalanceOneOfSlotTwoAtFullEffect) {
    Bar("EFCT_1")->setValue(12);  // slot 1's word 7
    QTest::mouseClick(Radio("EF2"), Qt::LeftButton);
    QScrollBar* bar = Bar("EFCT_1");
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_End);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(Cfg()[Fx2Efct1], 100);
    EXPECT_EQ(Label("EFCT_R1")->text(), "EFF");
    EXPECT_EQ(Cfg()[Fx1Efct1], 12);
}

// Dragging the thumb reports every value passed, not only the last.
TEST_F(EditingTest, DraggingTheThumbUpdatesTheLabelAsItGoes) {
    QScrollBar* bar = Bar("EFCT_1");
    bar->setSliderDown(true);
    bar->setSliderPosition(37);
    EXPECT_EQ(Label("EFCT_R1")->text(), "63:37");
    EXPECT_EQ(Cfg()[Fx1Efct1], 37);
    bar->setSliderPosition(38);
    EXPECT_EQ(Label("EFCT_R1")->text(), "62:38");
    bar->setSliderDown(false);
    EXPECT_EQ(Cfg()[Fx1Efct1], 38);

    // And with the mouse: press on the thumb, move right, still holding.
    bar->setValue(0);
    const QRect thumb = Thumb(bar);
    QPoint at = thumb.center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, at);
    at += QPoint(20, 0);
    QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    const int midDrag = bar->value();
    EXPECT_GT(midDrag, 0);
    EXPECT_EQ(Cfg()[Fx1Efct1], midDrag);
    EXPECT_EQ(Label("EFCT_R1")->text().toStdString(), BalanceText(midDrag));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, at);
}

struct BarKeyCase {
    Qt::Key key;
    int from;
    int to;
};

// The bars step by one for arrows and page keys alike, and jump with Home
// and End; every change stores the value and refreshes the label.
TEST_F(EditingTest, BarsFollowTheKeys) {
    const BarKeyCase table[] = {
        {Qt::Key_Right, 50, 51},   {Qt::Key_Left, 50, 49},   {Qt::Key_Down, 50, 51},
        {Qt::Key_Up, 50, 49},      {Qt::Key_PageDown, 50, 51}, {Qt::Key_PageUp, 50, 49},
        {Qt::Key_Home, 50, 0},     {Qt::Key_End, 50, 100},   {Qt::Key_Right, 100, 100},
        {Qt::Key_Left, 0, 0},      {Qt::Key_Right, 0, 1},    {Qt::Key_Left, 100, 99},
    };
    for (const char* name : {"EFCT_1", "EFCT_2"}) {
        QScrollBar* bar = Bar(name);
        const bool first = std::string(name) == "EFCT_1";
        QLabel* label = Label(first ? "EFCT_R1" : "EFCT_R2");
        const int word = first ? Efct1Word(0) : Efct2Word(0);
        bar->setFocus();
        for (const BarKeyCase& c : table) {
            bar->setValue(c.from);
            QTest::keyClick(bar, c.key);
            EXPECT_EQ(bar->value(), c.to) << name << " key " << c.key << " from " << c.from;
            EXPECT_EQ(Cfg()[word], c.to) << name;
            EXPECT_EQ(label->text().toStdString(), BalanceText(c.to)) << name;
        }
    }
}

// A click in the trough moves by one, like a click on an arrow.
TEST_F(EditingTest, TroughAndArrowClicksStepByOne) {
    QScrollBar* bar = Bar("EFCT_2");
    bar->setValue(10);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 25, bar->height() / 2));
    EXPECT_EQ(bar->value(), 11);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 3, bar->height() / 2));
    EXPECT_EQ(bar->value(), 12);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(3, bar->height() / 2));
    EXPECT_EQ(bar->value(), 11);
    EXPECT_EQ(Cfg()[Fx1Efct2], 11);
    EXPECT_EQ(Label("EFCT_R2")->text(), "89:11");
}

TEST_F(EditingTest, SourceStepsThroughAllSourcesAndStopsAtBothEnds) {
    UpDown* source = Arrows("Source");
    QLabel* label = Label("Src");
    QSignalSpy clicks(source, &UpDown::clicked);
    for (int i = 1; i < 7; ++i) {
        ClickArrow(source, true);
        EXPECT_EQ(label->text().toStdString(), Sources[static_cast<std::size_t>(i)]);
        EXPECT_EQ(Cfg()[Fx1Source], i);
    }
    EXPECT_EQ(label->text(), "VDA EG");
    ClickArrow(source, true);
    EXPECT_EQ(source->position(), 6);
    EXPECT_EQ(label->text(), "VDA EG");
    EXPECT_EQ(clicks.count(), 6);
    for (int i = 5; i >= 0; --i) {
        ClickArrow(source, false);
        EXPECT_EQ(label->text().toStdString(), Sources[static_cast<std::size_t>(i)]);
    }
    ClickArrow(source, false);
    EXPECT_EQ(source->position(), 0);
    EXPECT_EQ(label->text(), "NONE");
    EXPECT_EQ(clicks.count(), 12);
    EXPECT_EQ(Label("Src")->x(), 200);
}

struct AmountLimit {
    bool up;
    int limit;
    const char* text;
};

// Intensity: no wrap at either end; the label keeps showing the limit and
// stays inside its frame.
TEST_F(EditingTest, AmountStopsAtItsLimits) {
    const AmountLimit table[] = {{true, 15, "15"}, {false, -15, "-15"}};
    for (const char* slot : {"EF1", "EF2"}) {
        QTest::mouseClick(Radio(slot), Qt::LeftButton);
        const int word = AmountWord(form->SlotIndex());
        for (const AmountLimit& c : table) {
            UpDown* amount = Arrows("Amount");
            ClickArrow(amount, c.up, 31);
            EXPECT_EQ(amount->position(), c.limit) << slot;
            EXPECT_EQ(Cfg()[word], c.limit) << slot;
            QSignalSpy clicks(amount, &UpDown::clicked);
            ClickArrow(amount, c.up);
            EXPECT_EQ(clicks.count(), 0) << slot;
            EXPECT_EQ(amount->position(), c.limit) << slot;
            QLabel* label = Label("Src2");
            EXPECT_EQ(label->text(), c.text) << slot;
            EXPECT_EQ(label->geometry().right() + 1, 228) << slot;
            EXPECT_EQ(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
            EXPECT_GE(label->x(), 198) << "outside Bevel1";
        }
    }
}

TEST_F(EditingTest, ChangingTheTypeRelabelsOnlyTheShownSlot) {
    QTest::mouseClick(Radio("EF2"), Qt::LeftButton);
    PickItem(Combo("EfctBox"), 30);
    EXPECT_EQ(Cfg()[Fx2Type], 30);
    EXPECT_EQ(Cfg()[Fx1Type], 1);
    EXPECT_EQ(Label("EF2_NAME")->text(), "FX2:30:Distortion");
    EXPECT_EQ(Label("EF2_NAME")->width(), Label("EF2_NAME")->fontMetrics().horizontalAdvance("FX2:30:Distortion"));
    EXPECT_EQ(Label("EF1_NAME")->text(), "FX1:01:Hall");

    QTest::mouseClick(Radio("EF1"), Qt::LeftButton);
    EXPECT_EQ(Combo("EfctBox")->currentText(), "01:Hall");
    EXPECT_EQ(Label("EF2_NAME")->text(), "FX2:30:Distortion");

    // The keyboard picks too.
    Combo("EfctBox")->setFocus();
    QTest::keyClick(Combo("EfctBox"), Qt::Key_Down);
    EXPECT_EQ(Cfg()[Fx1Type], 2);
    EXPECT_EQ(Label("EF1_NAME")->text(), "FX1:02:Ensemble Hall");
}

TEST_F(EditingTest, PlacementStaysWhenSwitchingSlots) {
    PickItem(Combo("Plase"), 0);
    EXPECT_EQ(Cfg()[Place], 0);
    for (const char* slot : {"EF2", "EF1", "EF2"}) {
        QTest::mouseClick(Radio(slot), Qt::LeftButton);
        EXPECT_EQ(Combo("Plase")->currentText(), "Serial") << slot;
        EXPECT_EQ(Cfg()[Place], 0) << slot;
    }
    PickItem(Combo("Plase"), 2);
    EXPECT_EQ(Cfg()[Place], 2);
}

// Lists set from code run no handler: only a user's pick changes the setup.
TEST_F(EditingTest, ListsSetByCodeChangeNothing) {
    Combo("EfctBox")->setCurrentIndex(40);
    Combo("Plase")->setCurrentIndex(1);
    EXPECT_EQ(form->Setup(), FxSetup::Defaults());
    EXPECT_EQ(Label("EF1_NAME")->text(), "FX1:01:Hall");
}

// New gives exactly the screen of a fresh start, from whatever state.
TEST_F(EditingTest, NewRestoresTheStartUpState) {
    TForm1 fresh;
    const std::string startUp = Snapshot(fresh);
    ASSERT_EQ(Snapshot(*form), startUp);

    PickItem(Combo("EfctBox"), 5);
    PickItem(Combo("Plase"), 1);
    Bar("EFCT_1")->setValue(40);
    QTest::mouseClick(Radio("EF2"), Qt::LeftButton);
    PickItem(Combo("EfctBox"), 44);
    ClickArrow(Arrows("Amount"), true, 9);
    ClickArrow(Arrows("Source"), true, 2);
    Bar("EFCT_2")->setValue(90);
    NameEdit()->setFocus();
    NameEdit()->selectAll();
    TypeText(NameEdit(), "Zz");
    ASSERT_NE(Snapshot(*form), startUp);

    // From the name edit, by its shortcut.
    QTest::keyClick(NameEdit(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Snapshot(*form), startUp);
    EXPECT_EQ(form->Setup(), FxSetup::Defaults());
}

}  // namespace
}  // namespace vantreo::uitest
