// Live sends through RtMidi into a real back end: each test starts its own
// JACK server (dummy driver, synchronous, 1024-frame periods), opens a
// capture port in this process, points the sender (or vantreo-export) at it
// and checks what arrives. Where jackd cannot run, the tests skip and say why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "JackFixture.h"
#include "JackServer.h"
#include "TestBytes.h"
#include "midi/MidiSender.h"
#include "midi/Ports.h"

namespace vantreo::midi {
namespace {

using namespace std::chrono_literals;
using test::JackCapture;
using test::JackServer;

class JackEndToEnd : public JackCaptureTest {
protected:
    void TearDown() override {
        sender.reset();
        JackCaptureTest::TearDown();
    }

    MidiSender& Sender(std::chrono::milliseconds pause) {
        SenderTiming t;
        t.pause = pause;
        sender = std::make_unique<MidiSender>(
            PortOutputFactory(CapturePort(), JackServer::UniqueName("vantreo")),
            [this](const SendEvent& e) {
                std::lock_guard lk(eventsMutex);
                events.push_back(e);
            },
            t);
        return *sender;
    }

    std::optional<SendEvent> LastEvent() {
        std::lock_guard lk(eventsMutex);
        if (events.empty()) return std::nullopt;
        return events.back();
    }

    std::unique_ptr<MidiSender> sender;
    std::mutex eventsMutex;
    std::vector<SendEvent> events;
};

TEST_F(JackEndToEnd, TheCapturePortIsListedUnderJack) {
    const PortListing listing = ListOutputPorts(JackServer::UniqueName("vtlist"));
    EXPECT_NE(std::find(listing.reachable.begin(), listing.reachable.end(), "JACK"), listing.reachable.end());
    EXPECT_NE(std::find(listing.ports.begin(), listing.ports.end(), PortId{"JACK", capture->PortName()}),
              listing.ports.end());
}

TEST_F(JackEndToEnd, AWholeSetupArrivesByteForByte) {
    FxSetup s = FxSetup::Defaults();
    s.cfg = {47, -15, 6, 0, 15, 3, 1, 100, 37, 1, 99};
    s.name = "Live";
    Sender(0ms).Post(WholeSetupUnit(s));
    ASSERT_TRUE(sender->WaitIdle(5s));
    ASSERT_TRUE(capture->WaitFor(32, 2s)) << "got " << capture->Count();
    EXPECT_EQ(Received(), WholeSetupMessages(s));
    EXPECT_EQ(LastEvent()->kind, SendEvent::Done);
}

TEST_F(JackEndToEnd, SingleEditsSendOnlyWhatChanged) {
    FxSetup s = FxSetup::Defaults();
    s.cfg[Fx2Amount] = -7;
    s.name = "Edit";
    MidiSender& out = Sender(0ms);
    out.Post(WordEditUnit(s, Fx2Amount));
    ASSERT_TRUE(out.WaitIdle(2s));
    out.Post(NameEditUnit(s));
    ASSERT_TRUE(out.WaitIdle(2s));
    ASSERT_TRUE(capture->WaitFor(14, 2s)) << "got " << capture->Count();
    std::vector<MidiMessage> want = WordEditMessages(s, Fx2Amount);
    const auto name = NameEditMessages(s);
    want.insert(want.end(), name.begin(), name.end());
    EXPECT_EQ(Received(), want);
    EXPECT_EQ(test::ToHex(Received()[1]), "F0 42 30 42 08 01 02 79 7F F7");
}

TEST_F(JackEndToEnd, AFastDragLeavesTheModuleWithTheEditorsSetup) {
    FxSetup s = FxSetup::Defaults();
    MidiSender& out = Sender(10ms);
    for (int v = 0; v <= 100; ++v) {
        s.cfg[Fx2Efct1] = static_cast<std::int16_t>(v);
        out.Post(WordEditUnit(s, Fx2Efct1));
        if (v % 20 == 0) {
            s.cfg[Fx2Efct2] = static_cast<std::int16_t>(v / 2);
            out.Post(WordEditUnit(s, Fx2Efct2));
        }
        std::this_thread::sleep_for(2ms);  // a thumb dragged quickly
    }
    ASSERT_TRUE(out.WaitIdle(10s));
    std::this_thread::sleep_for(100ms);  // the last period reaches the capture
    const auto got = Received();
    EXPECT_EQ(ApplyMessages(FxSetup::Defaults(), got), s);
    EXPECT_LT(got.size(), 4u * 106u / 2u) << "stale values were queued rather than replaced";
    EXPECT_EQ(got.size() % 4, 0u) << "every edit arrives whole, LeadIn2 to LeadOut";
}

TEST_F(JackEndToEnd, ThePauseIsKeptWithinOnePeriod) {
    constexpr auto kPause = 80ms;
    FxSetup s = FxSetup::Defaults();
    s.name = "Pace";
    MidiSender& out = Sender(kPause);
    out.Post(NameEditUnit(s));  // 10 messages, 9 gaps
    ASSERT_TRUE(out.WaitIdle(5s));
    ASSERT_TRUE(capture->WaitFor(10, 2s));
    const auto got = capture->Messages();
    // RtMidi stamps each message with JACK's time of its period; a gap can
    // come out up to one period shorter or longer than the pause.
    const double period = std::chrono::duration<double>(JackServer::Period()).count();
    const double pause = std::chrono::duration<double>(kPause).count();
    double sum = 0;
    for (std::size_t i = 1; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].delta, pause, period + 0.003) << "gap before message " << i;
        sum += got[i].delta;
    }
    // Over many gaps the rounding evens out: never faster than the pause.
    EXPECT_GE(sum, 9 * pause - period);
    EXPECT_LE(sum, 9 * pause + 2 * period + 0.050);
}

