// The MIDI menu: its items, the port list with and without a back end, the
// remembered settings, and live sending from the editing handlers (through
// a port double here; the real ports are tested in midi_jack_tests).
#include <QActionGroup>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "FormFixture.h"
#include "PortDouble.h"
#include "fileio/SetupFile.h"
#include "formats/Syx.h"
#include "model/ParaList.h"
#include "midi/Ports.h"
#include "midi/Sequence.h"
#include "ui/MidiLink.h"
#include "ui/FileNames.h"
#include "ui/LibraryWindow.h"
#include "ui/MidiSettings.h"
#include "ui/Language.h"
#include "fileio/Library.h"

namespace vantreo::uitest {
namespace {

using namespace std::chrono_literals;

class MidiMenuTest : public FormFixture {
protected:
    void SetUp() override {
        ClearSettings();
        FormFixture::SetUp();
        UseDoubles();
    }
    void TearDown() override {
        form->Midi().WaitIdle(5s);
        FormFixture::TearDown();
        // Other suites start from no remembered port.
        ClearSettings();
    }

    // A port list and a port of our own, for the window of the moment.
    void UseDoubles() {
        form->Midi().SetPortLister([this] { return listing; });
        form->Midi().SetOpener(OpenerOf(log));
    }

    QMenu* Menu(const char* name) { return Find<QMenu>(name); }

    // Opens the port list as a user does and returns its items once the
    // ports have been read (on a thread of their own).
    QList<QAction*> PortItems() {
        QMenu* ports = Menu("MidiPort1");
        emit ports->aboutToShow();
        EXPECT_TRUE(form->Midi().WaitIdle(5s)) << "the port list never came";
        return ports->actions();
    }

    QAction* PortItem(const QString& text) {
        for (QAction* a : PortItems()) {
            if (a->text() == text) return a;
        }
        ADD_FAILURE() << "no port item " << text.toStdString();
        return nullptr;
    }

    void ChooseFakePort(const char* api = "JACK") {
        listing = {{{api, "NS5R:in"}}, {api}, {}};
        QAction* item = PortItem(QStringLiteral("NS5R:in (%1)").arg(QLatin1String(api)));
        ASSERT_NE(item, nullptr);
        item->trigger();
    }

