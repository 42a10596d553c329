// What arrives at an input port: the bytes put back together into whole
// messages, and the effect messages among them read as the module reads
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestBytes.h"
#include "TestMessages.h"
#include "midi/Follow.h"
#include "midi/Input.h"
#include "midi/SendQueue.h"
#include "model/FxCfg.h"

namespace vantreo::midi {
namespace {

using test::Hex;
using test::ToHex;

// The messages that come out of the packets, one hex line each.
std::vector<std::string> Assemble(MessageAssembler& a, const std::vector<std::string>& packets) {
    std::vector<std::string> out;
    for (const std::string& p : packets) {
        const std::vector<std::uint8_t> bytes = Hex(p);
        a.Feed(bytes, [&](const MidiMessage& m) { out.push_back(ToHex(m)); });
    }
    return out;
}

struct AssemblyCase {
    const char* name;
    std::vector<std::string> packets;
    std::vector<std::string> messages;
    std::uint64_t dropped = 0;
};

TEST(MessageAssembler, PutsWholeMessagesBackTogether) {
    const std::vector<AssemblyCase> cases = {
        {"one message a packet", {"90 3C 64", "80 3C 00", "B0 07 64"}, {"90 3C 64", "80 3C 00", "B0 07 64"}},
        {"several in one packet", {"90 3C 64 C0 05 F8"}, {"90 3C 64", "C0 05", "F8"}},
        {"running status completed", {"90 3C 64 3E 64", "40 00"}, {"90 3C 64", "90 3E 64", "90 40 00"}},
        {"a note split over packets", {"90", "3C", "64"}, {"90 3C 64"}},
        {"exclusive split in two", {"F0 43 10 4C", "00 00 7E 00 F7"}, {"F0 43 10 4C 00 00 7E 00 F7"}},
        {"exclusive split in three with a clock inside",
         {"F0 41 10", "42 F8 12", "40 F7"},
         {"F8", "F0 41 10 42 12 40 F7"}},
        {"exclusive ends running status", {"90 3C 64 F0 42 30 42 00 01 F7 3C 00"}, {"90 3C 64", "F0 42 30 42 00 01 F7"}},
        {"system common", {"F2 10 20 F1 05 F6 F3 02"}, {"F2 10 20", "F1 05", "F6", "F3 02"}},
        {"real time alone", {"FA", "F8", "FC", "FE", "FF"}, {"FA", "F8", "FC", "FE", "FF"}},
        {"stray data and a stray end are no message", {"3C 64", "F7", "90 3C 64"}, {"90 3C 64"}},
        {"exclusive cut short by a status byte is dropped", {"F0 43 10", "90 3C 64"}, {"90 3C 64"}, 1},
        {"a note cut short by another is dropped", {"90 3C 80 3C 00"}, {"80 3C 00"}, 1},
    };
    for (const AssemblyCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageAssembler a;
        EXPECT_EQ(Assemble(a, c.packets), c.messages);
        EXPECT_EQ(a.Dropped(), c.dropped);
    }
}

TEST(MessageAssembler, DropsAndCountsAnOverlongExclusiveMessageWhole) {
    MessageAssembler a(16);
    // 16 bytes pass; 17 do not, in one packet or spread over several, and
    // nothing of the long one comes out, not even its end.
    const std::string fits = "F0 7D 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D F7";
    EXPECT_EQ(Assemble(a, {fits}), std::vector<std::string>{fits});
    EXPECT_EQ(Assemble(a, {"F0 7D 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E F7"}), std::vector<std::string>{});
    EXPECT_EQ(Assemble(a, {"F0 7D 01 02 03 04 05", "06 07 08 09 0A 0B", "0C 0D 0E 0F 10 11 12 F7", "B0 07 64"}),
              std::vector<std::string>{"B0 07 64"});
    EXPECT_EQ(a.Dropped(), 2u);
}

TEST(MessageAssembler, ALossDropsTheMessageBegun) {
    MessageAssembler a;
    EXPECT_TRUE(Assemble(a, {"F0 43 10 4C"}).empty());
    a.Lost();
    // The rest arrives, but its beginning may be gone: nothing comes out.
    EXPECT_EQ(Assemble(a, {"00 00 7E 00 F7", "90 3C 64"}), std::vector<std::string>{"90 3C 64"});
    EXPECT_EQ(a.Dropped(), 1u);
    a.Lost();  // nothing begun: nothing counted
    EXPECT_EQ(a.Dropped(), 1u);
}

// The messages of a live send read by a follower, one diff per message.
std::vector<SetupDiff> Follow(Follower& f, const std::vector<MidiMessage>& ms) {
    std::vector<SetupDiff> out;
    for (const MidiMessage& m : ms) out.push_back(f.Take(m));
    return out;
}

SetupDiff Words(std::vector<int> words) { return {std::move(words), false}; }
SetupDiff Name() { return {{}, true}; }

TEST(Follower, AWholeSetupSetsEverySettingOnceAndTheNameAtItsLastByte) {
    FxSetup song = FxSetup::Defaults();
    song.cfg[Fx1Type] = 7;
    song.cfg[Fx2Amount] = 55;
    song.cfg[Fx1Efct1] = -15;
    song.name = "Song";
    Follower f;  // nothing known: every setting counts
    const std::vector<SetupDiff> got = Follow(f, WholeSetupMessages(song));
    ASSERT_EQ(got.size(), 32u);
    SetupDiff all;
    for (const SetupDiff& d : got) {
        all.words.insert(all.words.end(), d.words.begin(), d.words.end());
        all.name = all.name || d.name;
    }
    std::vector<int> every;
    for (int w = 0; w < kFxWordCount; ++w) every.push_back(w);
    // Each word once (its family B twin sets the same value again), the
    // name once, at the eighth name message.
    EXPECT_EQ(all, (SetupDiff{every, true}));
    EXPECT_EQ(got[8], Name());
    EXPECT_EQ(f.Setup(), song);
}

TEST(Follower, FromAKnownSetupOnlyWhatDiffersCounts) {
    const FxSetup start = FxSetup::Defaults();
    FxSetup edited = start;
    edited.cfg[Place] = 1;
    Follower f(start);
    // The whole setup again changes only the word that differs.
    std::vector<SetupDiff> got = Follow(f, WholeSetupMessages(edited));
    std::vector<SetupDiff> expected(32);
    expected[9 + 2 * Place] = Words({Place});
    EXPECT_EQ(got, expected);
    // A word edit in family B alone, on another channel, then a name edit.
    EXPECT_EQ(f.Take(test::WordB(Fx2Source, 1)), Words({Fx2Source}));
    edited.cfg[Fx2Source] = 1;
    edited.name = "Abc";
    got = Follow(f, NameEditMessages(edited));
    expected.assign(10, SetupDiff{});
    expected[8] = Name();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(f.Setup(), edited);
}

TEST(Follower, ANameCutShortEndsAtTheNextExclusiveMessage) {
    Follower f(FxSetup::Defaults());
    EXPECT_TRUE(f.Take(test::NameByte(0, 'X')).Empty());
    EXPECT_TRUE(f.Take(test::NameByte(1, 'Y')).Empty());
    // Music in between ends nothing.
    EXPECT_TRUE(f.Take(Hex("90 3C 64")).Empty());
    EXPECT_EQ(f.Take(Hex("F0 42 30 42 00 01 F7")), Name());  // LeadOut
    EXPECT_EQ(f.Setup().name, "XYv/Cho");
    // A run no message ends is ended by Flush; an unchanged name is no change.
    EXPECT_TRUE(f.Take(test::NameByte(0, 'X')).Empty());
    EXPECT_TRUE(f.Flush().Empty());
    EXPECT_TRUE(f.Flush().Empty());
}

TEST(Follower, WhatIsNoEffectMessageChangesNothing) {
    Follower f(FxSetup::Defaults());
    for (const char* m : {"90 3C 64", "F8", "F0 43 10 4C 00 00 7E 00 F7", "F0 42 30 42 00 05 F7",
                          "F0 42 30 42 08 7F 7F 01 00 F7", "F0 42 30 42 08 08 00 01 00"}) {
        SCOPED_TRACE(m);
        EXPECT_TRUE(f.Take(Hex(m)).Empty());
    }
    EXPECT_EQ(f.Setup(), FxSetup::Defaults());
}

}  // namespace
}  // namespace vantreo::midi
