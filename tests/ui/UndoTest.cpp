// The Edit menu: undo and redo of every edit, one step per gesture, the
// screen and the module brought back as a hand edit would leave them.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>

#include <functional>
#include <mutex>

#include "FormFixture.h"
#include "PortDouble.h"
#include "TestBytes.h"
#include "formats/Smf.h"
#include "midi/Ports.h"
#include "midi/Sequence.h"
#include "model/ParaList.h"
#include "ui/EditHistory.h"
#include "ui/MidiLink.h"

namespace vantreo::uitest {
namespace {

using namespace std::chrono_literals;

// --- Input as a user makes it ----------------------------------------------

// Presses on the thumb, moves by each of `moves` pixels in turn while
// holding, releases.
void DragThumb(QScrollBar* bar, std::initializer_list<int> moves) {
    QPoint at = Thumb(bar).center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, at);
    for (int dx : moves) {
        at += QPoint(dx, 0);
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, at);
}

// Holds a key down: its press, `repeats` auto-repeats (each a release and a
// press, as X11 reports them), its release.
void HoldKey(QWidget* w, Qt::Key key, int repeats) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    for (int i = 0; i < repeats; ++i) {
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(w, &up);
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(w, &down);
    }
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// A key held down as an X server delivers it when Qt does not recognise
// the repeats: nothing marks them, each is a plain release and press with
// the same time stamp (kPairs), or there are only presses (kPresses, a
// server with detectable auto-repeat). The times run 40 ms apart, as the
// server's repeat does.
enum class Repeats { kPairs, kPresses };

void HoldKeyUnmarked(QWidget* w, Qt::Key key, int repeats, Repeats how, quint64 t0 = 500000) {
    auto send = [&](QEvent::Type type, quint64 t) {
        QKeyEvent e(type, key, Qt::NoModifier);
        e.setTimestamp(t);
        QApplication::sendEvent(w, &e);
    };
    quint64 t = t0;
    send(QEvent::KeyPress, t);
    t += 500;  // the delay before the server starts repeating
    for (int i = 0; i < repeats; ++i, t += 40) {
        if (how == Repeats::kPairs) send(QEvent::KeyRelease, t);
        send(QEvent::KeyPress, t);
    }
    send(QEvent::KeyRelease, t + 15);
}

// Holds an arrow of an up-down with the mouse until its auto-repeat has
// moved the position to `until`.
void HoldArrow(UpDown* arrows, bool up, int until) {
    QToolButton* b = up ? arrows->upArrow() : arrows->downArrow();
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrows->position() == until; }, 5000))
        << "the arrow stopped at " << arrows->position();
    QTest::mouseRelease(b, Qt::LeftButton);
}

