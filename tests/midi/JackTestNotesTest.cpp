// Test notes through the JACK back end into a private JACK server: the notes and the
// setup's messages arrive interleaved, each message whole, the pause after
// every system-exclusive message kept (within a period), and every note
// ended; the same from vantreo-export --test-notes, also when the tool is
// interrupted by a signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "JackFixture.h"
#include "JackServer.h"
#include "TestBytes.h"
#include "midi/MidiSender.h"
#include "midi/Ports.h"
#include "midi/TestNotes.h"

namespace vantreo::midi {
namespace {

using namespace std::chrono_literals;
using test::JackServer;

bool IsSysEx(const MidiMessage& m) { return !m.empty() && m.front() == 0xF0; }
bool IsAllNotesOff(const MidiMessage& m) { return m.size() == 3 && (m[0] & 0xF0) == 0xB0 && m[1] == 123; }

// Notes left sounding: started, and neither ended nor silenced by All Notes
// Off on their channel.
std::size_t LeftSounding(const std::vector<MidiMessage>& got) {
    std::vector<int> sounding;
    for (const MidiMessage& m : got) {
        if (StartsNote(m)) {
            sounding.push_back((m[0] & 0x0F) * 128 + m[1]);
        } else if (EndsNote(m)) {
            auto it = std::find(sounding.begin(), sounding.end(), (m[0] & 0x0F) * 128 + m[1]);
            if (it != sounding.end()) sounding.erase(it);
        } else if (IsAllNotesOff(m)) {
            std::erase_if(sounding, [&](int n) { return n / 128 == (m[0] & 0x0F); });
        }
    }
    return sounding.size();
}

using JackTestNotes = JackCaptureTest;

TEST_F(JackTestNotes, NotesAndTheSetupArriveInterleavedAndEveryNoteEnds) {
    constexpr auto kPause = 40ms;
    const FxSetup s = FxSetup::Defaults();
    {
        SenderTiming t;
        t.pause = kPause;
        MidiSender sender(PortOutputFactory(CapturePort(),
                                            JackServer::UniqueName("vtnotes")),
                          [](const SendEvent&) {}, t);
        // An arpeggio every half second against 32 messages 40 ms apart.
        sender.PlayTestNotes({3, TestPhrase::Arpeggio, 100, 500});
        ASSERT_TRUE(capture->WaitFor(1, 5s)) << "no note arrived";
        sender.Post(WholeSetupUnit(s));
        ASSERT_TRUE(sender.WaitIdle(10s));
        sender.StopTestNotes();
        ASSERT_TRUE(sender.WaitIdle(5s));
    }  // the port closes after its last message has had time to leave
    const auto all = capture->Messages();
    std::vector<MidiMessage> got = Received();

    std::vector<MidiMessage> sysex;
    std::copy_if(got.begin(), got.end(), std::back_inserter(sysex), IsSysEx);
    EXPECT_EQ(sysex, WholeSetupMessages(s)) << "the setup arrived whole and in order";
    const auto first = std::find_if(got.begin(), got.end(), IsSysEx);
    const auto last = std::find_if(got.rbegin(), got.rend(), IsSysEx).base();
    ASSERT_TRUE(first != got.end());
    EXPECT_GT(std::count_if(first, last, [](const MidiMessage& m) { return !IsSysEx(m); }), 0)
        << "no note came between the setup's messages";
    for (const MidiMessage& m : got) {
        if (!IsSysEx(m)) {
            EXPECT_EQ(m.size(), 3u) << test::ToHex(m);
        }
    }
    // The notes did not shorten the setup's pauses. JACK stamps a message
    // with its period, and a busy machine can deliver two periods' messages
    // in one, so single gaps prove little here (the port double checks each
    // one); over the whole setup the pauses add up.
    const double period = std::chrono::duration<double>(JackServer::Period()).count();
    const double pause = std::chrono::duration<double>(kPause).count();
    double span = 0;
    bool inSetup = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (inSetup) span += all[i].delta;
        if (IsSysEx(all[i].bytes)) {
            if (!inSetup) span = 0;
            inSetup = true;
            if (all[i].bytes == sysex.back()) break;
        }
    }
    EXPECT_GE(span, 31 * pause - period) << "from the setup's first message to its last";
    EXPECT_EQ(LeftSounding(got), 0u);
    EXPECT_TRUE(IsAllNotesOff(got.back())) << test::ToHex(got.back());
}

std::string ExportExe() {
    const char* exe = std::getenv("VANTREO_EXPORT_EXE");
    return exe && *exe ? exe : test::ProgramPath(VANTREO_EXPORT_EXE);
}

TEST_F(JackTestNotes, TheExportToolPlaysTheNotesForTheirTimeAfterTheSetup) {
    const std::string part = capture->PortName().substr(0, capture->PortName().find(':'));
    const std::string cmd = ExportExe() + " --name Notes --send " + part + " --pause 0 --test-notes 1 2>&1";
    const auto start = std::chrono::steady_clock::now();
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int st = ::pclose(p);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(st)) << out;
    EXPECT_EQ(WEXITSTATUS(st), 0) << out;
    EXPECT_GE(took, 1s);