TEST_F(JackEndToEnd, AServerKilledMidSendStopsTheSendWithAFailure) {
    MidiSender& out = Sender(40ms);
    out.Post(WholeSetupUnit(FxSetup::Defaults()));
    ASSERT_TRUE(capture->WaitFor(5, 3s));
    server->Kill();
    const auto killedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(out.WaitIdle(10s)) << "the sender hung on the dead port";
    EXPECT_LT(std::chrono::steady_clock::now() - killedAt, 5s);
    ASSERT_TRUE(LastEvent());
    EXPECT_EQ(LastEvent()->kind, SendEvent::Failed);
    EXPECT_EQ(LastEvent()->failure, Failure::PortVanished);
    EXPECT_LT(LastEvent()->sent, 32);
}

TEST_F(JackEndToEnd, ACapturePortClosedMidSendStopsTheSendAsVanished) {
    MidiSender& out = Sender(40ms);
    out.Post(WholeSetupUnit(FxSetup::Defaults()));
    ASSERT_TRUE(capture->WaitFor(5, 3s));
    capture.reset();
    ASSERT_TRUE(out.WaitIdle(5s));
    ASSERT_TRUE(LastEvent());
    EXPECT_EQ(LastEvent()->kind, SendEvent::Failed);
    EXPECT_EQ(LastEvent()->failure, Failure::PortVanished);
    EXPECT_LT(LastEvent()->sent, 32);
}

TEST_F(JackEndToEnd, AVirtualPortIsThereBeforeTheFirstSendAndOthersReceiveFromIt) {
    const std::string client = JackServer::UniqueName("vantreo");
    SenderTiming t;
    t.pause = 0ms;
    t.keepOpen = true;
    sender = std::make_unique<MidiSender>(
        PortOutputFactory(PortChoice::OwnVirtual(), client),
        [this](const SendEvent& e) {
            std::lock_guard lk(eventsMutex);
            events.push_back(e);
        },
        t);
    sender->OpenNow();
    ASSERT_TRUE(sender->WaitIdle(5s));
    // Another program connects to our port, then the setup goes out.
    JackCapture listener(client + ":" + kOutPortName);
    ASSERT_TRUE(listener.Open()) << "no port " << client << ":" << kOutPortName;
    sender->Post(WholeSetupUnit(FxSetup::Defaults()));
    ASSERT_TRUE(sender->WaitIdle(5s));
    ASSERT_TRUE(listener.WaitFor(32, 2s)) << "got " << listener.Count();
    std::vector<MidiMessage> got;
    for (const auto& r : listener.Messages()) got.push_back(r.bytes);
    EXPECT_EQ(got, WholeSetupMessages(FxSetup::Defaults()));
    sender.reset();
}

// A server stopped in the middle of a send (SIGSTOP) runs no cycles: the
// messages handed to it are not delivered. The send fails within the
// delivery timeout instead of "finishing" into a buffer, and once the
// server runs again nothing that was waiting arrives late in a burst.
TEST_F(JackEndToEnd, AFrozenServerFailsTheSendAndNothingArrivesLateInABurst) {
    MidiSender& out = Sender(40ms);
    out.Post(WholeSetupUnit(FxSetup::Defaults()));
    ASSERT_TRUE(capture->WaitFor(5, 3s));
    server->Freeze();
    const auto frozenAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(out.WaitIdle(5s)) << "the sender hung on the frozen server";
    EXPECT_LT(std::chrono::steady_clock::now() - frozenAt, 2500ms);
    ASSERT_TRUE(LastEvent());
    EXPECT_EQ(LastEvent()->kind, SendEvent::Failed);
    EXPECT_EQ(LastEvent()->failure, Failure::NotResponding);
    const int delivered = LastEvent()->sent;
    EXPECT_LT(delivered, 32);
    // Frozen a while longer, as in a debugger, then running again.
    std::this_thread::sleep_until(frozenAt + 2500ms);
    server->Thaw();
    // What was reported delivered arrived (the last one may have been in
    // the cycle the freeze interrupted); after it only the LeadOut that
    // closes the frame the failure cut short, nothing of the rest.
    const MidiMessage leadOut = WholeSetupMessages(FxSetup::Defaults()).back();
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (Received().empty() || Received().back() != leadOut) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the frame was never closed";
        capture->WaitFor(capture->Count() + 1, 100ms);
    }
    EXPECT_FALSE(capture->WaitFor(capture->Count() + 1, 500ms)) << "more came after the LeadOut";
    auto got = capture->Messages();
    got.pop_back();
    EXPECT_GE(got.size() + 1, static_cast<std::size_t>(delivered));
    EXPECT_LE(got.size(), static_cast<std::size_t>(delivered)) << "a message waiting at the freeze went out late";
    // A burst puts messages into one period; paced ones are a pause apart,
    // less at most one period and the 3 ms by which JACK's stamps stray (as
    // in ThePauseIsKeptWithinOnePeriod).
    for (std::size_t i = 1; i < got.size(); ++i)
        EXPECT_GE(got[i].at - got[i - 1].at, 40ms - JackServer::Period() - 3ms) << "burst before message " << i;
}

