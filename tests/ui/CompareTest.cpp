// Comparing ("比較") in the library window: while the button is on, the
// module holds the chosen library setup and the editor keeps its own. Only
// what differs goes to the module, through the window's one MIDI link (the
// port double here), and every way the comparison ends gives the module
// the editor's setup as it is then.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QUndoStack>

#include <functional>
#include <mutex>
#include <vector>

#include "FormFixture.h"
#include "PortDouble.h"
#include "fileio/Library.h"
#include "midi/SendQueue.h"
#include "midi/Sequence.h"
#include "ui/FileNames.h"
#include "ui/LibraryModel.h"
#include "ui/LibraryWindow.h"
#include "ui/MidiSettings.h"

namespace vantreo::uitest {
namespace {

using namespace std::chrono_literals;
using Messages = std::vector<midi::MidiMessage>;

[[nodiscard]] bool RunUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

Messages Join(std::initializer_list<Messages> parts) {
    Messages all;
    for (const Messages& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Two library setups. From the factory setup "Hall A" differs in two words
// and the name; "Room B" differs from "Hall A" in two other words and the
// name.
FxSetup HallA() {
    FxSetup s = FxSetup::Defaults();
    s.cfg[Fx1Efct1] = 33;
    s.cfg[Fx2Efct1] = 55;
    s.name = "Hall A";
    return s;
}

FxSetup RoomB() {
    FxSetup s = HallA();
    s.cfg[Place] = 1;
    s.cfg[Fx2Efct1] = 0;
    s.name = "Room B";
    return s;
}

class CompareTest : public FormFixture {
protected:
    void SetUp() override {
        ClearSettings();
        FormFixture::SetUp();
        form->Midi().SetPortLister([] { return OnePortListing(); });
        form->Midi().SetOpener(OpenerOf(log));
        ASSERT_TRUE(lib.isValid());
        SaveToLibrary(CoreFileName(lib.path()), HallA());
        SaveToLibrary(CoreFileName(lib.path()), RoomB());
        RememberedSettings().setValue(QStringLiteral("library/folder"), lib.path());
    }
    void TearDown() override {
        form->Midi().WaitIdle(5s);
        FormFixture::TearDown();
        RememberedSettings().remove(QStringLiteral("library/folder"));
        ClearSettings();
    }

    // The port chosen, and the module brought into line with the editor
    // (a port just chosen gets the whole setup with its first send).
    void ChoosePortInLine() {
        form->Midi().SetPauseMs(0);
        form->Midi().ChoosePort(midi::PortChoice::Of(OnePortListing().ports.at(0)));
        Action("MidiSend1")->trigger();
        ASSERT_TRUE(form->Midi().WaitIdle(5s));
        ASSERT_EQ(log->Got(), midi::WholeSetupMessages(form->Setup()));
        ClearLog();
    }

    void OpenLibrary() {
        Action("Library1")->trigger();
        w = form->Library();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(RunUntil([&] { return !w->Listing(); }));
        list = w->findChild<QTableView*>(QStringLiteral("LibraryList"));
        button = w->findChild<QPushButton*>(QStringLiteral("LibraryCompare"));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(list->model()->rowCount(), 2);
    }

    void Select(const char* name) {
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            if (list->model()->index(r, LibraryModel::Name).data().toString() == QString::fromLatin1(name)) {
                list->selectRow(r);
                return;
            }
        }
        ADD_FAILURE() << "no row " << name;
    }

    void ClearLog() {
        std::lock_guard lk(log->m);
        log->got.clear();
    }

    // What the port took since the log was last cleared, once all is sent.
    Messages Sent() {
        EXPECT_TRUE(form->Midi().WaitIdle(5s));
        return log->Got();
    }

    std::shared_ptr<test::RecordingPort> log = std::make_shared<test::RecordingPort>();
    QTemporaryDir lib;
    LibraryWindow* w = nullptr;
    QTableView* list = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(CompareTest, TheButtonIsCheckableAndNeedsAChosenRow) {
    OpenLibrary();
    EXPECT_EQ(button->text(), "比較(&C)");
    EXPECT_TRUE(button->isCheckable());
    EXPECT_FALSE(button->isEnabled());
    Select("Hall A");
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(CompareTest, OnSendsOnlyTheDifferingWordsAndTheName) {
    ChoosePortInLine();
    OpenLibrary();
    Select("Hall A");
    button->click();
    EXPECT_TRUE(button->isChecked());
    EXPECT_TRUE(w->Comparing());
    const Messages got = Sent();
    // Two words and the name, each framed as an edit is.
    const Messages want = Join({midi::WordEditMessages(HallA(), Fx1Efct1), midi::WordEditMessages(HallA(), Fx2Efct1),
                                midi::NameEditMessages(HallA())});
    EXPECT_EQ(got, want);
    ASSERT_EQ(got.size(), 4u + 4u + 10u);
    const midi::MidiMessage leadIn2 = {0xF0, 0x42, 0x30, 0x42, 0x00, 0x05, 0xF7};
    const midi::MidiMessage leadOut = {0xF0, 0x42, 0x30, 0x42, 0x00, 0x01, 0xF7};
    for (const std::size_t start : {0u, 4u, 8u}) EXPECT_EQ(got[start], leadIn2) << start;
    for (const std::size_t end : {3u, 7u, 17u}) EXPECT_EQ(got[end], leadOut) << end;
    // The module now holds the library setup; the editor its own.
    EXPECT_EQ(midi::ApplyMessages(FxSetup::Defaults(), got), HallA());
    EXPECT_EQ(form->Setup(), FxSetup::Defaults());
}

TEST_F(CompareTest, AnotherRowWhileOnSendsTheDifferenceBetweenTheTwoSetups) {
    ChoosePortInLine();
    OpenLibrary();
    Select("Hall A");
    button->click();
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    ClearLog();
    Select("Room B");
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(Sent(), Join({midi::WordEditMessages(RoomB(), Place), midi::WordEditMessages(RoomB(), Fx2Efct1),
                            midi::NameEditMessages(RoomB())}));
}

TEST_F(CompareTest, TheEditorsSetupTitleAndHistoryStayAsTheyWere) {
    ChoosePortInLine();
    Bar("EFCT_2")->setValue(21);  // a step in the history to keep
    const FxSetup setup = form->Setup();
    const std::string shown = Snapshot(*form);
    const QString title = form->windowTitle();
    const int steps = form->History().count();
    const int index = form->History().index();
    OpenLibrary();
    Select("Hall A");
    button->click();
    Select("Room B");
    button->click();
    EXPECT_FALSE(button->isChecked());
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    EXPECT_EQ(form->Setup(), setup);
    EXPECT_EQ(Snapshot(*form), shown);
    EXPECT_EQ(form->windowTitle(), title);
    EXPECT_EQ(form->History().count(), steps);
    EXPECT_EQ(form->History().index(), index);
}

TEST_F(CompareTest, OffSendsBackTheEditorsSetupWithTheEditsMadeMeanwhileWhichWereNotSent) {
    ChoosePortInLine();
    Action("MidiAuto1")->trigger();
    ASSERT_TRUE(form->Midi().SendOnEdit());
    OpenLibrary();
    Select("Hall A");
    button->click();
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    ClearLog();

    Bar("EFCT_1")->setValue(12);  // FX1's first parameter, which Hall A has at 33
    ASSERT_EQ(form->Setup().cfg[Fx1Efct1], 12);
    EXPECT_EQ(Sent(), Messages{}) << "an edit went out while the module held the library setup";

    button->click();
    EXPECT_FALSE(button->isChecked());
    const Messages got = Sent();
    EXPECT_EQ(got, Join({midi::WordEditMessages(form->Setup(), Fx1Efct1),
                         midi::WordEditMessages(form->Setup(), Fx2Efct1), midi::NameEditMessages(form->Setup())}));
    EXPECT_EQ(midi::ApplyMessages(HallA(), got), form->Setup());

    // And edits are sent as they are made again.
    ClearLog();
    Bar("EFCT_1")->setValue(13);
    EXPECT_EQ(Sent(), midi::WordEditMessages(form->Setup(), Fx1Efct1));
}

TEST_F(CompareTest, WithNoPortTheBoxShowsAndTheButtonStaysOff) {
    OpenLibrary();
    Select("Hall A");
    button->click();
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(w->Comparing());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].name, "MidiNoPortBox");
    EXPECT_TRUE(boxes[0].text.startsWith("出力ポートが選ばれていません。")) << boxes[0].text.toStdString();
    EXPECT_EQ(log->opens, 0);
    // Another row chosen starts nothing.
    Select("Room B");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(log->opens, 0);
}

// Every way a comparison ends without the button gives the module the
// editor's setup back.
TEST_F(CompareTest, LoadingClosingAnotherFolderOrTheRowLeavingTurnItOff) {
    struct Way {
        const char* what;
        std::function<void()> end;
        FxSetup editorAfter;  // loading changes the editor's setup (not sent: every edit is not sent)
    };
    QTemporaryDir other;
    const std::vector<Way> ways = {
        {"load", [this] { w->LoadSelected(); }, HallA()},
        {"close", [this] { w->close(); }, FxSetup::Defaults()},
        {"another folder", [this, &other] { w->SetFolder(other.path()); }, FxSetup::Defaults()},
        {"row gone",
         [this] {
             const QDir dir(lib.path());
             for (const QString& f : dir.entryList(QDir::Files)) {
                 if (f.startsWith(QStringLiteral("Hall"))) {
                     ASSERT_TRUE(QFile::remove(dir.filePath(f))) << f.toStdString();
                 }
             }
             w->Reload();
             ASSERT_TRUE(RunUntil([&] { return !w->Listing(); }));
             ASSERT_EQ(list->model()->rowCount(), 1);
         },
         FxSetup::Defaults()},
    };
    ChoosePortInLine();
    OpenLibrary();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        w->SetComparing(false);  // a row that failed leaves the next its own start
        Action("New1")->trigger();  // the editor back to the factory setup (not sent: every edit is off)
        if (!form->Library()->isVisible()) Action("Library1")->trigger();
        if (w->Folder() != lib.path()) {
            w->SetFolder(lib.path());
            ASSERT_TRUE(RunUntil([&] { return !w->Listing(); }));
        }
        if (list->model()->rowCount() < 2) {
            SaveToLibrary(CoreFileName(lib.path()), HallA());
            w->Reload();
        }
        ASSERT_TRUE(RunUntil([&] { return !w->Listing() && list->model()->rowCount() == 2; }));
        Select("Hall A");
        button->click();
        ASSERT_TRUE(w->Comparing());
        ASSERT_TRUE(form->Midi().WaitIdle(5s));
        ClearLog();

        way.end();
        EXPECT_FALSE(w->Comparing());
        EXPECT_FALSE(button->isChecked());
        EXPECT_EQ(form->Setup(), way.editorAfter);
        // Back to the editor's setup as it was before the end (loading
        // sends its setup itself only when every edit is sent).
        EXPECT_EQ(Sent(), Join({midi::WordEditMessages(FxSetup::Defaults(), Fx1Efct1),
                                midi::WordEditMessages(FxSetup::Defaults(), Fx2Efct1),
                                midi::NameEditMessages(FxSetup::Defaults())}));
    }
}

}  // namespace
}  // namespace vantreo::uitest