void Wheel(QWidget* w, int notches) {
    const QPoint at(w->width() / 2, w->height() / 2);
    for (int i = 0; i < notches; ++i) {
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
}

class UndoTest : public FormFixture {
protected:
    void TearDown() override {
        if (form && form->Midi().Started()) form->Midi().WaitIdle(5s);
        FormFixture::TearDown();
        ClearSettings();
    }

    const QUndoStack& History() const { return form->History(); }
    void Undo() { Action("Undo1")->trigger(); }
    void Redo() { Action("Redo1")->trigger(); }

    // "Send on every edit" to a port double, with no pause.
    void SendEveryEdit() {
        ClearSettings();
        form->Midi().SetPortLister(OnePortListing);
        form->Midi().SetOpener(OpenerOf(log));
        form->Midi().ChoosePort(midi::PortChoice::Of({"JACK", "NS5R:in"}));
        form->Midi().SetPauseMs(0);
        form->Midi().SetSendOnEdit(true);
        // The port was chosen with the toggle off: a whole send brings the
        // module on it into line, so that each edit after it sends only
        // what it changes.
        form->Midi().SendSetupClick();
        EXPECT_EQ(Sent(), midi::WholeSetupMessages(form->Setup()));
    }
    // What reached the port since the last call.
    std::vector<midi::MidiMessage> Sent() {
        EXPECT_TRUE(form->Midi().WaitIdle(5s));
        const auto all = log->Got();
        std::vector<midi::MidiMessage> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

    std::shared_ptr<test::RecordingPort> log = std::make_shared<test::RecordingPort>();

private:
    std::size_t seen_ = 0;
};

// --- The menu ---------------------------------------------------------------

TEST_F(UndoTest, TheEditMenuSitsBetweenFileAndMidiWithItsKeys) {
    const QList<QAction*> top = form->menuBar()->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), "ファイル(&F)");
    EXPECT_EQ(top[1]->text(), "編集(&E)");
    EXPECT_EQ(top[2]->text(), "MIDI(&M)");
    ASSERT_NE(top[1]->menu(), nullptr);
    const QList<QAction*> items = top[1]->menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->objectName(), "Undo1");
    EXPECT_EQ(items[0]->text(), "元に戻す(&U)");
    EXPECT_EQ(items[0]->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Z)});
    EXPECT_EQ(items[1]->objectName(), "Redo1");
    EXPECT_EQ(items[1]->text(), "やり直し(&R)");
    EXPECT_EQ(items[1]->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
}

// Each item is enabled exactly when there is something for it to do.
TEST_F(UndoTest, TheItemsAreEnabledOnlyWhenThereIsSomethingToDo) {
    QAction* undo = Action("Undo1");
    QAction* redo = Action("Redo1");
    struct Row {
        const char* what;
        std::function<void()> act;
        bool undoOn;
        bool redoOn;
    };
    const Row rows[] = {
        {"at start-up", [] {}, false, false},
        {"after an edit", [&] { ClickArrow(Arrows("Source"), true); }, true, false},
        {"after a second edit", [&] { PickItem(Combo("Plase"), 1); }, true, false},
        {"after one undo", [&] { undo->trigger(); }, true, true},
        {"after both undone", [&] { undo->trigger(); }, false, true},
        {"an undo with nothing left changes nothing", [&] { undo->trigger(); }, false, true},
        {"after a redo", [&] { redo->trigger(); }, true, true},
        {"a new edit drops what could be redone", [&] { ClickArrow(Arrows("Amount"), true); }, true, false},
        {"switching slots is no step", [&] { QTest::mouseClick(Radio("EF2"), Qt::LeftButton); }, true, false},
    };
    for (const Row& r : rows) {
        r.act();
        EXPECT_EQ(undo->isEnabled(), r.undoOn) << r.what;
        EXPECT_EQ(redo->isEnabled(), r.redoOn) << r.what;
    }
    EXPECT_EQ(History().count(), 2);
}

// --- One step per gesture, and the screen restored --------------------------

struct GestureCase {
    const char* name;
    std::function<void(UndoTest&)> act;
    int steps;
};

void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.name; }

class GestureTest : public UndoTest, public ::testing::WithParamInterface<GestureCase> {
public:
    // For the table's lambdas.
    using UndoTest::Arrows;
    using UndoTest::Bar;
    using UndoTest::Combo;
    using UndoTest::NameEdit;
    using UndoTest::Radio;
    using UndoTest::Action;
    using UndoTest::form;
};

// The gesture makes the expected number of steps; undoing them all gives
// back the screen as it was before, control for control and label for label,
// and redoing them all gives the screen after the gesture.
TEST_P(GestureTest, MakesItsStepsAndUndoRedoRestoreTheScreen) {
    const GestureCase& c = GetParam();
    const std::string before = Snapshot(*form);
    const int start = History().count();
    c.act(static_cast<UndoTest&>(*this));
    const std::string after = Snapshot(*form);
    ASSERT_EQ(History().count() - start, c.steps) << after;
    for (int i = 0; i < c.steps; ++i) Undo();
    EXPECT_EQ(Snapshot(*form), before);
    for (int i = 0; i < c.steps; ++i) Redo();
    EXPECT_EQ(Snapshot(*form), after);
}

