// MIDI input on a private JACK server: a player client plays a song into
// the port we listen to; what we hand on are its messages, whole and in
// order, and the effect messages among them give the song's setup.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "JackFixture.h"
#include "JackServer.h"
#include "TestBytes.h"
#include "midi/Follow.h"
#include "midi/Input.h"
#include "midi/Ports.h"
#include "midi/SendQueue.h"
#include "midi/Sequence.h"

extern char** environ;

namespace vantreo::midi {
namespace {

using namespace std::chrono_literals;
using test::Hex;

// What the input handed on, as the back end's thread gave it.
class Heard {
public:
    InputFn Fn() {
        return [this](const MidiMessage& m) {
            std::lock_guard lk(m_);
            got_.push_back(m);
            cv_.notify_all();
        };
    }
    bool WaitFor(std::size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock lk(m_);
        return cv_.wait_for(lk, timeout, [&] { return got_.size() >= n; });
    }
    std::vector<MidiMessage> Messages() {
        std::lock_guard lk(m_);
        return got_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<MidiMessage> got_;
};

class JackInput : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<test::JackServer>();
        VANTREO_NEEDS_JACK_SERVER(*server);
        player = std::make_unique<test::JackPlayer>();
        ASSERT_TRUE(player->Open()) << "the player could not start on " << server->Name();
    }
    void TearDown() override {
        input.reset();
        player.reset();
        if (server) server->Stop();
    }

    void Listen() {
        input = OpenInputPort({"JACK", player->PortName()}, heard.Fn(), clientName);
        ASSERT_TRUE(input);
    }

    const std::string clientName = test::JackServer::UniqueName("vtin");
    std::unique_ptr<test::JackServer> server;
    std::unique_ptr<test::JackPlayer> player;
    Heard heard;
    std::unique_ptr<MidiInput> input;
};

TEST_F(JackInput, ListsThePortsThatSendToUsAndNoneOfOurOwn) {
    // Our own output (a virtual port here) sends too, but is never offered.
    std::unique_ptr<MidiOutput> own = PortOutputFactory(PortChoice::OwnVirtual(), clientName)();
    const PortListing listing = ListInputPorts(clientName);
    ASSERT_NE(std::find(listing.reachable.begin(), listing.reachable.end(), "JACK"), listing.reachable.end());
    std::vector<std::string> jack;
    for (const PortId& p : listing.ports) {
        if (p.api == "JACK") jack.push_back(p.name);
    }
    EXPECT_EQ(jack, std::vector<std::string>{player->PortName()});
}

// Nor is our own input offered as an output: with thru on, sending to it
// would send everything that arrives round for ever.
TEST_F(JackInput, OurInputIsNoOutputToSendTo) {
    Listen();
    const test::JackCapture module;  // a port to send to, as the module's would be
    ASSERT_TRUE(module.Open());
    const PortListing listing = ListOutputPorts(clientName);
    ASSERT_NE(std::find(listing.reachable.begin(), listing.reachable.end(), "JACK"), listing.reachable.end());
    std::vector<std::string> jack;
    for (const PortId& p : listing.ports) {
        if (p.api == "JACK") jack.push_back(p.name);
    }
    EXPECT_EQ(jack, std::vector<std::string>{module.PortName()});
}

TEST_F(JackInput, HandsOnASongWholeAndInOrder) {
    FxSetup song = FxSetup::Defaults();
    song.cfg[Fx1Type] = 9;
    song.cfg[Fx2Efct2] = 30;
    song.name = "Ballad";
    const std::vector<MidiMessage> setup = WholeSetupMessages(song);
    // An exclusive message longer than the output back ends take.
    MidiMessage overlong(kLongestMessage + 1, 0x11);
    overlong.front() = 0xF0;
    overlong.back() = 0xF7;

    std::vector<MidiMessage> events = {Hex("C0 05"), Hex("90 3C 64"), Hex("F8"),
                                       // a foreign exclusive message split in two, a clock between
                                       Hex("F0 43 10 4C 00"), Hex("F8"), Hex("00 7E 00 F7"), overlong};
    std::vector<MidiMessage> expected = {Hex("C0 05"), Hex("90 3C 64"), Hex("F8"), Hex("F8"),
                                         Hex("F0 43 10 4C 00 00 7E 00 F7")};
    events.insert(events.end(), setup.begin(), setup.end());
    expected.insert(expected.end(), setup.begin(), setup.end());
    events.push_back(Hex("80 3C 00"));
    expected.push_back(Hex("80 3C 00"));

    Listen();
    ASSERT_TRUE(player->Play(events));
    ASSERT_TRUE(player->WaitPlayed(10s));
    ASSERT_TRUE(heard.WaitFor(expected.size(), 5s)) << heard.Messages().size() << " of " << expected.size();
    EXPECT_EQ(heard.Messages(), expected);
    EXPECT_EQ(input->Dropped(), 1u);
    Follower follow;
    for (const MidiMessage& m : heard.Messages()) follow.Take(m);
    EXPECT_EQ(follow.Setup(), song);
}

TEST_F(JackInput, APortThatLeavesOrAServerThatDiesIsToldNotThrownAtUs) {
    Listen();
    EXPECT_TRUE(input->StillThere());
    player->Close();
    const auto until = std::chrono::steady_clock::now() + 5s;
    bool there = true;
    while (there && std::chrono::steady_clock::now() < until) {
        there = input->StillThere();
        if (there) std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(there) << "the player's port left, the input did not see it";

    // Listening again, then the server dies: said as the server gone.
    player = std::make_unique<test::JackPlayer>();
    ASSERT_TRUE(player->Open());
    Listen();
    player->Close();
    server->Kill();
    const auto killedAt = std::chrono::steady_clock::now();
    bool vanished = false;
    while (!vanished && std::chrono::steady_clock::now() - killedAt < 5s) {
        try {
            input->StillThere();
            std::this_thread::sleep_for(10ms);
        } catch (const SendError& e) {
            vanished = e.failure() == Failure::PortVanished;
            break;
        }
    }
    EXPECT_TRUE(vanished);
    // Closing a port of a dead server returns.
    const auto closing = std::chrono::steady_clock::now();
    input.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 5s);
}

// The export tool run in the background, its standard output (and error)
// read to the end.
class ToolRun {
public:
    explicit ToolRun(const std::string& args) {
        const std::string cmd = std::string(VANTREO_EXPORT_EXE) + " " + args + " 2>&1";
        pipe_ = ::popen(cmd.c_str(), "r");
    }
    ~ToolRun() {
        if (pipe_) ::pclose(pipe_);
    }
    bool Started() const { return pipe_ != nullptr; }
    // Reads until the tool ends; its exit status, or -1.
    int Finish(std::string& out) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, pipe_)) out += buf;
        const int st = ::pclose(pipe_);
        pipe_ = nullptr;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