    midi::PortListing listing;
    std::shared_ptr<test::RecordingPort> log = std::make_shared<test::RecordingPort>();
};

TEST_F(MidiMenuTest, TheMidiMenuFollowsTheEditMenuWithItsItemsInOrder) {
    const QList<QAction*> top = form->menuBar()->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[2]->text(), "MIDI(&M)");
    const QList<QAction*> items = top[2]->menu()->actions();
    // Then the input's items (MidiInputTest.cpp).
    ASSERT_EQ(items.size(), 13);
    EXPECT_EQ(items[0]->text(), "出力ポート(&O)");
    EXPECT_NE(items[0]->menu(), nullptr);
    EXPECT_EQ(items[1]->text(), "設定を送信(&S)");
    EXPECT_EQ(items[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_EQ(items[2]->text(), "編集のたびに送信(&A)");
    EXPECT_TRUE(items[2]->isCheckable());
    EXPECT_FALSE(items[2]->isChecked());
    EXPECT_EQ(items[3]->text(), "送信間隔(&I)");
    ASSERT_NE(items[3]->menu(), nullptr);
    EXPECT_TRUE(items[4]->isSeparator());
    EXPECT_EQ(items[5]->text(), "テスト音を鳴らす(&N)");
    EXPECT_TRUE(items[5]->isCheckable());
    EXPECT_FALSE(items[5]->isChecked());
    EXPECT_EQ(items[5]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(items[6]->text(), "テスト音の設定(&E)...");
    EXPECT_TRUE(items[7]->isSeparator());
    EXPECT_EQ(items[8]->text(), "送信を中止(&C)");
    EXPECT_FALSE(items[8]->isEnabled());

    QStringList pauses;
    QString checked;
    for (QAction* a : items[3]->menu()->actions()) {
        pauses << a->text();
        if (a->isChecked()) checked = a->text();
    }
    EXPECT_EQ(pauses, QStringList({"0 ms", "10 ms", "20 ms", "40 ms", "83 ms (標準)", "160 ms"}));
    EXPECT_EQ(checked, "83 ms (標準)");
}

TEST_F(MidiMenuTest, StartingAndEditingWithoutAPortTouchNoBackEnd) {
    Bar("EFCT_1")->setValue(40);
    PickItem(Combo("Plase"), 1);
    EXPECT_FALSE(form->Midi().Started());
    EXPECT_EQ(log->opens, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MidiMenuTest, WithNoBackEndThePortListSaysSoCalmly) {
    listing = {};
    const QList<QAction*> items = PortItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "なし");
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_EQ(items[1]->text(), "(ポートが見つかりません)");
    EXPECT_FALSE(items[1]->isEnabled());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->Setup(), FxSetup::Defaults());
}

#ifndef _WIN32  // the ALSA and JACK back ends
TEST_F(MidiMenuTest, TheRealPortListOnAMachineWithoutBackEndsShowsNoPorts) {
    struct stat st {};
    if (::stat("/dev/snd/seq", &st) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer; its ports would show";
    // A JACK server name that no server has; the JACK library may not start one.
    qputenv("JACK_DEFAULT_SERVER", "vantreo_ui_test_no_server");
    form->Midi().SetPortLister(nullptr);
    const QList<QAction*> items = PortItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1]->text(), "(ポートが見つかりません)");
    EXPECT_FALSE(items[1]->isEnabled());
    qunsetenv("JACK_DEFAULT_SERVER");
}
#endif

TEST_F(MidiMenuTest, PortsAreListedAfterNoneAndTheChosenOneIsCheckedAndRemembered) {
    listing = {{{"ALSA", "Midi Through:Port-0 14:0"}, {"JACK", "Rock & Roll:in"}}, {"ALSA", "JACK"}, {}};
    QList<QAction*> items = PortItems();
    QStringList texts;
    for (QAction* a : items) texts << a->text();
    // Our own port for others to connect to, where the system has such ports.
    QStringList want{"なし", "Midi Through:Port-0 14:0 (ALSA)", "Rock && Roll:in (JACK)"};
    if (midi::kHasVirtualPorts) want << "" << "仮想ポート (Vantreo:out)";
    EXPECT_EQ(texts, want);
    items[2]->trigger();
    EXPECT_EQ(form->Midi().Port(), midi::PortChoice::Of({"JACK", "Rock & Roll:in"}));
    EXPECT_TRUE(PortItem(QStringLiteral("Rock && Roll:in (JACK)"))->isChecked());
    EXPECT_FALSE(PortItem(QStringLiteral("なし"))->isChecked());

    // Gone from the list, it stays chosen and says so.
    listing.ports.pop_back();
    QAction* away = PortItem(QStringLiteral("Rock && Roll:in (見つかりません)"));
    ASSERT_NE(away, nullptr);
    EXPECT_TRUE(away->isChecked());
}

// The port list is rebuilt each time it opens; its items stay one group
// (one checked) and no group is left behind by the items cleared away.
TEST_F(MidiMenuTest, OpeningThePortListAgainAndAgainKeepsOneGroupOfItems) {
    listing = {{{"JACK", "A:in"}, {"JACK", "B:in"}}, {"JACK"}, {}};
    QMenu* ports = Menu("MidiPort1");
    const qsizetype inWindow = form->findChildren<QActionGroup*>().size();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // なし, A, B, and where there are virtual ports a separator and ours.
        EXPECT_EQ(PortItems().size(), midi::kHasVirtualPorts ? 5 : 3);
        EXPECT_EQ(ports->findChildren<QActionGroup*>().size(), 1);
        EXPECT_EQ(form->findChildren<QActionGroup*>().size(), inWindow);
    }
    PortItem(QStringLiteral("A:in (JACK)"))->trigger();
    PortItem(QStringLiteral("B:in (JACK)"))->trigger();
    int checked = 0;
    for (QAction* a : PortItems()) checked += a->isChecked() ? 1 : 0;
    EXPECT_EQ(checked, 1) << "the items are exclusive";
    EXPECT_TRUE(PortItem(QStringLiteral("B:in (JACK)"))->isChecked());
}

TEST_F(MidiMenuTest, SendingTheSetupWithNoPortSaysSoInABox) {
    Action("MidiSend1")->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].name, "MidiNoPortBox");
    EXPECT_EQ(boxes[0].title, "Vantreo");
    EXPECT_TRUE(boxes[0].text.startsWith("出力ポートが選ばれていません。")) << boxes[0].text.toStdString();
    EXPECT_EQ(log->opens, 0);
}