GestureTest& G(UndoTest& t) { return static_cast<GestureTest&>(t); }

const GestureCase kGestures[] = {
    {"TwoPicksOfTheEffectType",
     [](UndoTest& t) {
         PickItem(G(t).Combo("EfctBox"), 7);
         PickItem(G(t).Combo("EfctBox"), 30);
     },
     2},
    {"APickOfThePlacement", [](UndoTest& t) { PickItem(G(t).Combo("Plase"), 0); }, 1},
    {"ThreeClicksOnTheSourceArrow", [](UndoTest& t) { ClickArrow(G(t).Arrows("Source"), true, 3); }, 3},
    {"TheSourceArrowHeldDown", [](UndoTest& t) { HoldArrow(G(t).Arrows("Source"), true, 4); }, 1},
    {"TheIntensityArrowHeldDown", [](UndoTest& t) { HoldArrow(G(t).Arrows("Amount"), false, -3); }, 1},
    {"TheThumbDragged", [](UndoTest& t) { DragThumb(G(t).Bar("EFCT_1"), {5, 5, 5, 10}); }, 1},
    {"TheThumbDraggedAndBackWhereItStarted", [](UndoTest& t) { DragThumb(G(t).Bar("EFCT_2"), {10, 10, -20}); }, 0},
    {"AnArrowKeyHeldOnABar",
     [](UndoTest& t) {
         G(t).Bar("EFCT_2")->setFocus();
         HoldKey(G(t).Bar("EFCT_2"), Qt::Key_Right, 6);
     },
     1},
    {"AnArrowKeyHeldOnTheEffectTypeWithUnmarkedRepeats",
     [](UndoTest& t) {
         G(t).Combo("EfctBox")->setFocus();
         HoldKeyUnmarked(G(t).Combo("EfctBox"), Qt::Key_Down, 10, Repeats::kPairs);
     },
     1},
    {"AnArrowKeyHeldOnABarWithUnmarkedRepeats",
     [](UndoTest& t) {
         G(t).Bar("EFCT_1")->setFocus();
         HoldKeyUnmarked(G(t).Bar("EFCT_1"), Qt::Key_Right, 8, Repeats::kPairs);
     },
     1},
    {"AnArrowKeyHeldWithPressesOnly",
     [](UndoTest& t) {
         G(t).Bar("EFCT_2")->setFocus();
         HoldKeyUnmarked(G(t).Bar("EFCT_2"), Qt::Key_Right, 5, Repeats::kPresses);
     },
     1},
    {"TwoArrowKeysHeldOneAfterTheOther",
     [](UndoTest& t) {
         // Let go and pressed again 200 ms later: two gestures, each one step.
         G(t).Combo("EfctBox")->setFocus();
         HoldKeyUnmarked(G(t).Combo("EfctBox"), Qt::Key_Down, 3, Repeats::kPairs, 500000);
         HoldKeyUnmarked(G(t).Combo("EfctBox"), Qt::Key_Down, 3, Repeats::kPairs, 500000 + 500 + 3 * 40 + 15 + 200);
     },
     2},
    {"TwoSeparateKeyPressesOnABar",
     [](UndoTest& t) {
         G(t).Bar("EFCT_1")->setFocus();
         QTest::keyClick(G(t).Bar("EFCT_1"), Qt::Key_Right);
         QTest::keyClick(G(t).Bar("EFCT_1"), Qt::Key_Right);
     },
     2},
    {"ARunOfWheelTurnsOnABar", [](UndoTest& t) { Wheel(G(t).Bar("EFCT_1"), 4); }, 1},
    {"ARunOfTypingThenARunOfDeleting",
     [](UndoTest& t) {
         QLineEdit* e = G(t).NameEdit();
         e->setFocus();
         QTest::keyClick(e, Qt::Key_End);
         e->backspace();  // room for two more: "Rev/Ch"
         TypeText(e, QStringLiteral("xy"));
         QTest::keyClick(e, Qt::Key_Backspace);
         QTest::keyClick(e, Qt::Key_Backspace);
         QTest::keyClick(e, Qt::Key_Backspace);
     },
     3},  // the backspace from code, the typing, the deleting
    {"TypingBrokenByAClick",
     [](UndoTest& t) {
         QLineEdit* e = G(t).NameEdit();
         e->setFocus();
         e->clear();
         TypeText(e, QStringLiteral("ab"));
         QTest::mouseClick(e, Qt::LeftButton, Qt::NoModifier, QPoint(2, e->height() / 2));
         TypeText(e, QStringLiteral("cd"));
     },
     3},  // the clear, "ab", "cd"
    {"EditsOfTwoSettingsInTurn",
     [](UndoTest& t) {
         ClickArrow(G(t).Arrows("Amount"), true, 1);
         ClickArrow(G(t).Arrows("Source"), true, 1);
         ClickArrow(G(t).Arrows("Amount"), true, 1);
     },
     3},
    {"EditsInBothSlots",
     [](UndoTest& t) {
         PickItem(G(t).Combo("EfctBox"), 3);
         QTest::mouseClick(G(t).Radio("EF2"), Qt::LeftButton);
         DragThumb(G(t).Bar("EFCT_2"), {15});
     },
     2},  // undoing the first step shows slot 1 again, redoing the last slot 2
    {"New",
     [](UndoTest& t) {
         PickItem(G(t).Combo("Plase"), 1);
         G(t).Action("New1")->trigger();
     },
     2},
};

