// The window against a real back end: the port list read from a private
// JACK server, a port chosen from it, and edits arriving at a
// capture port. The window runs offscreen, its settings in a scratch folder.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "JackServer.h"
#include "midi/MidiSender.h"
#include "midi/Sequence.h"
#include "ui/Application.h"
#include "ui/Mainform.h"
#include "ui/MidiLink.h"
#include "ui/ProgramEnd.h"
#include "TestBytes.h"

namespace vantreo {
namespace {

using namespace std::chrono_literals;
using test::JackCapture;
using test::JackServer;

// What the port got after the last note-on, in hex: for the test chord,
// its three note-offs and All Notes Off.
std::vector<std::string> EndsAfterTheLastNoteOn(const JackCapture& capture) {
    std::vector<midi::MidiMessage> got;
    for (const auto& r : capture.Messages()) got.push_back(r.bytes);
    std::size_t lastOn = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (midi::StartsNote(got[i])) lastOn = i;
    std::vector<std::string> ends;
    for (std::size_t i = lastOn + 1; i < got.size(); ++i) ends.push_back(test::ToHex(got[i]));
    return ends;
}
const std::vector<std::string> kChordEnds{"80 3C 40", "80 40 40", "80 43 40", "B0 7B 00"};

// The window's sender closes its port on a thread of its own. Declared
// after the server and the capture and before the window (and before a
// ThawAtEnd), this waits for that close when the test ends, so that the
// port is closed before the server goes: a JACK client left closing while
// its server is killed brings down the next test's start in the same
// program (libjack's threads are per process).
struct PortsClosedFirst {
    ~PortsClosedFirst() { EXPECT_TRUE(midi::WaitBackgroundThreads(5s)) << "the sender did not close its port"; }
};

TEST(WindowOverJack, APortChosenFromTheRealListGetsEveryEdit) {
    JackServer server;
    VANTREO_NEEDS_JACK_SERVER(server);
    JackCapture capture;
    ASSERT_TRUE(capture.Open());
    {
        TForm1 form;
        // A send that fails shows a box; here it fails the test with the
        // box's words (the real box would wait for a click).
        std::vector<std::string> boxes;
        form.SetBoxRunner([&](QMessageBox& b) { boxes.push_back(b.text().toStdString()); });
        auto saidBoxes = [&] {
            std::string all;
            for (const std::string& b : boxes) all += "\nbox: " + b;
            return all;
        };
        form.show();
        auto* ports = form.findChild<QMenu*>(QStringLiteral("MidiPort1"));
        ASSERT_NE(ports, nullptr);
        emit ports->aboutToShow();
        ASSERT_TRUE(form.Midi().WaitIdle(5s)) << "the port list never came";
        QAction* item = nullptr;
        for (QAction* a : ports->actions()) {
            if (a->text() == QString::fromStdString(capture.PortName()) + " (JACK)") item = a;
        }
        ASSERT_NE(item, nullptr) << "the capture port is not in the list";
        item->trigger();
        form.Midi().SetPauseMs(0);
        form.Midi().SetSendOnEdit(true);

        auto* bar = form.findChild<QScrollBar*>(QStringLiteral("EFCT_1"));
        for (int v = 1; v <= 30; ++v) {
            bar->setValue(v);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(form.Midi().WaitIdle(5s)) << "the edits were still being sent" << saidBoxes();
        ASSERT_TRUE(boxes.empty()) << "a send failed" << saidBoxes();
        std::this_thread::sleep_for(100ms);  // the last period reaches the capture
        std::vector<midi::MidiMessage> got;
        for (const auto& r : capture.Messages()) got.push_back(r.bytes);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(midi::ApplyMessages(FxSetup::Defaults(), got), form.Setup());
        EXPECT_EQ(got.size() % 4, 0u);
    }
    // The window's sender ends on a thread of its own; its port is closed
    // before the capture and the server go, as when the user closes the
    // window with the server running.
    EXPECT_TRUE(midi::WaitBackgroundThreads(5s)) << "the sender did not close its port";
}

// The server stops (SIGSTOP) in the middle of a whole send: the window
// shows its box at once and stays usable; once the server runs again, the
// next edit brings the module to the window's setup with a whole send.
TEST(WindowOverJack, AServerFrozenMidSendShowsTheBoxAndTheNextEditResendsTheWhole) {
    JackServer server;
    VANTREO_NEEDS_JACK_SERVER(server);
    JackCapture capture;
    ASSERT_TRUE(capture.Open());
    const PortsClosedFirst closed;
    const test::ThawAtEnd thaw(server);
    std::vector<QString> boxes;  // outlives the form, whose runner fills it
    TForm1 form;
    form.SetBoxRunner([&](QMessageBox& b) { boxes.push_back(b.text()); });
    form.show();
    form.Midi().ChoosePort(midi::PortChoice::Of({"JACK", capture.PortName()}));
    form.Midi().SetPauseMs(40);
    form.Midi().SetSendOnEdit(true);
    form.Midi().SendSetupClick();
    auto runUntil = [](const std::function<bool()>& done, std::chrono::milliseconds within) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (!done() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };
    ASSERT_TRUE(runUntil([&] { return capture.Count() >= 5; }, 5s));
    server.Freeze();
    ASSERT_TRUE(runUntil([&] { return !boxes.empty(); }, 3s)) << "no box for the frozen server";
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("MIDIポート「") + QString::fromStdString(capture.PortName()) +
                                    QStringLiteral("」が応答しません。")))
        << boxes[0].toStdString();
    EXPECT_LT(capture.Count(), 32u);
    server.Thaw();
    // Running again: first the LeadOut that closes the frame the freeze
    // cut short (no half frame is left), then nothing more of that send.
    const midi::MidiMessage leadOut = midi::WholeSetupMessages(form.Setup()).back();
    ASSERT_TRUE(runUntil(
        [&] {
            const auto got = capture.Messages();
            return !got.empty() && got.back().bytes == leadOut;
        },
        3s))
        << "the frame cut short was not closed";

