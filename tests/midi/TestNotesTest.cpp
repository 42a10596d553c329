// Test notes: the phrase, the player's bookkeeping, and the sender putting
// the notes between its messages and ending every note it started (a port
// double here; the JACK back end in JackTestNotesTest).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "RecordingPort.h"
#include "TestBytes.h"
#include "midi/MidiSender.h"
#include "midi/TestNotes.h"

namespace vantreo::midi {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// --- The phrase and the player ----------------------------------------------

struct PassCase {
    const char* name;
    TestNoteSettings settings;
    std::vector<std::pair<int, std::string>> pass;  // time, message as hex
};

TEST(TestPhraseTest, EachPhraseAsTimedMessages) {
    const PassCase table[] = {
        {"default: C major chord around middle C, channel 1, velocity 100, every 2 s",
         {},
         {{0, "90 3C 64"}, {0, "90 40 64"}, {0, "90 43 64"}, {1500, "80 3C 40"}, {1500, "80 40 40"}, {1500, "80 43 40"}}},
        {"single note on channel 16", {16, TestPhrase::Single, 1, 1000}, {{0, "9F 3C 01"}, {750, "8F 3C 40"}}},
        {"arpeggio: each note ends as the next begins",
         {10, TestPhrase::Arpeggio, 127, 2000},
         {{0, "99 3C 7F"},
          {375, "89 3C 40"}, {375, "99 40 7F"},
          {750, "89 40 40"}, {750, "99 43 7F"},
          {1125, "89 43 40"}, {1125, "99 48 7F"},
          {1500, "89 48 40"}}},
        {"out-of-range settings are brought into range",
         {0, TestPhrase::Single, 300, 10},
         {{0, "90 3C 7F"}, {375, "80 3C 40"}}},
    };
    for (const PassCase& c : table) {
        std::vector<std::pair<int, std::string>> got;
        for (const TimedMessage& t : PhrasePass(c.settings)) got.push_back({t.atMs, test::ToHex(t.message)});
        EXPECT_EQ(got, c.pass) << c.name;
    }
    EXPECT_EQ(test::ToHex(AllNotesOff(3)), "B2 7B 00");
    for (TestPhrase p : {TestPhrase::Single, TestPhrase::Chord, TestPhrase::Arpeggio})
        EXPECT_EQ(PhraseFromName(PhraseName(p)), p);
    EXPECT_EQ(PhraseFromName("scale"), std::nullopt);
}

TEST(TestPlayerTest, KeepsCountOfTheNotesSoundingAndEndsThemAll) {
    TestNotePlayer p;
    const auto t0 = Clock::time_point{} + 1h;
    EXPECT_EQ(p.NextDue(), std::nullopt);
    EXPECT_TRUE(p.Stop().empty()) << "nothing was playing";
    EXPECT_TRUE(p.Start({}, t0).empty());
    EXPECT_EQ(p.NextDue(), t0);
    EXPECT_EQ(p.TakeDue(t0).size(), 3u);
    EXPECT_EQ(p.Sounding(), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(p.NextDue(), t0 + 1500ms);
    EXPECT_TRUE(p.TakeDue(t0 + 1499ms).empty());
    EXPECT_EQ(p.TakeDue(t0 + 1500ms).size(), 3u);
    EXPECT_TRUE(p.Sounding().empty());
    // The next pass begins one interval after the first.
    EXPECT_EQ(p.NextDue(), t0 + 2000ms);
    EXPECT_EQ(p.TakeDue(t0 + 2000ms).size(), 3u);

    // Starting again ends what sounds, on the old channel.
    const std::vector<MidiMessage> ended = p.Start({5, TestPhrase::Single, 90, 1000}, t0 + 2100ms);
    std::vector<std::string> hex;
    for (const auto& m : ended) hex.push_back(test::ToHex(m));
    EXPECT_EQ(hex, (std::vector<std::string>{"80 3C 40", "80 40 40", "80 43 40", "B0 7B 00"}));
    EXPECT_TRUE(p.Sounding().empty());

    // Held up for several passes: it goes on from now instead of catching up.
    EXPECT_EQ(p.TakeDue(t0 + 2100ms).size(), 1u);
    const auto late = p.TakeDue(t0 + 60s);
    EXPECT_LE(late.size(), 3u);
    EXPECT_GT(*p.NextDue(), t0 + 60s);

    p.Stop();
    EXPECT_FALSE(p.Playing());
    EXPECT_EQ(p.NextDue(), std::nullopt);
}

// A first pass held back (the sender keeps the pause after the setup's last
// message before the first chord): every pass still begins a whole interval
// after the one before, the second included, timed from when the first
// actually went out.
TEST(TestPlayerTest, EveryPassBeginsAWholeIntervalAfterTheOneBefore) {
    struct Row {
        const char* name;
        std::chrono::milliseconds heldBack;
    };
    const Row rows[] = {
        {"on time", 0ms},
        {"held back by the default 83 ms pause", 83ms},
        {"held back past the chord's end", 1600ms},
        {"held back by a whole interval", 2000ms},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TestNotePlayer p;
        const auto t0 = Clock::time_point{} + 1h;
        p.Start({}, t0);
        const auto first = t0 + r.heldBack;
        EXPECT_EQ(p.TakeDue(first).size(), 3u) << "the chord's notes";
        EXPECT_EQ(p.NextDue(), first + 1500ms) << "its end";
        EXPECT_EQ(p.TakeDue(first + 1500ms).size(), 3u);
        for (int pass = 1; pass <= 3; ++pass) {
            const auto start = first + pass * 2000ms;
            EXPECT_EQ(p.NextDue(), start) << "pass " << pass;
            const auto due = p.TakeDue(start);
            ASSERT_EQ(due.size(), 3u) << "pass " << pass;
            EXPECT_TRUE(StartsNote(due.front())) << "pass " << pass;
            EXPECT_EQ(p.TakeDue(start + 1500ms).size(), 3u) << "pass " << pass;
        }
    }
}

// --- The sender -------------------------------------------------------------

bool IsSysEx(const MidiMessage& m) { return !m.empty() && m.front() == 0xF0; }

std::size_t CountIf(const std::vector<MidiMessage>& got, const std::function<bool(const MidiMessage&)>& f) {
    return static_cast<std::size_t>(std::count_if(got.begin(), got.end(), f));
}

// Every note started is ended later on the same channel, and All Notes Off
// comes after the last note-on.
void ExpectAllEnded(const std::vector<MidiMessage>& got) {
    std::vector<std::pair<int, int>> sounding;  // channel, note
    std::size_t lastOn = 0;
    bool anyOn = false;
    std::optional<std::size_t> lastAllOff;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const MidiMessage& m = got[i];
        if (StartsNote(m)) {
            sounding.push_back({m[0] & 0x0F, m[1]});
            lastOn = i;
            anyOn = true;
        } else if (EndsNote(m)) {
            auto it = std::find(sounding.begin(), sounding.end(), std::pair<int, int>{m[0] & 0x0F, m[1]});
            if (it != sounding.end()) sounding.erase(it);
        } else if (m.size() == 3 && (m[0] & 0xF0) == 0xB0 && m[1] == 123) {
            sounding.erase(std::remove_if(sounding.begin(), sounding.end(),
                                          [&](const auto& n) { return n.first == (m[0] & 0x0F); }),
                           sounding.end());
            lastAllOff = i;
        }
    }
    EXPECT_TRUE(sounding.empty()) << sounding.size() << " notes left sounding";
    if (anyOn) {
        ASSERT_TRUE(lastAllOff.has_value()) << "no All Notes Off";
        EXPECT_GT(*lastAllOff, lastOn);
    }
}

class NoteSenderTest : public ::testing::Test {
protected:
    OutputFactory Factory() { return test::OpenRecordingPort(port); }
    SenderTiming Timing(std::chrono::milliseconds pause) {
        SenderTiming t;
        t.pause = pause;
        t.stallTimeout = 500ms;
        t.closeDelay = 20ms;
        t.linger = 50ms;
        return t;
    }
    SendEventFn OnEvent() {
        return [this](const SendEvent& e) {
            std::lock_guard lk(em);
            if (e.kind != SendEvent::Progress) ends.push_back(e);
            ecv.notify_all();
        };
    }
    bool WaitForEnd(SendEvent::Kind kind) {
        std::unique_lock lk(em);
        return ecv.wait_for(lk, 5s, [&] {
            return std::any_of(ends.begin(), ends.end(), [&](const SendEvent& e) { return e.kind == kind; });
        });
    }