INSTANTIATE_TEST_SUITE_P(Gestures, GestureTest, ::testing::ValuesIn(kGestures),
                         [](const ::testing::TestParamInfo<GestureCase>& row) { return std::string(row.param.name); });

// --- Slots, files and the name edit's keys ----------------------------------

// Switching slots is no step, but an undo shows the slot whose setting it
// changes, exactly as that slot looked before the edit.
TEST_F(UndoTest, AnUndoShowsTheSlotItChanges) {
    QTest::mouseClick(Radio("EF2"), Qt::LeftButton);
    const std::string slot2 = Snapshot(*form);
    PickItem(Combo("EfctBox"), 40);
    ClickArrow(Arrows("Amount"), false, 1);
    const std::string slot2Edited = Snapshot(*form);
    QTest::mouseClick(Radio("EF1"), Qt::LeftButton);
    ASSERT_EQ(History().count(), 2);

    Undo();
    EXPECT_TRUE(Radio("EF2")->isChecked());
    EXPECT_EQ(Label("Src2")->text(), "0");
    Undo();
    EXPECT_EQ(Snapshot(*form), slot2);
    EXPECT_EQ(Label("EF2_NAME")->text(), "FX2:19:Stereo Chorus 1");

    QTest::mouseClick(Radio("EF1"), Qt::LeftButton);
    Redo();
    Redo();
    EXPECT_EQ(Snapshot(*form), slot2Edited);

    // The placement belongs to no slot: its undo leaves the slot shown.
    PickItem(Combo("Plase"), 2);
    QTest::mouseClick(Radio("EF1"), Qt::LeftButton);
    Undo();
    EXPECT_TRUE(Radio("EF1")->isChecked());
    EXPECT_EQ(Combo("Plase")->currentIndex(), 3);
    EXPECT_EQ(Cfg()[Place], 3);
}