TEST_F(MidiMenuTest, CtrlTSendsTheWholeSetupToTheChosenPort) {
    ChooseFakePort();
    form->Midi().SetPauseMs(0);
    Bar("EFCT_2")->setValue(33);  // the toggle is off: nothing goes yet
    ASSERT_TRUE(form->Midi().WaitIdle(2s));
    EXPECT_TRUE(log->Got().empty());
    NameEdit()->setFocus();
    QTest::keyClick(NameEdit(), Qt::Key_T, Qt::ControlModifier);


    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    EXPECT_EQ(log->Got(), midi::WholeSetupMessages(form->Setup()));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->Midi().StatusText(), "");
}

TEST_F(MidiMenuTest, EveryEditSendsOnlyWhatChangedAndADragEndsWithTheEditorsSetup) {
    ChooseFakePort();
    form->Midi().SetPauseMs(10);
    Action("MidiAuto1")->trigger();
    ASSERT_TRUE(form->Midi().SendOnEdit());

    // The port was chosen with the toggle off: the first edit sent brings
    // the module on it into line with the whole setup.
    ClickArrow(Arrows("Amount"), false, 1);  // intensity -1
    ASSERT_TRUE(form->Midi().WaitIdle(2s));
    EXPECT_EQ(log->Got(), midi::WholeSetupMessages(form->Setup()));
    {
        std::lock_guard lk(log->m);
        log->got.clear();
    }
    // In step from then on: an edit sends only its word.
    ClickArrow(Arrows("Amount"), false, 1);  // intensity -2
    ASSERT_TRUE(form->Midi().WaitIdle(2s));
    EXPECT_EQ(log->Got(), midi::WordEditMessages(form->Setup(), Fx1Amount));

    // A drag: a value per event, far faster than the port takes them.
    QScrollBar* bar = Bar("EFCT_2");
    for (int v = 1; v <= 100; ++v) {
        bar->setValue(v);
        if (v == 50) TypeText(NameEdit(), QStringLiteral("X"));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(form->Midi().WaitIdle(10s));
    const auto got = log->Got();
    EXPECT_EQ(midi::ApplyMessages(FxSetup::Defaults(), got), form->Setup());
    EXPECT_LT(got.size(), 4u + 100u * 4u / 2u) << "the drag's values queued up";

    // Switching slots reloads the controls but changes nothing to send.
    const std::size_t before = log->Got().size();
    Radio("EF2")->click();
    Radio("EF1")->click();
    ASSERT_TRUE(form->Midi().WaitIdle(2s));
    EXPECT_EQ(log->Got().size(), before);

    // New sends the whole factory setup.
    Action("New1")->trigger();
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    const auto all = log->Got();
    ASSERT_GE(all.size(), before + 32);
    EXPECT_EQ(std::vector<midi::MidiMessage>(all.end() - 32, all.end()), midi::WholeSetupMessages(FxSetup::Defaults()));
}

TEST_F(MidiMenuTest, AWholeSendShowsItsProgressAndCanBeCancelled) {
    ChooseFakePort();
    Find<QAction>("MidiPause_40")->trigger();
    QAction* cancel = Action("MidiCancel1");
    EXPECT_FALSE(cancel->isEnabled());
    Action("MidiSend1")->trigger();
    EXPECT_TRUE(cancel->isEnabled());
    // The window stays responsive while the send runs: progress comes in.
    QElapsedTimer t;
    t.start();
    while (log->Got().size() < 5 && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->Midi().StatusText().startsWith("送信中 ")) << form->Midi().StatusText().toStdString();
    EXPECT_TRUE(form->Midi().StatusText().endsWith("/32")) << form->Midi().StatusText().toStdString();
    cancel->trigger();
    ASSERT_TRUE(form->Midi().WaitIdle(2s));
    const auto got = log->Got();
    EXPECT_LT(got.size(), 32u);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), midi::WholeSetupMessages(form->Setup()).back()) << "the begun edit is closed with LeadOut";
    EXPECT_EQ(form->Midi().StatusText(), "送信を中止しました");
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MidiMenuTest, APortThatFailsShowsABoxAndTheEditorGoesOn) {
    ChooseFakePort();
    form->Midi().SetPauseMs(0);
    log->failOpen = midi::Failure::OpenFailed;
    Action("MidiSend1")->trigger();
    ASSERT_TRUE(form->Midi().WaitIdle(2s));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].name, "MidiErrorBox");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes[0].text.startsWith("MIDIポート「NS5R:in」を開けませんでした。")) << boxes[0].text.toStdString();
    EXPECT_FALSE(boxes[0].text.contains(QLatin1String(test::RecordingPort::kBackEndWords)))
        << "the back end's own (English) words are not for the box";

    log->failOpen = midi::Failure::None;
    log->vanishAfter = 3;
    Action("MidiSend1")->trigger();
    ASSERT_TRUE(form->Midi().WaitIdle(2s));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[1].text.startsWith("MIDIポート「NS5R:in」が見つからなくなりました。")) << boxes[1].text.toStdString();
    // The editor goes on as before.
    Bar("EFCT_1")->setValue(12);
    EXPECT_EQ(Cfg()[Fx1Efct1], 12);
}