    ASSERT_TRUE(capture->WaitFor(32 + 3 + 4, 2s)) << "got " << capture->Count();
    const auto got = Received();
    FxSetup s = FxSetup::Defaults();
    s.name = "Notes";
    const auto setup = WholeSetupMessages(s);
    ASSERT_GE(got.size(), setup.size());
    EXPECT_EQ(std::vector<MidiMessage>(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(setup.size())), setup)
        << "the setup first";
    const std::vector<MidiMessage> notes(got.begin() + static_cast<std::ptrdiff_t>(setup.size()), got.end());
    std::vector<std::string> firstChord;
    for (std::size_t i = 0; i < 3 && i < notes.size(); ++i) firstChord.push_back(test::ToHex(notes[i]));
    EXPECT_EQ(firstChord, (std::vector<std::string>{"90 3C 64", "90 40 64", "90 43 64"})) << "the default chord";
    EXPECT_EQ(LeftSounding(got), 0u);
    EXPECT_TRUE(IsAllNotesOff(got.back()));
}

// The server stops (SIGSTOP) while the chord sounds, for 3.5 s, then runs
// again. The note that fell due meanwhile fails, reported once, saying the
// ends wait; the port gets the chord's note-offs and All Notes Off as soon
// as the server runs again.
TEST_F(JackTestNotes, AFreezeDuringTheChordEndsItOnceTheServerRunsAgain) {
    std::mutex m;
    std::vector<SendEvent> failures;
    SenderTiming t;
    t.pause = 0ms;
    auto sender = std::make_unique<MidiSender>(
        PortOutputFactory(CapturePort(), JackServer::UniqueName("vtfreeze")),
        [&](const SendEvent& e) {
            std::lock_guard lk(m);
            if (e.kind == SendEvent::Failed) failures.push_back(e);
        },
        t);
    sender->PlayTestNotes({1, TestPhrase::Chord, 100, 2000});
    ASSERT_TRUE(capture->WaitFor(3, 5s)) << "the chord never came";
    server->Freeze();
    const auto frozenAt = std::chrono::steady_clock::now();
    const auto failed = [&] {
        std::lock_guard lk(m);
        return !failures.empty();
    };
    while (!failed() && std::chrono::steady_clock::now() < frozenAt + 3s) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(failed()) << "no failure while frozen";
    EXPECT_LT(std::chrono::steady_clock::now() - frozenAt, 3s);
    std::this_thread::sleep_until(frozenAt + 3500ms);
    server->Thaw();
    // The note-offs come first and All Notes Off after them: wait for both,
    // not only until nothing sounds.
    const auto ended = [&] {
        const auto got = Received();
        return LeftSounding(got) == 0 && std::any_of(got.begin(), got.end(), IsAllNotesOff);
    };
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!ended() && std::chrono::steady_clock::now() < deadline) capture->WaitFor(capture->Count() + 1, 100ms);
    const auto got = Received();
    EXPECT_EQ(LeftSounding(got), 0u) << "the chord was left sounding";
    EXPECT_EQ(std::count_if(got.begin(), got.end(), EndsNote), 3) << "the chord's own note-offs";
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), IsAllNotesOff)) << "no All Notes Off";
    sender.reset();
    std::lock_guard lk(m);
    ASSERT_EQ(failures.size(), 1u) << "one failure, one report";
    EXPECT_EQ(failures[0].failure, Failure::NotResponding);
    EXPECT_EQ(failures[0].ends, NoteEnds::Waiting);
}

// The same through vantreo-export --test-notes: the tool fails with its
// line and status 1, and the notes it sounded are ended once the server
// runs again.
TEST_F(JackTestNotes, TheExportToolFrozenDuringTheChordLeavesNoNoteOn) {
    const std::string part = capture->PortName().substr(0, capture->PortName().find(':'));
    const std::string cmd = ExportExe() + " --send " + part + " --pause 0 --test-notes 10 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(capture->WaitFor(32 + 3, 10s)) << "got " << capture->Count();
    server->Freeze();
    const auto frozenAt = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(frozenAt + 3500ms);
    server->Thaw();
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int st = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (LeftSounding(Received()) != 0 && std::chrono::steady_clock::now() < deadline)
        capture->WaitFor(capture->Count() + 1, 100ms);
    EXPECT_EQ(LeftSounding(Received()), 0u) << "the tool left notes sounding";
}