    std::shared_ptr<test::RecordingPort> port = std::make_shared<test::RecordingPort>();
    std::mutex em;
    std::condition_variable ecv;
    std::vector<SendEvent> ends;
};

// The notes go between the messages of a whole setup, each message whole
// and never two at once; every system-exclusive message is followed by the
// pause before anything else; and stopping ends every note.
TEST_F(NoteSenderTest, NotesGoBetweenTheMessagesAndKeepTheirPause) {
    const FxSetup s = FxSetup::Defaults();
    MidiSender sender(Factory(), OnEvent(), Timing(20ms));
    // An arpeggio every half second: several notes fall within the setup's
    // 32 messages at 20 ms.
    sender.PlayTestNotes({2, TestPhrase::Arpeggio, 80, 500});
    ASSERT_TRUE(port->WaitFor([](const auto& got) { return !got.empty(); }));
    ASSERT_TRUE(sender.Post(WholeSetupUnit(s)));
    ASSERT_TRUE(sender.WaitIdle(5s));
    ASSERT_TRUE(port->WaitFor([](const auto& got) {
        return CountIf(got, [](const MidiMessage& m) { return StartsNote(m); }) >= 8;
    }));
    sender.StopTestNotes();
    ASSERT_TRUE(sender.WaitIdle(5s));
    EXPECT_FALSE(sender.TestNotesPlaying());

    std::lock_guard lk(port->m);
    const auto& got = port->got;
    EXPECT_FALSE(port->overlapped) << "two messages were in the port at once";
    std::vector<MidiMessage> sysex;
    std::optional<std::size_t> first, last;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (IsSysEx(got[i])) {
            EXPECT_EQ(got[i].back(), 0xF7) << "message " << i << " is not whole";
            sysex.push_back(got[i]);
            if (!first) first = i;
            last = i;
        } else {
            EXPECT_EQ(got[i].size(), 3u) << "message " << i;
        }
        if (i > 0 && IsSysEx(got[i - 1])) {
            EXPECT_GE(port->at[i] - port->at[i - 1], 20ms) << "message " << i << " came too soon after a system-exclusive one";
        }
    }
    EXPECT_EQ(sysex, WholeSetupMessages(s)) << "the setup arrived whole and in order";
    ASSERT_TRUE(first && last);
    const auto notesInside = std::count_if(got.begin() + static_cast<std::ptrdiff_t>(*first),
                                           got.begin() + static_cast<std::ptrdiff_t>(*last),
                                           [](const MidiMessage& m) { return !IsSysEx(m); });
    EXPECT_GT(notesInside, 0) << "the notes waited for the whole setup";
    ExpectAllEnded(got);
}