TEST_F(MidiMenuTest, PortToggleAndPauseAreRememberedForTheNextRun) {
    // A port of one of this system's back ends: only those are taken back.
    const char* api = midi::IsPortApi("JACK") ? "JACK" : "WinMM";
    ChooseFakePort(api);
    Action("MidiAuto1")->trigger();
    Find<QAction>("MidiPause_20")->trigger();
    form.reset();

    form = std::make_unique<TForm1>();
    UseDoubles();
    EXPECT_EQ(form->Midi().Port(), midi::PortChoice::Of({api, "NS5R:in"}));
    EXPECT_TRUE(form->Midi().SendOnEdit());
    EXPECT_TRUE(Action("MidiAuto1")->isChecked());
    EXPECT_EQ(form->Midi().PauseMs(), 20);
    EXPECT_TRUE(Find<QAction>("MidiPause_20")->isChecked());
    EXPECT_FALSE(Find<QAction>("MidiPause_83")->isChecked());
    // Remembering opened nothing.
    EXPECT_FALSE(form->Midi().Started());
    // The settings went to this run's folder, not the user's.
    QSettings s(QSettings::defaultFormat(), QSettings::UserScope, QStringLiteral("Vantreo"), QStringLiteral("Vantreo"));
    EXPECT_TRUE(s.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << s.fileName().toStdString();
}

// Measures how long the window's event loop goes without a turn: the
// longest gap between two ticks of a 2 ms timer. The time the thread stood
// ready while the machine ran others (its run-queue delay, from the
// kernel's schedstat) is taken out: that is the load of a shared machine,
// not the window waiting.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        since_.start();
        queuedAt_ = QueuedNs();
        timer_.start();
    }
    // Runs the events for `ms`; the longest gap so far, in milliseconds.
    qint64 RunFor(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Tick();
        return longest_;
    }

private:
    void Tick() {
        const long long queued = QueuedNs();
        const qint64 gap = since_.restart() - (queued - queuedAt_) / 1'000'000;
        queuedAt_ = queued;
        longest_ = std::max(longest_, gap);
    }
    // This thread's time spent waiting for a CPU, in ns (0 where unknown).
    static long long QueuedNs() {
        std::ifstream in("/proc/thread-self/schedstat");
        long long running = 0, queued = 0;
        in >> running >> queued;
        return in ? queued : 0;
    }

    QTimer timer_;
    QElapsedTimer since_;
    long long queuedAt_ = 0;
    qint64 longest_ = 0;
};