private:
    FILE* pipe_ = nullptr;
};

TEST_F(JackInput, TheExportToolListsTheInputsMarkedAndPrintsWhatASongSets) {
    {
        ToolRun list("--list-ports");
        ASSERT_TRUE(list.Started());
        std::string text;
        EXPECT_EQ(list.Finish(text), 0) << text;
        // Numbered on after the outputs, marked, with the back end.
        const std::string line = ": [input] " + player->PortName() + " (JACK)\n";
        EXPECT_NE(text.find(line), std::string::npos) << text;
        const std::size_t outputs = ListOutputPorts().ports.size();
        EXPECT_NE(text.find(std::to_string(outputs) + line), std::string::npos) << text;
    }

    ToolRun listen("--listen " + player->PortName() + " --seconds 4");
    ASSERT_TRUE(listen.Started());
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (!player->Connected() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(player->Connected()) << "the tool did not connect to the player";

    FxSetup song = FxSetup::Defaults();
    song.cfg[Fx1Type] = 7;
    song.cfg[Fx1Efct1] = 40;
    song.name = "Song";
    std::vector<MidiMessage> events = {Hex("90 3C 64"), Hex("F0 43 10 4C 00"), Hex("00 7E 00 F7")};
    const std::vector<MidiMessage> setup = WholeSetupMessages(song);
    events.insert(events.end(), setup.begin(), setup.end());
    // Then an edit of one word, and the same setup again: one line, no more.
    FxSetup edited = song;
    edited.cfg[Place] = 0;
    for (const auto& m : WordEditMessages(edited, Place)) events.push_back(m);
    events.push_back(Hex("80 3C 00"));
    ASSERT_TRUE(player->Play(events));

    std::string text;
    EXPECT_EQ(listen.Finish(text), 0) << text;

    // What --show says of the song, line by line: FX1's five settings,
    // FX2's, the placement, the name.
    auto showLines = [](const std::string& options) {
        ToolRun show(options + " --show");
        std::string out;
        EXPECT_EQ(show.Finish(out), 0) << out;
        std::vector<std::string> lines;
        for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(out.substr(at, nl - at + 1));
        return lines;
    };
    const std::vector<std::string> shown = showLines("--fx1-type 7 --fx1-balance1 40 --name Song");
    const std::vector<std::string> shownEdited = showLines("--fx1-type 7 --fx1-balance1 40 --name Song --place 0");
    ASSERT_EQ(shown.size(), 12u);
    ASSERT_EQ(shownEdited.size(), 12u);
    // Nothing known at first: every setting once, as it arrived (the name,
    // then the words in their order), then the one edit; music and the
    // foreign message print nothing.
    constexpr int kShowLineOfWord[kFxWordCount] = {0, 1, 2, 5, 6, 7, 10, 3, 8, 4, 9};
    std::string expected = shown[11];
    for (int w = 0; w < kFxWordCount; ++w) expected += shown[static_cast<std::size_t>(kShowLineOfWord[w])];
    expected += shownEdited[10];
    EXPECT_EQ(text, expected);
}

// Ctrl+C ends the listening as its end: status 0, what was heard printed.
TEST_F(JackInput, TheExportToolEndsListeningAtCtrlCWithStatusZero) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string exe = VANTREO_EXPORT_EXE;
    const std::string port = player->PortName();
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("--listen"), const_cast<char*>(port.c_str()),
                    nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (!player->Connected() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(player->Connected()) << "the tool did not connect to the player";
    FxSetup song = FxSetup::Defaults();
    song.cfg[Fx2Type] = 3;
    ASSERT_TRUE(player->Play(WholeSetupMessages(song)));
    ASSERT_TRUE(player->WaitPlayed(5s));
    std::string text;
    char buf[512];
    // Every setting once and the name, twelve lines, then Ctrl+C.
    for (ssize_t r; std::count(text.begin(), text.end(), '\n') < 12 && (r = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(r));
    ::kill(pid, SIGINT);
    for (ssize_t r; (r = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(r));
    ::close(out[0]);
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12) << text;
    EXPECT_NE(text.find("FX2 type:       03:"), std::string::npos) << text;
}

// Thru on the private server: the player's song goes into our input and on
// through the sender to the capture port, with an edit of the window's
// made in the middle of it.
class JackThru : public JackCaptureTest {
protected:
    void SetUp() override {
        JackCaptureTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        player = std::make_unique<test::JackPlayer>();
        ASSERT_TRUE(player->Open());
    }
    void TearDown() override {
        input.reset();
        sender.reset();
        player.reset();
        JackCaptureTest::TearDown();
    }

    std::unique_ptr<test::JackPlayer> player;
    std::unique_ptr<MidiSender> sender;
    std::unique_ptr<MidiInput> input;
};

TEST_F(JackThru, TheSongGoesOnWholeInOrderWithThePausesAndEditsBetweenWholeMessages) {
    // Long enough that a missing pause (the player sends one event per
    // period) stands out from a busy machine's late cycles.
    constexpr auto kPause = 100ms;
    const std::string client = test::JackServer::UniqueName("vtthru");
    sender = std::make_unique<MidiSender>(PortOutputFactory(CapturePort(), client), [](const SendEvent&) {},
                                          TimingFor(CapturePort(), kPause));
    // Opening the output takes a few periods; the first message would wait
    // for it.
    sender->OpenNow();
    ASSERT_TRUE(sender->WaitIdle(5s));
    // When each music message reached our input.
    std::mutex m;
    std::vector<std::pair<MidiMessage, std::chrono::steady_clock::time_point>> heard;
    input = OpenInputPort(
        {"JACK", player->PortName()},
        [&](const MidiMessage& msg) {
            {
                std::lock_guard lk(m);
                heard.emplace_back(msg, std::chrono::steady_clock::now());
            }
            sender->PassOn(msg);
        },
        client);

    FxSetup song = FxSetup::Defaults();
    song.cfg[Fx1Type] = 12;
    song.name = "Tune";
    const std::vector<MidiMessage> setup = WholeSetupMessages(song);
    std::vector<MidiMessage> events = {Hex("C0 05"), Hex("90 3C 64"), Hex("F0 43 10 4C 00"), Hex("00 7E 00 F7"),
                                       Hex("90 40 64")};
    std::vector<MidiMessage> music = {Hex("C0 05"), Hex("90 3C 64"), Hex("90 40 64")};
    std::vector<MidiMessage> exclusive = {Hex("F0 43 10 4C 00 00 7E 00 F7")};
    for (std::size_t i = 0; i < setup.size(); ++i) {
        events.push_back(setup[i]);
        exclusive.push_back(setup[i]);
        if (i % 8 == 4) {  // notes and controllers among the effect messages
            // (The capture port leaves out clock and active sensing.)
            const MidiMessage n = {0x90, static_cast<std::uint8_t>(0x30 + i), 0x50};
            const MidiMessage cc = {0xB0, 0x07, static_cast<std::uint8_t>(i)};
            events.push_back(n);
            music.push_back(n);
            events.push_back(cc);
            music.push_back(cc);
        }
    }
    ASSERT_TRUE(player->Play(events));
    // The window's edit, made while the song plays.
    ASSERT_TRUE(capture->WaitFor(6, 5s));
    FxSetup edited = FxSetup::Defaults();
    edited.cfg[Fx2Amount] = 77;
    const SendUnit edit = WordEditUnit(edited, Fx2Amount);
    ASSERT_TRUE(sender->Post(edit));
    const std::size_t total = music.size() + exclusive.size() + edit.messages.size();
    if (!capture->WaitFor(total, 15s)) {
        std::string all;
        for (const auto& r : capture->Messages()) all += test::ToHex(r.bytes) + "\n";
        FAIL() << capture->Count() << " of " << total << ":\n" << all;
    }
    ASSERT_TRUE(sender->WaitIdle(5s));
    std::this_thread::sleep_for(100ms);  // nothing more comes
    const auto got = capture->Messages();
    ASSERT_EQ(got.size(), total);

    std::vector<MidiMessage> gotMusic;
    std::vector<MidiMessage> gotExclusive;
    // When each came, by the server's clock (RtMidi's deltas).
    std::vector<double> exclusiveAt;
    double clock = 0;
    for (const auto& r : got) {
        clock += r.delta;
        if (r.bytes.front() == 0xF0) {
            gotExclusive.push_back(r.bytes);
            exclusiveAt.push_back(clock);
        } else {
            gotMusic.push_back(r.bytes);
        }
    }
    EXPECT_EQ(gotMusic, music);
    // The edit whole between two of the song's exclusive messages.
    const auto a = std::find(gotExclusive.begin(), gotExclusive.end(), edit.messages[1]);
    ASSERT_NE(a, gotExclusive.end());
    ASSERT_GT(a - gotExclusive.begin(), 0);
    ASSERT_LE(a + 3, gotExclusive.end());
    const std::vector<MidiMessage> frame(a - 1, a + 3);
    EXPECT_EQ(frame, edit.messages);
    std::vector<MidiMessage> songPart(gotExclusive.begin(), a - 1);
    songPart.insert(songPart.end(), a + 3, gotExclusive.end());
    EXPECT_EQ(songPart, exclusive);
    // The pause after every exclusive message, as JACK's periods round it
    // (one period), less one more period: on a busy machine the dummy
    // server's cycle can come late, and the server's clock then counts the
    // gap short by that much. A message sent without the pause comes a
    // period or less after the one before.
    const double least = std::chrono::duration<double>(kPause - 2 * test::JackServer::Period() - 3ms).count();
    for (std::size_t i = 1; i < exclusiveAt.size(); ++i)
        EXPECT_GE(exclusiveAt[i] - exclusiveAt[i - 1], least) << "message " << i;
    // The music waited for no pause: from our input to the capture within
    // about a period (the output's cycle), far less than the pause. (Half
    // the pause is the bound: a machine busy with other work can hold a
    // thread for a few periods; a message held for the pause is still
    // caught. The added latency itself is measured by the MIDI benchmark.)
    std::lock_guard lk(m);
    std::size_t next = 0;
    for (const auto& r : got) {
        if (r.bytes.front() == 0xF0) continue;
        while (next < heard.size() && heard[next].first != r.bytes) ++next;
        ASSERT_LT(next, heard.size());
        EXPECT_LT(r.at - heard[next].second, kPause / 2) << test::ToHex(r.bytes);
        ++next;
    }
}

}  // namespace
}  // namespace vantreo::midi