// Frames are whole or closed: every LeadIn2 that arrives is followed by a
// LeadOut before the next LeadIn2 and before the end.
bool FramesClosed(const std::vector<MidiMessage>& got, std::string& why) {
    const MidiMessage leadIn = WholeSetupMessages(FxSetup::Defaults()).front();
    const MidiMessage leadOut = WholeSetupMessages(FxSetup::Defaults()).back();
    bool open = false;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] == leadIn) {
            if (open) why = "LeadIn2 at " + std::to_string(i) + " inside a frame";
            if (open) return false;
            open = true;
        } else if (got[i] == leadOut) {
            open = false;
        }
    }
    if (open) why = "the last frame has no LeadOut";
    return !open;
}

// An edit sent while the server is stopped fails; once the server runs
// again no lone LeadIn2 arrives: what the module gets is whole frames or
// frames closed by their LeadOut. With the port closed before the edit
// (opening it waits on the stopped server) and with it open.
TEST_F(JackTestNotes, AnEditFailedOnAFrozenServerLeavesNoHalfFrame) {
    struct Row {
        const char* name;
        std::chrono::milliseconds linger;
    };
    for (const Row& row : {Row{"port closed", 0ms}, Row{"port open", 60'000ms}}) {
        SCOPED_TRACE(row.name);
        const std::size_t start = capture->Count();
        std::mutex m;
        int failures = 0;
        SenderTiming t;
        t.pause = 40ms;
        t.linger = row.linger;
        auto sender = std::make_unique<MidiSender>(
            PortOutputFactory(CapturePort(), JackServer::UniqueName("vtframe")),
            [&](const SendEvent& e) {
                std::lock_guard lk(m);
                if (e.kind == SendEvent::Failed) ++failures;
            },
            t);
        FxSetup s = FxSetup::Defaults();
        s.cfg[Fx2Amount] = 9;
        sender->Post(WordEditUnit(s, Fx2Amount));
        ASSERT_TRUE(sender->WaitIdle(5s));
        ASSERT_TRUE(capture->WaitFor(start + 4, 2s));
        std::this_thread::sleep_for(row.linger < 1s ? 300ms : 0ms);  // closed after its close delay
        server->Freeze();
        const auto frozenAt = std::chrono::steady_clock::now();
        s.cfg[Fx2Amount] = 10;
        sender->Post(WordEditUnit(s, Fx2Amount));
        const auto failed = [&] {
            std::lock_guard lk(m);
            return failures > 0;
        };
        while (!failed() && std::chrono::steady_clock::now() < frozenAt + 3400ms) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(failed()) << "no failure while frozen";
        std::this_thread::sleep_until(frozenAt + 3500ms);
        server->Thaw();
        // Anything late would come within a few periods of the thaw.
        while (capture->WaitFor(capture->Count() + 1, 1500ms)) {
        }
        sender.reset();
        const auto all = Received();
        const std::vector<MidiMessage> got(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
        std::string why;
        EXPECT_TRUE(FramesClosed(got, why)) << why;
        std::lock_guard lk(m);
        EXPECT_EQ(failures, 1);
    }
}

// The export tool as a child process, its standard error on a pipe, so
// that a test can signal it and see how it ends.
class ToolProcess {
public:
    explicit ToolProcess(std::vector<std::string> args) {
        int errPipe[2];
        if (::pipe(errPipe) != 0) return;
        args.insert(args.begin(), ExportExe());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(errPipe[1], 2);
            ::close(errPipe[0]);
            ::close(errPipe[1]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(errPipe[1]);
        errFd_ = errPipe[0];
    }
    ~ToolProcess() {
        if (pid_ > 0 && !done_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (errFd_ >= 0) ::close(errFd_);
    }
    bool Started() const { return pid_ > 0 && errFd_ >= 0; }
    void Signal(int sig) const { ::kill(pid_, sig); }
    // Waits for its end (polling, with a deadline); false if it still runs.
    bool WaitEnd(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done_ && std::chrono::steady_clock::now() < deadline) {
            done_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
            if (!done_) std::this_thread::sleep_for(10ms);
        }
        return done_;
    }
    int Status() const { return status_; }
    // Its standard error, once it has ended.
    std::string Err() const {
        std::string err;
        char buf[512];
        for (ssize_t n; (n = ::read(errFd_, buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
        return err;
    }

private:
    pid_t pid_ = -1;
    int errFd_ = -1;
    bool done_ = false;
    int status_ = 0;
};

// How an ended tool ended, for the failure messages.
std::string HowItEnded(int st) {
    if (WIFEXITED(st)) return "exit status " + std::to_string(WEXITSTATUS(st));
    if (WIFSIGNALED(st)) return std::string("killed by ") + strsignal(WTERMSIG(st));
    return "?";
}

struct SignalRow {
    const char* name;
    int signal;
};
void PrintTo(const SignalRow& row, std::ostream* os) { *os << row.name; }

class JackToolSignal : public JackCaptureTest, public ::testing::WithParamInterface<SignalRow> {};

// A signal while the chord sounds: the tool ends the notes as its normal end
// does (a note-off for each and All Notes Off, after the note-ons) and exits
// with 128 + the signal and one line saying what was cut short.
TEST_P(JackToolSignal, WhileTheNotesSoundEndsThemAndExitsWithTheSignalsStatus) {
    const SignalRow& row = GetParam();
    ToolProcess tool({"--send", capture->PortName(), "--pause", "0", "--test-notes", "20"});
    ASSERT_TRUE(tool.Started());
    ASSERT_TRUE(capture->WaitFor(32 + 3, 10s)) << "the setup and the chord never came; got " << capture->Count();
    tool.Signal(row.signal);
    ASSERT_TRUE(tool.WaitEnd(10s)) << "the tool did not end after " << row.name;
    const int st = tool.Status();
    const std::string err = tool.Err();
    // Not an ASSERT: whatever the ending, the notes must have been ended.
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 128 + row.signal) << HowItEnded(st) << "; " << err;
    EXPECT_EQ(err, "vantreo-export: " + capture->PortName() + ": interrupted by " + row.name +
                       "; the setup was sent; the test notes were ended after 0 of 20 seconds\n");

    ASSERT_TRUE(capture->WaitFor(32 + 3 + 4, 2s)) << "got " << capture->Count();
    const auto got = Received();
    std::size_t lastOn = 0, lastAllOff = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (StartsNote(got[i])) lastOn = i;
        if (IsAllNotesOff(got[i])) lastAllOff = i;
    }
    std::vector<std::string> ends;
    for (std::size_t i = lastOn + 1; i < got.size(); ++i) ends.push_back(test::ToHex(got[i]));
    EXPECT_EQ(ends, (std::vector<std::string>{"80 3C 40", "80 40 40", "80 43 40", "B0 7B 00"}))
        << "after the last note-on";
    EXPECT_GT(lastAllOff, lastOn);
    EXPECT_EQ(LeftSounding(got), 0u);
}

INSTANTIATE_TEST_SUITE_P(Signals, JackToolSignal,
                         ::testing::Values(SignalRow{"SIGINT", SIGINT}, SignalRow{"SIGTERM", SIGTERM},
                                           SignalRow{"SIGHUP", SIGHUP}),
                         [](const auto& row) { return std::string(row.param.name); });

// Ctrl+C in the middle of a slow send: the send stops after the message
// under way, the edit begun is closed with LeadOut (no half frame for the
// module to wait on), and the line says how much went out.
TEST_F(JackTestNotes, ControlCDuringASlowSendClosesTheEditWithLeadOut) {
    ToolProcess tool({"--name", "Slow", "--send", capture->PortName(), "--pause", "2000"});
    ASSERT_TRUE(tool.Started());
    ASSERT_TRUE(capture->WaitFor(2, 10s)) << "the send never began";
    tool.Signal(SIGINT);
    ASSERT_TRUE(tool.WaitEnd(10s)) << "the tool did not end";
    const int st = tool.Status();
    const std::string err = tool.Err();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 130) << HowItEnded(st) << "; " << err;

    capture->WaitFor(4, 1s);  // the LeadOut's period reaches the capture
    const auto got = Received();
    FxSetup s = FxSetup::Defaults();
    s.name = "Slow";
    const auto setup = WholeSetupMessages(s);
    ASSERT_GE(got.size(), 3u) << "no LeadOut after the messages sent";
    ASSERT_LT(got.size(), setup.size()) << "the send was not stopped";
    std::vector<MidiMessage> want(setup.begin(), setup.begin() + static_cast<std::ptrdiff_t>(got.size() - 1));
    want.push_back(setup.back());
    EXPECT_EQ(got, want) << "the messages sent, in order, then LeadOut";
    EXPECT_EQ(err, "vantreo-export: " + capture->PortName() + ": interrupted by SIGINT; the setup was sent only in part (" +
                       std::to_string(got.size()) + " of " + std::to_string(setup.size()) +
                       " messages, closed with LeadOut)\n");
}

}  // namespace
}  // namespace vantreo::midi