// Runs the window's events until `done` holds; false when it did not
// within `ms` (callers assert it: a test must not go on from a state it
// never reached).
[[nodiscard]] bool RunEventsUntil(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Changing the port, or closing the window, while a send hangs in a port:
// the old sender ends on a thread of its own. The window kept waiting for
// it (the stall timeout, seconds) before.
TEST_F(MidiMenuTest, APortChangeOrClosingWhileAPortHangsNeverStallsTheWindow) {
    form->Midi().SetStallTimeout(1500ms);
    ChooseFakePort();
    form->Midi().SetPauseMs(10);
    log->hangAt = 4;
    Action("MidiSend1")->trigger();
    ASSERT_TRUE(RunEventsUntil([&] { return log->hanging.load(); }));

    StallMeter meter;
    form->Midi().ChoosePort(midi::PortChoice{});
    EXPECT_LT(meter.RunFor(300), 50) << "the window waited on the port";
    EXPECT_EQ(form->Midi().StatusText(), "");
    EXPECT_FALSE(Action("MidiCancel1")->isEnabled());

    // The same with the window closing in the middle of a hung send.
    log->hanging = false;
    log->hangAt = static_cast<int>(log->Got().size()) + 2;
    ChooseFakePort();
    Action("MidiSend1")->trigger();
    ASSERT_TRUE(RunEventsUntil([&] { return log->hanging.load(); }));
    QElapsedTimer closing;
    closing.start();
    form.reset();
    EXPECT_LT(closing.elapsed(), 50) << "closing the window waited on the port";
    log->release = true;
    FormFixture::SetUp();
    UseDoubles();
}

// Reports still on their way from a sender that was dropped (another port
// chosen mid-send) do not come back as "送信中 n/32" with 送信を中止 on.
TEST_F(MidiMenuTest, ReportsOfASenderDroppedMidSendAreIgnored) {
    ChooseFakePort();
    form->Midi().SetPauseMs(10);
    Action("MidiSend1")->trigger();
    // The window is busy elsewhere while the send runs: reports queue up.
    for (int i = 0; i < 200 && log->Got().size() < 8; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_GE(log->Got().size(), 8u);
    form->Midi().ChoosePort(midi::PortChoice{});
    QTest::qWait(200);
    EXPECT_EQ(form->Midi().StatusText(), "");
    EXPECT_FALSE(Action("MidiCancel1")->isEnabled());
}

// The status line has only the room right of the menu titles: with it
// shown, in either language and after a switch while it shows, every menu
// stays in the bar (none in the overflow button) and every text the line
// can say fits it whole.
TEST_F(MidiMenuTest, TheStatusLineLeavesEveryMenuInViewInBothLanguages) {
    ChooseFakePort();
    form->Midi().SetPauseMs(10);
    form->Midi().SetStallTimeout(30s);
    log->hangAt = 5;  // the count stands while the languages change
    QMenuBar* bar = form->menuBar();
    auto* status = Find<QLabel>("MidiStatus");
    Action("MidiSend1")->trigger();
    ASSERT_TRUE(RunEventsUntil([&] { return log->hanging && !form->Midi().StatusText().isEmpty(); }, 10000));
    for (const Language language : {Language::Japanese, Language::English, Language::Japanese}) {
        const std::string lang = LanguageCode(language);
        SetLanguage(language);
        QApplication::processEvents();
        ASSERT_TRUE(status->isVisible()) << lang;
        const QRect last = bar->actionGeometry(bar->actions().last());
        EXPECT_FALSE(last.isEmpty()) << lang;
        EXPECT_GT(status->geometry().left(), last.right()) << lang << ": the line covers " << bar->actions().last()->text().toStdString();
        if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"))) {
            EXPECT_FALSE(more->isVisible()) << lang << ": a menu went into the overflow button";
        }
        for (const QString& text : MidiLink::StatusTexts()) {
            EXPECT_GE(status->contentsRect().width(), status->fontMetrics().horizontalAdvance(text))
                << lang << ": \"" << text.toStdString() << "\" is cut";
        }
    }
    SetLanguage(Language::Japanese);
    log->release = true;
}

// Two-digit counts show whole, and the label never moves the menus.
TEST_F(MidiMenuTest, TheProgressShowsWholeAndTheMenusStayPut) {
    ChooseFakePort();
    form->Midi().SetPauseMs(10);
    // The port holds the 20th message until released, so that the count
    // stands at 19 however late the window's events run (under load a
    // single pass of the event loop can take several reports at once).
    form->Midi().SetStallTimeout(30s);
    log->hangAt = 19;
    QMenuBar* bar = form->menuBar();
    auto* status = Find<QLabel>("MidiStatus");
    const QRect file = bar->actionGeometry(bar->actions()[0]);
    const QRect midi = bar->actionGeometry(bar->actions()[1]);
    Action("MidiSend1")->trigger();
    ASSERT_TRUE(RunEventsUntil([&] { return form->Midi().StatusText().startsWith(QStringLiteral("送信中 1/")); }))
        << form->Midi().StatusText().toStdString();
    const QRect label = status->geometry();
    EXPECT_EQ(bar->actionGeometry(bar->actions()[0]), file);
    EXPECT_EQ(bar->actionGeometry(bar->actions()[1]), midi);
    ASSERT_TRUE(RunEventsUntil([&] { return log->hanging && form->Midi().StatusText().startsWith(QStringLiteral("送信中 19/")); }, 10000))
        << form->Midi().StatusText().toStdString();
    const QString text = form->Midi().StatusText();
    EXPECT_EQ(text, "送信中 19/32");
    const QMargins m = status->contentsMargins();
    EXPECT_GE(status->contentsRect().width(), status->fontMetrics().horizontalAdvance(text))
        << "the label cuts its text (margins " << m.left() << "+" << m.right() << ")";
    EXPECT_EQ(bar->actionGeometry(bar->actions()[0]), file);
    EXPECT_EQ(bar->actionGeometry(bar->actions()[1]), midi);
    EXPECT_EQ(status->geometry(), label);
    Action("MidiCancel1")->trigger();
    log->release = true;
}

// Another port chosen: the module on it is brought into line with the
// window. With send-on-edit on the whole setup goes at once; a whole send
// under way stops on the old port with its frame closed and goes to the
// new one whole; with send-on-edit off the next send is whole.
TEST_F(MidiMenuTest, AnotherPortChosenGetsTheWholeSetup) {
    auto logB = std::make_shared<test::RecordingPort>();
    form->Midi().SetOpener([this, logB](const midi::PortChoice& c) {
        return OpenerOf(c.port.name == "B:in" ? logB : log)(c);
    });
    const midi::PortChoice a = midi::PortChoice::Of({"JACK", "A:in"});
    const midi::PortChoice b = midi::PortChoice::Of({"JACK", "B:in"});
    const auto whole = [&] { return midi::WholeSetupMessages(form->Setup()); };
    form->Midi().SetPauseMs(0);

    // Send-on-edit on, A in step: choosing B sends B the whole setup.
    form->Midi().ChoosePort(a);
    form->Midi().SetSendOnEdit(true);
    form->Midi().SendSetupClick();
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    form->Midi().ChoosePort(b);
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    EXPECT_EQ(logB->Got(), whole()) << "B was not brought into line at once";

    // A whole send under way to A, B chosen in the middle of it.
    form->Midi().SetSendOnEdit(false);
    form->Midi().ChoosePort(a);
    const std::size_t aBefore = log->Got().size();
    const std::size_t bBefore = logB->Got().size();
    form->Midi().SetPauseMs(10);
    Action("MidiSend1")->trigger();
    ASSERT_TRUE(RunEventsUntil([&] { return log->Got().size() >= aBefore + 5; }));
    form->Midi().ChoosePort(b);
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    // The old sender ends on a thread of its own, closing A's frame.
    ASSERT_TRUE(RunEventsUntil([&] { return !log->Got().empty() && log->Got().back() == whole().back(); }, 5000))
        << "A's frame was never closed";
    const auto gotA = log->Got();
    EXPECT_LT(gotA.size(), aBefore + 32) << "the rest still went to A";
    EXPECT_EQ(gotA.back(), whole().back()) << "A's frame was not closed";
    const auto gotB = logB->Got();
    EXPECT_EQ(std::vector<midi::MidiMessage>(gotB.begin() + static_cast<std::ptrdiff_t>(bBefore), gotB.end()), whole())
        << "B did not get the whole setup";

    // Send-on-edit off, nothing under way: B gets nothing now, and the next
    // edit sent (send-on-edit turned on) carries the whole setup.
    form->Midi().ChoosePort(a);
    form->Midi().ChoosePort(b);
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    const std::size_t bQuiet = logB->Got().size();
    EXPECT_EQ(bQuiet, gotB.size());
    form->Midi().SetSendOnEdit(true);
    form->Midi().WordEdited(3);
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    const auto last = logB->Got();
    EXPECT_EQ(std::vector<midi::MidiMessage>(last.begin() + static_cast<std::ptrdiff_t>(bQuiet), last.end()), whole());
}

// A file named on the command line is opened without sending it, whatever
// "send on every edit" says: nothing MIDI happens at start-up. Opened by
// the user later, the same file is sent.
TEST_F(MidiMenuTest, AFileOpenedAtStartUpIsNotSent) {
    ChooseFakePort();
    Action("MidiAuto1")->trigger();
    ASSERT_TRUE(form->Midi().SendOnEdit());
    QTemporaryDir dir;
    FxSetup s = FxSetup::Defaults();
    s.cfg[Fx1Efct1] = 21;
    const QString path = dir.filePath(QStringLiteral("song.syx"));
    Export_Syx(path.toStdString(), ParaRec(s));

    ASSERT_TRUE(form->OpenFile(path, TForm1::OpenedBy::StartUp));
    ASSERT_TRUE(form->Midi().WaitIdle(2s));
    EXPECT_FALSE(form->Midi().Started());
    EXPECT_EQ(log->opens, 0);
    EXPECT_EQ(form->Setup().cfg[Fx1Efct1], 21);

    form->Midi().SetPauseMs(0);
    ASSERT_TRUE(form->OpenFile(path));
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    EXPECT_EQ(log->Got(), midi::WholeSetupMessages(form->Setup()));
}

// A setup taken from the library window goes to the module as an opened
// file does when every edit is sent: the whole setup.
TEST_F(MidiMenuTest, ASetupLoadedFromTheLibraryIsSentWhenEveryEditIsSent) {
    ChooseFakePort();
    Action("MidiAuto1")->trigger();
    ASSERT_TRUE(form->Midi().SendOnEdit());
    form->Midi().SetPauseMs(0);
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    QTemporaryDir dir;
    FxSetup s = FxSetup::Defaults();
    s.cfg[Fx1Efct1] = 33;
    s.name = "Sent";
    SaveToLibrary(CoreFileName(dir.path()), s);
    RememberedSettings().setValue(QStringLiteral("library/folder"), dir.path());
    Action("Library1")->trigger();
    LibraryWindow* w = form->Library();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(RunEventsUntil([&] { return !w->Listing(); }));
    auto* list = w->findChild<QTableView*>(QStringLiteral("LibraryList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->model()->rowCount(), 1);
    list->selectRow(0);
    const std::size_t before = log->Got().size();
    w->LoadSelected();
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    EXPECT_EQ(form->Setup(), s);
    const auto got = log->Got();
    EXPECT_EQ(std::vector<midi::MidiMessage>(got.begin() + static_cast<std::ptrdiff_t>(before), got.end()),
              midi::WholeSetupMessages(s));
    RememberedSettings().remove(QStringLiteral("library/folder"));
}

// After a send failed the module may hold anything: the next edit sends
// the whole setup, so that it ends up with the window's.
TEST_F(MidiMenuTest, AfterAFailedSendTheNextEditSendsTheWholeSetup) {
    ChooseFakePort();
    Action("MidiAuto1")->trigger();
    form->Midi().SetPauseMs(0);
    log->vanishAfter = 3;
    Action("MidiSend1")->trigger();
    ASSERT_TRUE(form->Midi().WaitIdle(2s));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("次の送信では設定全体を送ります")) << boxes[0].text.toStdString();

    {
        std::lock_guard lk(log->m);
        log->vanishAfter = -1;
        log->got.clear();
    }
    Bar("EFCT_1")->setValue(12);
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    EXPECT_EQ(log->Got(), midi::WholeSetupMessages(form->Setup()));
    // And after that, edits alone again.
    {
        std::lock_guard lk(log->m);
        log->got.clear();
    }
    Bar("EFCT_1")->setValue(13);
    ASSERT_TRUE(form->Midi().WaitIdle(5s));
    EXPECT_EQ(log->Got(), midi::WordEditMessages(form->Setup(), Fx1Efct1));
}

}  // namespace
}  // namespace vantreo::uitest