// Open is one step: its undo brings back the setup, the slot shown and the
// title; an export in between leaves the history as it was.
TEST_F(UndoTest, OpenIsOneStepAndAnExportKeepsTheHistory) {
    test::TempDir dir;
    FxSetup song;
    song.cfg = {34, -15, 6, 40, 12, 3, 1, 100, 25, 37, 75};
    song.name = "Song 1";
    test::WriteFile(dir.file("song.mid"), SmfBytes(ParaRec(song)));

    QTest::mouseClick(Radio("EF2"), Qt::LeftButton);
    ClickArrow(Arrows("Source"), true, 2);
    const std::string edited = Snapshot(*form);
    const QString title = form->windowTitle();

    ASSERT_TRUE(form->OpenFile(QString::fromStdString(dir.file("song.mid"))));
    const std::string opened = Snapshot(*form);
    EXPECT_EQ(form->Setup(), song);
    EXPECT_EQ(History().count(), 3);

    answers.push_back(QString::fromStdString(dir.file("out.mid")));
    Action("SMF1")->trigger();
    EXPECT_EQ(History().count(), 3);
    EXPECT_TRUE(Action("Undo1")->isEnabled());

    Undo();
    EXPECT_EQ(Snapshot(*form), edited);
    EXPECT_EQ(form->windowTitle(), title);
    Redo();
    EXPECT_EQ(Snapshot(*form), opened);
    EXPECT_EQ(form->windowTitle(), "song.mid - Vantreo");

    // The same file again changes nothing, so it is no step.
    ASSERT_TRUE(form->OpenFile(QString::fromStdString(dir.file("song.mid"))));
    EXPECT_EQ(History().count(), 3);
}

// Ctrl+Z while typing in the name takes back the window's steps, one history
// for all: first the typing, then the edit before it. Ctrl+Y and
// Ctrl+Shift+Z redo. With nothing left to undo, the field's own history
// does nothing either.
TEST_F(UndoTest, UndoKeysInTheNameUseTheWindowsHistory) {
    ClickArrow(Arrows("Amount"), true, 1);
    QLineEdit* e = NameEdit();
    e->setFocus();
    QTest::keyClick(e, Qt::Key_End);
    QTest::keyClick(e, Qt::Key_Backspace);
    TypeText(e, QStringLiteral("ab"));
    ASSERT_EQ(form->Setup().name, "Rev/Chab");

    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e->text(), "Rev/Ch");
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e->text(), "Rev/Cho");
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Cfg()[Fx1Amount], 0) << "the edit before the typing";
    EXPECT_EQ(Label("Src2")->text(), "0");
    EXPECT_FALSE(Action("Undo1")->isEnabled());
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e->text(), "Rev/Cho");
    EXPECT_EQ(Cfg()[Fx1Amount], 0);

    QTest::keyClick(e, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Cfg()[Fx1Amount], 1);
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e->text(), "Rev/Ch");
    QTest::keyClick(e, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(e->text(), "Rev/Chab");
    EXPECT_EQ(form->Setup().name, "Rev/Chab");
    EXPECT_FALSE(Action("Redo1")->isEnabled());
}

// The name's context menu offers the window's Undo and Redo, not the
// field's own.
TEST_F(UndoTest, TheNamesContextMenuOffersTheWindowsUndo) {
    QLineEdit* e = NameEdit();
    e->setFocus();
    TypeText(e, QStringLiteral("z"));
    ASSERT_EQ(e->text(), "Rev/Choz");
    QContextMenuEvent ev(QContextMenuEvent::Keyboard, QPoint(5, 5), e->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(e, &ev);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 5000));
    const QList<QAction*> items = menu->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0], Action("Undo1"));
    EXPECT_EQ(items[1], Action("Redo1"));
    EXPECT_TRUE(items[2]->isSeparator());
    // Only two items were taken out: the field's own undo and redo.
    QMenu* standard = NameEdit()->createStandardContextMenu();
    EXPECT_EQ(items.size(), standard->actions().size());
    delete standard;
    menu->close();
    // The window's undo takes back the typing.
    Action("Undo1")->trigger();
    EXPECT_EQ(e->text(), "Rev/Cho");
}

// --- What reaches the module ------------------------------------------------