    // An edit sends the whole setup, which arrives complete.
    const std::size_t before = capture.Count();
    auto* bar = form.findChild<QScrollBar*>(QStringLiteral("EFCT_1"));
    form.Midi().SetPauseMs(0);
    bar->setValue(17);
    ASSERT_TRUE(form.Midi().WaitIdle(10s));
    ASSERT_TRUE(capture.WaitFor(before + 32, 3s)) << "got " << capture.Count() - before << " after the thaw";
    std::vector<midi::MidiMessage> got;
    for (const auto& r : capture.Messages()) got.push_back(r.bytes);
    EXPECT_EQ(std::vector<midi::MidiMessage>(got.begin() + static_cast<std::ptrdiff_t>(before), got.end()),
              midi::WholeSetupMessages(form.Setup()));
    EXPECT_EQ(midi::ApplyMessages(FxSetup::Defaults(), got), form.Setup());
    EXPECT_EQ(boxes.size(), 1u);
}

// The server stops while the test chord sounds; the failure's box says the
// ends wait for the port. Closing the window then does not wait on the
// stopped server: the window and its link go at once, and the chord's
// note-offs and All Notes Off still reach the port once the server runs
// again (within the 4 s the program's end waits for them).
TEST(WindowOverJack, AStoppedServerOwingTheNotesEndsDoesNotHoldUpTheClose) {
    JackServer server;
    VANTREO_NEEDS_JACK_SERVER(server);
    JackCapture capture;
    ASSERT_TRUE(capture.Open());
    auto runUntil = [](const std::function<bool()>& done, std::chrono::milliseconds within) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (!done() && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };
    const test::ThawAtEnd thaw(server);
    std::chrono::steady_clock::time_point frozenAt;
    std::chrono::steady_clock::duration closing{};
    std::vector<QString> boxes;  // outlives the form, whose runner fills it
    {
        auto form = std::make_unique<TForm1>();
        form->SetBoxRunner([&](QMessageBox& b) { boxes.push_back(b.text()); });
        form->show();
        form->Midi().SetSendOnEdit(false);
        form->Midi().ChoosePort(midi::PortChoice::Of({"JACK", capture.PortName()}));
        form->Midi().SetTestNotes(true);
        ASSERT_TRUE(runUntil([&] { return capture.Count() >= 3; }, 5s)) << "the chord never came";
        server.Freeze();
        frozenAt = std::chrono::steady_clock::now();
        ASSERT_TRUE(runUntil([&] { return !boxes.empty(); }, 5s)) << "no box for the stopped server";

        const auto start = std::chrono::steady_clock::now();
        form->close();
        QCoreApplication::processEvents();
        form.reset();
        closing = std::chrono::steady_clock::now() - start;
    }
    // Well under the 1 s a message has to be delivered, let alone the 4 s
    // the ends are waited for.
    EXPECT_LT(closing, 500ms) << "the close waited on the stopped server";

    std::this_thread::sleep_until(frozenAt + 2500ms);  // stopped a while, as in a debugger
    server.Thaw();
    EXPECT_TRUE(midi::WaitBackgroundThreads(6s)) << "the sender did not close its port";
    ASSERT_TRUE(capture.WaitFor(3 + 4, 2s)) << "got " << capture.Count();
    EXPECT_EQ(EndsAfterTheLastNoteOn(capture), kChordEnds) << "after the last note-on";
}

struct SignalRow {
    const char* name;
    int signal;
};
void PrintTo(const SignalRow& row, std::ostream* os) { *os << row.name; }

class WindowSignal : public ::testing::TestWithParam<SignalRow> {};

// A signal while the test chord sounds, with a box open: the window ends as
// its close does (the box answered, the window closed, the sender ended on
// its thread), the chord gets its note-offs and All Notes Off after its
// note-ons, and the run's status is 128 + the signal. The run is the one
// the program's main() makes (RunUntilEnd), with the signal sent to this
// process for real.
TEST_P(WindowSignal, WhileTheTestNotesSoundEndsThemAndTheRunWithTheSignalsStatus) {
    const SignalRow& row = GetParam();
    JackServer server;
    if (!server.Running()) GTEST_SKIP() << "no private JACK server: " << server.Problem();
    JackCapture capture;
    ASSERT_TRUE(capture.Open());
    auto noteOns = [&] {
        std::size_t n = 0;
        for (const auto& r : capture.Messages()) n += midi::StartsNote(r.bytes) ? 1 : 0;
        return n;
    };
    int status = -1;
    {
        TForm1 form;
        std::vector<std::string> boxes;  // the window's own: none expected
        form.SetBoxRunner([&](QMessageBox& b) { boxes.push_back(b.text().toStdString()); });
        bool boxWasOpen = false;
        form.show();
        // Send-on-edit is remembered between runs; on, choosing the port
        // would send it the whole setup first, which is not what this test
        // is about.
        form.Midi().SetSendOnEdit(false);
        form.Midi().ChoosePort(midi::PortChoice::Of({"JACK", capture.PortName()}));
        form.Midi().SetTestNotes(true);
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (noteOns() < 3 && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_GE(noteOns(), 3u) << "the chord never came";

        // Once the loop runs, a box opens and waits for a click, as the
        // window's boxes do; the signal comes while it waits.
        QTimer::singleShot(0, &form, [&] {
            QTimer::singleShot(50, [sig = row.signal] { ::kill(::getpid(), sig); });
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Vantreo"), QStringLiteral("open"),
                            QMessageBox::Ok | QMessageBox::Cancel, &form);
            boxWasOpen = true;
            box.exec();
        });
        status = RunUntilEnd(form);
        EXPECT_TRUE(boxWasOpen);
        EXPECT_FALSE(form.isVisible()) << "the window was not closed";
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    }
    EXPECT_EQ(status, 128 + row.signal);
    EXPECT_TRUE(midi::WaitBackgroundThreads(5s)) << "the sender did not close its port";
    ASSERT_TRUE(capture.WaitFor(3 + 4, 2s)) << "got " << capture.Count();
    EXPECT_EQ(EndsAfterTheLastNoteOn(capture), kChordEnds) << "after the last note-on";
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignal,
                         ::testing::Values(SignalRow{"SIGINT", SIGINT}, SignalRow{"SIGTERM", SIGTERM},
                                           SignalRow{"SIGHUP", SIGHUP}),
                         [](const auto& row) { return std::string(row.param.name); });

// Playing and editing at once: a player's song comes into the window's
// input and goes on to the capture port (thru), the window follows it, and
// an edit made meanwhile goes out whole between the song's messages.
TEST(WindowOverJack, ASongPassesThroughWithAnEditBetweenWholeMessagesAndTheWindowFollowsIt) {
    JackServer server;
    VANTREO_NEEDS_JACK_SERVER(server);
    JackCapture capture;
    ASSERT_TRUE(capture.Open());
    test::JackPlayer player;
    ASSERT_TRUE(player.Open());
    PortsClosedFirst closedFirst;
    constexpr auto kPause = 40ms;
    FxSetup song = FxSetup::Defaults();
    song.cfg[Fx1Type] = 12;
    song.cfg[Fx1Efct1] = 70;
    song.name = "Tune";
    std::vector<midi::MidiMessage> events = {test::Hex("C0 05"), test::Hex("90 3C 64"),
                                             test::Hex("F0 43 10 4C 00"), test::Hex("00 7E 00 F7")};
    std::vector<midi::MidiMessage> music = {test::Hex("C0 05"), test::Hex("90 3C 64")};
    std::vector<midi::MidiMessage> exclusive = {test::Hex("F0 43 10 4C 00 00 7E 00 F7")};
    for (const auto& m : midi::WholeSetupMessages(song)) {
        events.push_back(m);
        exclusive.push_back(m);
    }
    events.push_back(test::Hex("80 3C 00"));
    music.push_back(test::Hex("80 3C 00"));
    {
        TForm1 form;
        std::vector<std::string> boxes;
        form.SetBoxRunner([&](QMessageBox& b) { boxes.push_back(b.text().toStdString()); });
        form.show();
        MidiLink& midi = form.Midi();
        midi.ChoosePort(midi::PortChoice::Of({"JACK", capture.PortName()}));
        midi.SetPauseMs(static_cast<int>(kPause.count()));
        // The module in line with the window first.
        midi.SendSetupClick();
        ASSERT_TRUE(midi.WaitIdle(10s));
        ASSERT_TRUE(capture.WaitFor(32, 5s));
        midi.SetSendOnEdit(true);
        midi.SetThru(true);
        midi.SetFollow(true);
        midi.ChooseInputPort(midi::PortChoice::Of({"JACK", player.PortName()}));
        ASSERT_TRUE(midi.WaitIdle(10s));
        ASSERT_TRUE(midi.Listening());

        ASSERT_TRUE(player.Play(events));
        // An edit while the song's setup comes in.
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (capture.Count() < 32 + 8 && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        form.findChild<QScrollBar*>(QStringLiteral("EFCT_2"))->setValue(33);
        const FxSetup edited = form.Setup();
        const std::vector<midi::MidiMessage> edit = midi::WordEditMessages(edited, Fx1Efct2);
        ASSERT_TRUE(player.WaitPlayed(10s));
        const std::size_t total = 32 + music.size() + exclusive.size() + edit.size();
        const auto end = std::chrono::steady_clock::now() + 15s;
        while (capture.Count() < total && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_TRUE(midi.WaitIdle(10s));
        const auto got = capture.Messages();
        ASSERT_EQ(got.size(), total);

        std::vector<midi::MidiMessage> gotMusic;
        std::vector<midi::MidiMessage> gotExclusive;
        std::vector<double> exclusiveAt;
        double clock = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            clock += got[i].delta;
            if (i < 32) continue;  // the first send
            if (got[i].bytes.front() == 0xF0) {
                gotExclusive.push_back(got[i].bytes);
                exclusiveAt.push_back(clock);
            } else {
                gotMusic.push_back(got[i].bytes);
            }
        }
        EXPECT_EQ(gotMusic, music);
        // The edit whole, LeadIn2 to LeadOut, between the song's messages.
        const auto a = std::find(gotExclusive.begin(), gotExclusive.end(), edit[1]);
        ASSERT_NE(a, gotExclusive.end());
        ASSERT_GT(a - gotExclusive.begin(), 0);
        ASSERT_LE(a + 3, gotExclusive.end());
        EXPECT_EQ(std::vector<midi::MidiMessage>(a - 1, a + 3), edit);
        std::vector<midi::MidiMessage> songPart(gotExclusive.begin(), a - 1);
        songPart.insert(songPart.end(), a + 3, gotExclusive.end());
        EXPECT_EQ(songPart, exclusive);
        const double least = std::chrono::duration<double>(kPause - JackServer::Period() - 3ms).count();
        for (std::size_t i = 1; i < exclusiveAt.size(); ++i)
            EXPECT_GE(exclusiveAt[i] - exclusiveAt[i - 1], least) << "message " << i;
        // The window shows the song's setup: the burst's words over the
        // edit (the song's setup carries every word).
        EXPECT_EQ(form.Setup(), song);
        EXPECT_TRUE(boxes.empty());
        midi.ChooseInputPort({});
        ASSERT_TRUE(midi.WaitIdle(5s));
    }
}

}  // namespace
}  // namespace vantreo