// --- vantreo-export -----------------------------------------------------------

struct ToolRun {
    int status = -1;
    std::string out;
};

// The built program, or its copy (test::ProgramPath).
std::string ExportExe() { return test::ProgramPath(VANTREO_EXPORT_EXE); }

ToolRun RunTool(const std::string& args, const std::string& env = {}) {
    const std::string cmd = env + ExportExe() + " " + args + " 2>&1";
    ToolRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) r.out += buf;
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST_F(JackEndToEnd, TheExportToolListsPortsAndSendsToOneNamedByAUniquePart) {
    const ToolRun list = RunTool("--list-ports");
    EXPECT_EQ(list.status, 0) << list.out;
    EXPECT_NE(list.out.find(capture->PortName()), std::string::npos) << list.out;

    // The capture client's name is unique on this server.
    const std::string part = capture->PortName().substr(0, capture->PortName().find(':'));
    const ToolRun send = RunTool("--fx1-type 5 --name Tool --send " + part + " --pause 0");
    EXPECT_EQ(send.status, 0) << send.out;
    ASSERT_TRUE(capture->WaitFor(32, 2s)) << "got " << capture->Count();
    FxSetup s = FxSetup::Defaults();
    s.cfg[Fx1Type] = 5;
    s.name = "Tool";
    EXPECT_EQ(Received(), WholeSetupMessages(s));
}

// The tool's part of the freeze: exit status 1 and one line, promptly.
TEST_F(JackEndToEnd, TheExportToolFailsWithOneLineWhenTheServerFreezesMidSend) {
    const std::string cmd = ExportExe() + " --send " + capture->PortName() + " --pause 40 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(capture->WaitFor(5, 5s));
    server->Freeze();
    const auto frozenAt = std::chrono::steady_clock::now();
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) text += buf;
    const int st = ::pclose(p);
    const auto took = std::chrono::steady_clock::now() - frozenAt;
    server->Thaw();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("stopped taking messages"), std::string::npos) << text;
    EXPECT_LT(took, 10s);
    EXPECT_LT(capture->Count(), 32u);
}

TEST_F(JackEndToEnd, TheExportToolFailsWithStatusOneForAPortThatIsNotThere) {
    const ToolRun send = RunTool("--send no-such-port-here --pause 0");
    EXPECT_EQ(send.status, 1) << send.out;
    EXPECT_NE(send.out.find("no-such-port-here"), std::string::npos) << send.out;
    EXPECT_EQ(capture->Count(), 0u);
}

}  // namespace
}  // namespace vantreo::midi

namespace vantreo::midi {
namespace {

// With no back end to answer (no ALSA sequencer here, a JACK server name
// that no server has) the tool says so in one line of its own: none of the
// libraries' chatter, and status 1 for the list as for a send.
TEST(NoBackEnd, TheExportToolSaysSoInOneLineWithStatusOne) {
    struct stat st {};
    if (::stat("/dev/snd/seq", &st) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
    struct Row {
        const char* args;
        const char* says;
    };
    // The virtual port is said to be open only once it is; with nothing to
    // open it on, the tool fails before it waits for Enter.
    for (const Row& row : {Row{"--list-ports", "no MIDI back end could be reached"},
                           Row{"--send 0 --pause 0", "no MIDI back end could be reached"},
                           Row{"--send NS5R --pause 0", "no MIDI back end could be reached"},
                           Row{"--virtual-port --pause 0 </dev/null", "virtual port: the port could not be opened"}}) {
        SCOPED_TRACE(row.args);
        const ToolRun run = RunTool(std::string(row.args), "JACK_DEFAULT_SERVER=vantreo_no_such_server ");
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
        EXPECT_NE(run.out.find(row.says), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("is open"), std::string::npos) << run.out;
    }
}

}  // namespace
}  // namespace vantreo::midi
