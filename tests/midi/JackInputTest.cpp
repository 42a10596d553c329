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

#include "JackServer.h"
#include "TestBytes.h"
#include "midi/Follow.h"
#include "midi/Input.h"
#include "midi/Ports.h"
#include "midi/Sequence.h"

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

}  // namespace
}  // namespace vantreo::midi