struct SendCase {
    const char* name;
    std::function<void(UndoTest&)> edit;
    // What an undo or redo of the edit sends, from the setup it leaves.
    std::function<std::vector<midi::MidiMessage>(const FxSetup&)> sends;
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class UndoSendTest : public UndoTest, public ::testing::WithParamInterface<SendCase> {
public:
    using UndoTest::Arrows;
    using UndoTest::Bar;
    using UndoTest::Combo;
    using UndoTest::NameEdit;
    using UndoTest::Radio;
    using UndoTest::Action;
    using UndoTest::form;
};

UndoSendTest& S(UndoTest& t) { return static_cast<UndoSendTest&>(t); }

// With "send on every edit" on, an undo and a redo each send what they
// change, as the edit did, and nothing else.
TEST_P(UndoSendTest, UndoAndRedoSendWhatTheyChange) {
    const SendCase& c = GetParam();
    SendEveryEdit();
    c.edit(*this);
    const FxSetup edited = form->Setup();
    const auto byEdit = Sent();
    EXPECT_EQ(byEdit, c.sends(edited));

    Undo();
    const FxSetup undone = form->Setup();
    EXPECT_NE(undone, edited);
    EXPECT_EQ(Sent(), c.sends(undone));
    Redo();
    EXPECT_EQ(form->Setup(), edited);
    EXPECT_EQ(Sent(), byEdit);
}

const SendCase kSends[] = {
    {"EffectTypeOfSlot2",
     [](UndoTest& t) {
         QTest::mouseClick(S(t).Radio("EF2"), Qt::LeftButton);
         PickItem(S(t).Combo("EfctBox"), 25);
         QTest::mouseClick(S(t).Radio("EF1"), Qt::LeftButton);
     },
     [](const FxSetup& s) { return midi::WordEditMessages(s, Fx2Type); }},
    {"Placement", [](UndoTest& t) { PickItem(S(t).Combo("Plase"), 0); },
     [](const FxSetup& s) { return midi::WordEditMessages(s, Place); }},
    {"Source", [](UndoTest& t) { ClickArrow(S(t).Arrows("Source"), true, 1); },
     [](const FxSetup& s) { return midi::WordEditMessages(s, Fx1Source); }},
    {"Intensity", [](UndoTest& t) { ClickArrow(S(t).Arrows("Amount"), false, 1); },
     [](const FxSetup& s) { return midi::WordEditMessages(s, Fx1Amount); }},
    {"Balance2", [](UndoTest& t) { S(t).Bar("EFCT_2")->setValue(64); },
     [](const FxSetup& s) { return midi::WordEditMessages(s, Fx1Efct2); }},
    {"Name",
     [](UndoTest& t) {
         S(t).NameEdit()->setFocus();
         TypeText(S(t).NameEdit(), QStringLiteral("!"));
     },
     [](const FxSetup& s) { return midi::NameEditMessages(s); }},
    {"New",
     [](UndoTest& t) {
         S(t).form->Midi().SetSendOnEdit(false);
         S(t).Bar("EFCT_1")->setValue(20);
         S(t).form->Midi().SetSendOnEdit(true);
         S(t).Action("New1")->trigger();
     },
     [](const FxSetup& s) { return midi::WholeSetupMessages(s); }},
};

INSTANTIATE_TEST_SUITE_P(Edits, UndoSendTest, ::testing::ValuesIn(kSends),
                         [](const ::testing::TestParamInfo<SendCase>& row) { return std::string(row.param.name); });

// Undoing many steps at once coalesces like editing does: each word waits
// in the queue once, with its newest value, and the module ends holding the
// editor's setup.
TEST_F(UndoTest, ARunOfUndosIsCoalescedAndTheModuleEndsWithTheSetup) {
    SendEveryEdit();
    form->Midi().SetPauseMs(10);
    for (int v = 1; v <= 20; ++v) Bar("EFCT_1")->setValue(v);  // twenty steps made by code
    for (int v = 1; v <= 5; ++v) ClickArrow(Arrows("Source"), v % 2 == 1);
    ASSERT_EQ(History().count(), 25);
    Sent();
    const FxSetup before = form->Setup();

    for (int i = 0; i < 25; ++i) Undo();
    EXPECT_EQ(form->Setup(), FxSetup::Defaults());
    const auto got = Sent();
    EXPECT_EQ(midi::ApplyMessages(before, got), form->Setup());
    EXPECT_LT(got.size(), 25u * 4u) << "every undo went out on its own";
}

// --- The steps' merge rules, without a window -------------------------------

struct Applied : EditTarget {
    std::vector<std::string> log;
    void ApplyWord(int word, std::int16_t value) override {
        log.push_back("word " + std::to_string(word) + "=" + std::to_string(value));
    }
    void ApplyName(const FxName& name) override { log.push_back("name " + name); }
    void ApplyWhole(const Whole& whole) override { log.push_back("whole " + whole.setup.name); }
};

struct MergeCase {
    const char* name;
    std::function<void(QUndoStack&, Applied&)> push;
    int steps;
    std::vector<std::string> undoAll;  // what undoing every step applies, in order
};

TEST(EditStepsTest, MergeRules) {
    const MergeCase table[] = {
        {"same word, same gesture: one step from the first before to the last after",
         [](QUndoStack& h, Applied& t) {
             h.push(new WordStep(t, Fx1Efct1, 0, 5, 1));
             h.push(new WordStep(t, Fx1Efct1, 5, 9, 1));
             h.push(new WordStep(t, Fx1Efct1, 9, 12, 1));
         },
         1, {"word 7=0"}},
        {"same word, another gesture: two steps",
         [](QUndoStack& h, Applied& t) {
             h.push(new WordStep(t, Fx1Efct1, 0, 5, 1));
             h.push(new WordStep(t, Fx1Efct1, 5, 9, 2));
         },
         2, {"word 7=5", "word 7=0"}},
        {"another word in the same gesture: two steps",
         [](QUndoStack& h, Applied& t) {
             h.push(new WordStep(t, Fx1Efct1, 0, 5, 1));
             h.push(new WordStep(t, Fx2Efct1, 0, 5, 1));
         },
         2, {"word 8=0", "word 7=0"}},
        {"back to where the gesture started: no step",
         [](QUndoStack& h, Applied& t) {
             h.push(new WordStep(t, Fx1Amount, 0, 1, 3));
             h.push(new WordStep(t, Fx1Amount, 1, 0, 3));
         },
         0, {}},
        {"a step between breaks the merge",
         [](QUndoStack& h, Applied& t) {
             h.push(new WordStep(t, Place, 3, 1, 4));
             h.push(new NameStep(t, "a", "ab", 4));
             h.push(new WordStep(t, Place, 1, 2, 4));
         },
         3, {"word 6=1", "name a", "word 6=3"}},
        {"a run of typing: one step",
         [](QUndoStack& h, Applied& t) {
             h.push(new NameStep(t, "", "a", 5));
             h.push(new NameStep(t, "a", "ab", 5));
         },
         1, {"name "}},
        {"New and Open never merge",
         [](QUndoStack& h, Applied& t) {
             EditTarget::Whole a{FxSetup::Defaults(), 0, {}};
             EditTarget::Whole b = a;
             b.setup.name = "b";
             h.push(new WholeStep(t, a, b));
             h.push(new WholeStep(t, b, a));
         },
         2, {"whole b", "whole Rev/Cho"}},
    };
    for (const MergeCase& c : table) {
        QUndoStack h;
        Applied t;
        c.push(h, t);
        EXPECT_TRUE(t.log.empty()) << c.name << ": pushing applies nothing, the change is made";
        EXPECT_EQ(h.count(), c.steps) << c.name;
        while (h.canUndo()) h.undo();
        EXPECT_EQ(t.log, c.undoAll) << c.name;
    }
}

}  // namespace
}  // namespace vantreo::uitest
