// The sender's owner thread against a port double: pacing, coalescing while
// sending, cancel, and the ways a port fails. The same sender drives RtMidi
// in JackEndToEndTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "RecordingPort.h"
#include "TestBytes.h"
#include "midi/MidiSender.h"

namespace vantreo::midi {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Events in the order they came.
struct Events {
    std::mutex m;
    std::vector<SendEvent> list;
    SendEventFn Fn() {
        return [this](const SendEvent& e) {
            std::lock_guard lk(m);
            list.push_back(e);
        };
    }
    std::optional<SendEvent> Last() {
        std::lock_guard lk(m);
        if (list.empty()) return std::nullopt;
        return list.back();
    }
};

class SenderTest : public ::testing::Test {
protected:
    OutputFactory Factory() { return test::OpenRecordingPort(port); }
    SenderTiming Timing(std::chrono::milliseconds pause) {
        SenderTiming t;
        t.pause = pause;
        t.stallTimeout = 300ms;
        t.closeDelay = 20ms;
        t.linger = 50ms;
        return t;
    }

    std::shared_ptr<test::RecordingPort> port = std::make_shared<test::RecordingPort>();
    Events events;
};

TEST_F(SenderTest, SendsAWholeSetupInOrderWithThePauseBetweenMessages) {
    const FxSetup s = FxSetup::Defaults();
    {
        MidiSender sender(Factory(), events.Fn(), Timing(10ms));
        ASSERT_TRUE(sender.Post(WholeSetupUnit(s)));
        ASSERT_TRUE(sender.WaitIdle(5s));
    }
    EXPECT_EQ(port->got, WholeSetupMessages(s));
    for (std::size_t i = 1; i < port->at.size(); ++i)
        EXPECT_GE(port->at[i] - port->at[i - 1], 10ms) << "gap before message " << i;
    // One port for the whole transfer, closed again afterwards.
    EXPECT_EQ(port->opens, 1);
    EXPECT_EQ(port->closes, 1);
    ASSERT_TRUE(events.Last());
    EXPECT_EQ(events.Last()->kind, SendEvent::Done);
    EXPECT_EQ(events.Last()->sent, 32);
    EXPECT_EQ(events.Last()->total, 32);
}

TEST_F(SenderTest, ADragWhileSendingEndsWithTheEditorsStateAndNoStaleValues) {
    FxSetup s = FxSetup::Defaults();
    MidiSender sender(Factory(), events.Fn(), Timing(5ms));
    // Far faster than 4 messages at 5 ms each: most values never leave.
    for (int v = 0; v <= 100; ++v) {
        s.cfg[Fx1Efct1] = static_cast<std::int16_t>(v);
        sender.Post(WordEditUnit(s, Fx1Efct1));
        if (v % 25 == 0) {
            s.cfg[Fx1Efct2] = static_cast<std::int16_t>(100 - v);
            sender.Post(WordEditUnit(s, Fx1Efct2));
        }
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(sender.WaitIdle(5s));
    std::lock_guard lk(port->m);
    EXPECT_EQ(ApplyMessages(FxSetup::Defaults(), port->got), s);
    EXPECT_LT(port->got.size(), 101u * 4u / 2u) << "the drag's values were queued instead of coalesced";
    // Values of the dragged word only ever rise: nothing stale comes late.
    int last = -1;
    for (const MidiMessage& m : port->got) {
        if (m.size() == 10 && m[3] == 0x42 && m[5] == 0x02 && m[6] == 0x01) {
            EXPECT_GE(m[7], last);
            last = m[7];
        }
    }
    EXPECT_EQ(last, 100);
}

TEST_F(SenderTest, CancelStopsAtOnceButClosesTheEditItBegan) {
    MidiSender sender(Factory(), events.Fn(), Timing(30ms));
    sender.Post(WholeSetupUnit(FxSetup::Defaults()));
    sender.Post(WordEditUnit(FxSetup::Defaults(), Place));
    ASSERT_TRUE(port->WaitFor([](const auto& got) { return got.size() >= 3; })) << "the send never began";
    sender.Cancel();
    ASSERT_TRUE(sender.WaitIdle(2s));
    std::lock_guard lk(port->m);
    ASSERT_GE(port->got.size(), 4u);
    EXPECT_LE(port->got.size(), 6u) << "the send went on after the cancel";
    EXPECT_EQ(test::ToHex(port->got.back()), "F0 42 30 42 00 01 F7") << "LeadOut closes the begun edit";
    EXPECT_EQ(events.Last()->kind, SendEvent::Cancelled);
}

// A cancel followed at once by an edit: the cancel holds for the send under
// way, and the edit still goes out. Kept as a flag that the next Post
// cleared, the cancel was lost nearly every time (all 32 went out), and
// now and then the edit was dropped with the cancelled send instead.
TEST_F(SenderTest, ACancelFollowedAtOnceByAnEditCancelsTheSendAndSendsTheEdit) {
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        port = std::make_shared<test::RecordingPort>();
        Events seen;
        FxSetup edited = FxSetup::Defaults();
        edited.cfg[Fx1Efct1] = 77;
        {
            MidiSender sender(Factory(), seen.Fn(), Timing(10ms));
            sender.Post(WholeSetupUnit(FxSetup::Defaults()));
            ASSERT_TRUE(port->WaitFor([](const auto& got) { return got.size() >= 3; })) << "the send never began";
            sender.Cancel();
            sender.Post(WordEditUnit(edited, Fx1Efct1));
            ASSERT_TRUE(sender.WaitIdle(5s));
        }
        const std::vector<MidiMessage> edit = WordEditMessages(edited, Fx1Efct1);
        std::lock_guard lk(port->m);
        ASSERT_GE(port->got.size(), 3u + edit.size());
        EXPECT_LE(port->got.size(), 5u + edit.size()) << "the cancel was lost: the whole setup went on";
        EXPECT_EQ(std::vector<MidiMessage>(port->got.end() - static_cast<std::ptrdiff_t>(edit.size()), port->got.end()),
                  edit)
            << "the edit posted after the cancel was not sent";
        EXPECT_EQ(test::ToHex(port->got[port->got.size() - edit.size() - 1]), "F0 42 30 42 00 01 F7")
            << "LeadOut closes the cancelled setup before the edit";
        std::lock_guard ek(seen.m);
        EXPECT_TRUE(std::any_of(seen.list.begin(), seen.list.end(),
                                [](const SendEvent& e) { return e.kind == SendEvent::Cancelled; }));
        EXPECT_EQ(seen.list.back().kind, SendEvent::Done);
    }
}

TEST_F(SenderTest, APortThatCannotBeOpenedFailsTheSendAndTheNextOneTriesAgain) {
    port->failOpen = Failure::OpenFailed;
    MidiSender sender(Factory(), events.Fn(), Timing(0ms));
    sender.Post(WholeSetupUnit(FxSetup::Defaults()));
    ASSERT_TRUE(sender.WaitIdle(2s));
    ASSERT_TRUE(events.Last());
    EXPECT_EQ(events.Last()->kind, SendEvent::Failed);
    EXPECT_EQ(events.Last()->failure, Failure::OpenFailed);
    EXPECT_EQ(events.Last()->detail, test::RecordingPort::kBackEndWords);
    port->failOpen = Failure::None;
    sender.Post(WordEditUnit(FxSetup::Defaults(), Place));
    ASSERT_TRUE(sender.WaitIdle(2s));
    EXPECT_EQ(events.Last()->kind, SendEvent::Done);
    EXPECT_EQ(port->Count(), 4u);
}

TEST_F(SenderTest, APortThatVanishesMidSendStopsTheSend) {
    port->vanishAfter = 5;
    MidiSender sender(Factory(), events.Fn(), Timing(0ms));
    sender.Post(WholeSetupUnit(FxSetup::Defaults()));
    sender.Post(NameEditUnit(FxSetup::Defaults()));
    ASSERT_TRUE(sender.WaitIdle(2s));
    EXPECT_EQ(port->Count(), 5u);
    EXPECT_EQ(events.Last()->kind, SendEvent::Failed);
    EXPECT_EQ(events.Last()->failure, Failure::PortVanished);
    EXPECT_FALSE(sender.Busy()) << "what was waiting is dropped";
    EXPECT_FALSE(sender.Broken());
}

TEST_F(SenderTest, AHungPortIsReportedWithinTheStallTimeoutAndNobodyWaitsForIt) {
    port->hangAt = 3;
    const auto start = Clock::now();
    {
        MidiSender sender(Factory(), events.Fn(), Timing(0ms));
        sender.Post(WholeSetupUnit(FxSetup::Defaults()));
        ASSERT_TRUE(sender.WaitIdle(3s));
        EXPECT_TRUE(sender.Broken());
        EXPECT_FALSE(sender.Post(WholeSetupUnit(FxSetup::Defaults())));
        // Destroying the sender must not wait for the hung call either.
    }
    EXPECT_LT(Clock::now() - start, 2s);
    ASSERT_TRUE(events.Last());
    EXPECT_EQ(events.Last()->kind, SendEvent::Failed);
    EXPECT_EQ(events.Last()->failure, Failure::NotResponding);
    port->release = true;  // let the abandoned owner finish
    std::this_thread::sleep_for(20ms);
}

TEST_F(SenderTest, ThePortStaysOpenBetweenQuickEditsAndClosesAfterTheLastMessageHadTimeToLeave) {
    MidiSender sender(Factory(), events.Fn(), Timing(0ms));
    sender.Post(WordEditUnit(FxSetup::Defaults(), Place));
    ASSERT_TRUE(sender.WaitIdle(1s));
    sender.Post(WordEditUnit(FxSetup::Defaults(), Fx1Type));
    ASSERT_TRUE(sender.WaitIdle(1s));
    {
        std::lock_guard lk(port->m);
        EXPECT_EQ(port->opens, 1);
        EXPECT_EQ(port->closes, 0);
    }
    std::this_thread::sleep_for(200ms);
    std::lock_guard lk(port->m);
    EXPECT_EQ(port->closes, 1);
}

// Thru: what arrives at an input goes out through the same sender. The
// music passes at once, in the pause after an exclusive message too; an
// exclusive message passed on waits for that pause and for the edit being
// sent to end with its LeadOut.
TEST_F(SenderTest, MusicPassedOnGoesAtOnceAndExclusiveMessagesWaitForThePauseAndTheEditsEnd) {
    constexpr auto kPause = 150ms;
    const FxSetup s = FxSetup::Defaults();
    const SendUnit edit = WordEditUnit(s, Place);
    const MidiMessage note = test::Hex("90 3C 64");
    const MidiMessage foreign = test::Hex("F0 43 10 4C 00 00 7E 00 F7");
    MidiSender sender(Factory(), events.Fn(), Timing(kPause));
    ASSERT_TRUE(sender.Post(edit));
    ASSERT_TRUE(port->WaitFor([](const auto& got) { return got.size() >= 1; }));
    // In the pause after LeadIn2.
    ASSERT_TRUE(sender.PassOn(foreign));
    ASSERT_TRUE(sender.PassOn(note));
    ASSERT_TRUE(port->WaitFor([](const auto& got) { return got.size() >= 2; }));
    ASSERT_TRUE(sender.WaitIdle(5s));

    std::lock_guard lk(port->m);
    std::vector<MidiMessage> expected = {edit.messages[0], note};
    expected.insert(expected.end(), edit.messages.begin() + 1, edit.messages.end());
    expected.push_back(foreign);
    EXPECT_EQ(port->got, expected);
    ASSERT_EQ(port->at.size(), expected.size());
    // The note did not wait for the pause.
    EXPECT_LT(port->at[1] - port->at[0], kPause / 2);
    // Every exclusive message came the pause after the one before it.
    for (std::size_t i = 2; i < expected.size(); ++i) {
        const std::size_t before = i == 2 ? 0 : i - 1;
        EXPECT_GE(port->at[i] - port->at[before], kPause - 5ms) << "message " << i;
    }
}

TEST_F(SenderTest, ExclusiveMessagesPassedOnKeepTheirOrderAndThePauseBetweenThem) {
    constexpr auto kPause = 60ms;
    const std::vector<MidiMessage> sysex = {test::Hex("F0 7E 7F 09 01 F7"), test::Hex("F0 43 10 4C 00 00 7E 00 F7"),
                                            test::Hex("F0 41 10 42 12 40 00 7F 00 41 F7")};
    MidiSender sender(Factory(), events.Fn(), Timing(kPause));
    for (const MidiMessage& m : sysex) ASSERT_TRUE(sender.PassOn(m));
    ASSERT_TRUE(sender.PassOn(test::Hex("F8")));
    ASSERT_TRUE(sender.WaitIdle(5s));
    std::lock_guard lk(port->m);
    ASSERT_EQ(port->got.size(), 4u);
    std::vector<MidiMessage> exclusive;
    std::vector<Clock::time_point> when;
    for (std::size_t i = 0; i < port->got.size(); ++i) {
        if (port->got[i].front() != 0xF0) continue;
        exclusive.push_back(port->got[i]);
        when.push_back(port->at[i]);
    }
    EXPECT_EQ(exclusive, sysex);
    for (std::size_t i = 1; i < when.size(); ++i) EXPECT_GE(when[i] - when[i - 1], kPause - 5ms) << i;
    // Nothing of this is reported as a send of the window's.
    EXPECT_FALSE(events.Last());
}

TEST_F(SenderTest, APortKeptOpenForThruStaysOpenPastTheLingerUntilLetGo) {
    MidiSender sender(Factory(), events.Fn(), Timing(10ms));  // linger 50 ms
    sender.SetKeepOpen(true);
    ASSERT_TRUE(sender.PassOn(test::Hex("90 3C 64")));
    ASSERT_TRUE(port->WaitFor([](const auto& got) { return got.size() == 1; }));
    // Well past the linger and the close delay: still open.
    std::unique_lock lk(port->m);
    EXPECT_FALSE(port->cv.wait_for(lk, 300ms, [&] { return port->closes > 0; }));
    lk.unlock();
    sender.SetKeepOpen(false);
    lk.lock();
    EXPECT_TRUE(port->cv.wait_for(lk, 2s, [&] { return port->closes == 1; })) << "let go, it closes after the linger";
    EXPECT_EQ(port->opens, 1);
}

}  // namespace
}  // namespace vantreo::midi