// As the export tool does it: the notes start once the setup was sent, and
// the first chord waits for the pause after the setup's LeadOut. The second
// chord still comes a whole interval after the first.
TEST_F(NoteSenderTest, TheSecondPassComesAWholeIntervalAfterAFirstThatWaitedForThePause) {
    constexpr auto kPause = 250ms;
    constexpr int kIntervalMs = 500;
    MidiSender sender(Factory(), OnEvent(), Timing(kPause));
    ASSERT_TRUE(sender.Post(WordEditUnit(FxSetup::Defaults(), 0)));
    ASSERT_TRUE(sender.WaitIdle(5s));
    sender.PlayTestNotes({1, TestPhrase::Single, 100, kIntervalMs});
    ASSERT_TRUE(port->WaitFor([](const auto& got) { return CountIf(got, StartsNote) >= 2; }))
        << "the second pass never came";
    std::lock_guard lk(port->m);
    std::vector<Clock::time_point> starts;
    std::optional<Clock::time_point> lastSysex;
    for (std::size_t i = 0; i < port->got.size(); ++i) {
        if (StartsNote(port->got[i])) starts.push_back(port->at[i]);
        if (IsSysEx(port->got[i])) lastSysex = port->at[i];
    }
    ASSERT_TRUE(lastSysex.has_value());
    ASSERT_GE(starts.size(), 2u);
    EXPECT_GE(starts[0] - *lastSysex, kPause) << "the first note kept the pause after the LeadOut";
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(starts[1] - starts[0]);
    EXPECT_GE(gap, std::chrono::milliseconds(kIntervalMs - 5)) << "the second pass came early";
    EXPECT_LE(gap, std::chrono::milliseconds(kIntervalMs + 150));
}

// Whichever way the notes end, every note started is ended: the toggle off,
// new settings (a new channel), and the sender going away with notes
// sounding.
TEST_F(NoteSenderTest, EveryWayOfEndingEndsEveryNote) {
    struct Row {
        const char* name;
        std::function<void(std::unique_ptr<MidiSender>&)> end;
    };
    const Row rows[] = {
        {"stopped", [](auto& s) { s->StopTestNotes(); s->WaitIdle(5s); }},
        {"restarted on another channel then stopped",
         [](auto& s) {
             s->PlayTestNotes({9, TestPhrase::Single, 100, 2000});
             s->StopTestNotes();
             s->WaitIdle(5s);
         }},
        {"sender destroyed", [](auto& s) { s.reset(); }},
    };
    for (const Row& r : rows) {
        port = std::make_shared<test::RecordingPort>();
        auto sender = std::make_unique<MidiSender>(Factory(), OnEvent(), Timing(10ms));
        sender->PlayTestNotes({});
        // Stopped in the middle of the chord's sounding.
        ASSERT_TRUE(port->WaitFor([](const auto& got) { return got.size() >= 3; })) << r.name;
        r.end(sender);
        sender.reset();
        std::lock_guard lk(port->m);
        SCOPED_TRACE(r.name);
        ExpectAllEnded(port->got);
        EXPECT_EQ(port->closes, 1) << "the port closed once, after the note-offs";
    }
}

// A port that refuses a message in the middle of the chord: the transfer
// fails, and the notes already started are still ended, since the port
// takes messages again. A port that has gone takes nothing more.
TEST_F(NoteSenderTest, APortFailingMidPhraseStillEndsTheNotes) {
    port->refuseAt = 2;  // the chord's third note
    MidiSender sender(Factory(), OnEvent(), Timing(0ms));
    sender.PlayTestNotes({});
    ASSERT_TRUE(WaitForEnd(SendEvent::Failed));
    ASSERT_TRUE(sender.WaitIdle(5s));
    EXPECT_FALSE(sender.TestNotesPlaying());
    {
        std::scoped_lock lk(port->m, em);
        EXPECT_EQ(ends.back().failure, Failure::SendFailed);
        ASSERT_GE(port->got.size(), 2u);
        EXPECT_TRUE(StartsNote(port->got[0]));
        ExpectAllEnded(port->got);
        EXPECT_EQ(port->closes, 1);
    }

    // Refused in the middle of a setup's transfer, with the chord sounding:
    // the transfer fails and the chord is ended all the same.
    port = std::make_shared<test::RecordingPort>();
    {
        std::lock_guard lk(em);
        ends.clear();
    }
    {
        MidiSender sending(Factory(), OnEvent(), Timing(5ms));
        sending.PlayTestNotes({});
        ASSERT_TRUE(port->WaitFor([](const auto& got) { return got.size() >= 3; }));
        {
            std::lock_guard lk(port->m);
            port->refuseAt = static_cast<int>(port->got.size()) + 10;
        }
        sending.Post(WholeSetupUnit(FxSetup::Defaults()));
        ASSERT_TRUE(WaitForEnd(SendEvent::Failed));
        ASSERT_TRUE(sending.WaitIdle(5s));
        EXPECT_FALSE(sending.TestNotesPlaying());
    }
    {
        std::lock_guard lk(port->m);
        EXPECT_LT(CountIf(port->got, IsSysEx), 32u) << "the transfer went on after the refusal";
        ExpectAllEnded(port->got);
    }

    // Gone after the first note-on: nothing more is sent, and the failure
    // is reported.
    port = std::make_shared<test::RecordingPort>();
    port->vanishAfter = 1;
    {
        std::lock_guard lk(em);
        ends.clear();
    }
    MidiSender gone(Factory(), OnEvent(), Timing(0ms));
    gone.PlayTestNotes({});
    ASSERT_TRUE(WaitForEnd(SendEvent::Failed));
    {
        std::lock_guard lk(em);
        EXPECT_EQ(ends.back().failure, Failure::PortVanished);
    }
    EXPECT_FALSE(gone.TestNotesPlaying());
    std::lock_guard lk(port->m);
    EXPECT_EQ(port->got.size(), 1u);
}

}  // namespace
}  // namespace vantreo::midi
