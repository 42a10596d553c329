// The one walk through a file's chunks and the one through a track's events
// that the reader, writing into a song and telling songs from setup files
// share: what each chunk and event is, where a file or a track is damaged,
// and that a walk skipping channel messages sees the same track as one that
// visits them.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "TestBytes.h"
#include "formats/SmfTrack.h"

namespace vantreo {
namespace {

using test::Hex;
using test::ToHex;
using smf::Channels;
using smf::EventKind;
using smf::TrackEvent;

// An event as a short text: kind, time, and what matters of it.
std::string Describe(const TrackEvent& e) {
    std::string s;
    switch (e.kind) {
    case EventKind::Channel: s = "ch"; break;
    case EventKind::SysEx: s = "F0"; break;
    case EventKind::SysExMore: s = "more"; break;
    case EventKind::Escape: s = "esc"; break;
    case EventKind::Meta: s = "meta" + smf::HexByte(e.metaType); break;
    }
    s += "@" + std::to_string(e.time);
    if (e.running) s += " run";
    s += " [" + ToHex(std::vector<std::uint8_t>(e.data.begin(), e.data.end())) + "]";
    if (e.kind == EventKind::SysEx || e.kind == EventKind::SysExMore) s += e.EndsMessage() ? " ends" : " open";
    return s;
}

struct Walked {
    std::vector<std::string> events;
    std::optional<smf::Damage> damage;
};

template <Channels channels>
Walked Walk(const std::vector<std::uint8_t>& track) {
    Walked w;
    w.damage = smf::WalkTrack<channels>(track, [&](const TrackEvent& e) {
        w.events.push_back(Describe(e));
        return true;
    });
    return w;
}

struct TrackCase {
    const char* name;
    const char* track;
    std::vector<std::string> events;
    const char* damage;  // what, or "" for none
    std::size_t damageAt;
};

const TrackCase kTracks[] = {
    {"notes in running status, a program change, end of track",
     "00 90 3C 64  10 3E 64  00 C0 05  08 80 3C 00  00 FF 2F 00",
     {"ch@0 [3C 64]", "ch@16 run [3E 64]", "ch@16 [05]", "ch@24 [3C 00]", "meta2Fh@24 []"}, "", 0},
    {"what follows the end of track is not played",
     "00 FF 2F 00  00 90 3C 64", {"meta2Fh@0 []"}, "", 0},
    {"a message split over an F0 and two F7 events",
     "00 F0 03 42 30 00  05 F7 02 4B 41  00 F7 01 F7",
     {"F0@0 [42 30 00] open", "more@5 [4B 41] open", "more@5 [F7] ends"}, "", 0},
    {"an F7 event outside a message is an escape",
     "00 F7 04 F0 7E 7F F7  00 F0 02 01 F7",
     {"esc@0 [F0 7E 7F F7]", "F0@0 [01 F7] ends"}, "", 0},
    {"running status carried on across a system-exclusive event",
     "00 B0 07 64  00 F0 01 F7  00 0A 40", {"ch@0 [07 64]", "F0@0 [F7] ends", "ch@0 run [0A 40]"}, "", 0},
    {"a delta time of four bytes",
     "FF FF FF 7F 90 3C 64", {"ch@268435455 [3C 64]"}, "", 0},
    {"a delta time of five bytes", "FF FF FF FF 01 90 3C 64", {}, "デルタタイムが読めません", 0},
    {"a data byte without a status", "00 3C 64", {}, "ステータスのないデータバイト 3Ch", 1},
    {"a channel message cut off", "00 90 3C 64  00 90 3C", {"ch@0 [3C 64]"}, "イベントが途中で切れています", 4},
    {"a status byte among a channel message's data", "00 90 3C 90", {}, "チャンネルメッセージのデータが不正です", 3},
    {"a system-exclusive event longer than the track", "00 F0 05 42 30", {},
     "イベントの長さがトラックの末尾を越えています", 0},
    {"an F0 event while a message is still open", "00 F0 01 42  00 F0 01 F7", {"F0@0 [42] open"},
     "システムエクスクルーシブに F7 がありません", 4},
    {"a message still open at the end of the track", "00 F0 01 42  00 FF 2F 00", {"F0@0 [42] open", "meta2Fh@0 []"},
     "システムエクスクルーシブに F7 がありません", 8},
    {"a meta event cut off after FF", "00 FF", {}, "メタイベントが途中で切れています", 0},
    {"a status that is no event", "00 F4 00", {}, "不明なステータス F4h", 0},
    {"a delta time with no event after it", "00 90 3C 64  00", {"ch@0 [3C 64]"}, "イベントが途中で切れています", 4},
    {"delta times longer than they need be, between runs",
     "00 90 3C 64  81 00 3C 00  00 FF 01 00  80 05 B0 07 64  05 40 00", {"ch@0 [3C 64]", "ch@128 run [3C 00]",
      "meta01h@128 []", "ch@133 [07 64]", "ch@138 run [40 00]"}, "", 0},
    {"a run that starts in running status after a meta event, cut off at the end",
     "00 C0 05  00 FF 01 00  10 06  10 07  10", {"ch@0 [05]", "meta01h@0 []", "ch@16 run [06]", "ch@32 run [07]"},
     "イベントが途中で切れています", 11},
};

// Named in test listings by its row.
void PrintTo(const TrackCase& c, std::ostream* os) { *os << c.name; }

class WalkTrackTest : public ::testing::TestWithParam<TrackCase> {};

TEST_P(WalkTrackTest, GivesEachEventAndTheDamage) {
    const TrackCase& c = GetParam();
    const Walked w = Walk<Channels::Visit>(Hex(c.track));
    EXPECT_EQ(w.events, c.events);
    if (*c.damage == '\0') {
        EXPECT_FALSE(w.damage) << w.damage->what;
    } else {
        ASSERT_TRUE(w.damage);
        EXPECT_EQ(w.damage->what, c.damage);
        EXPECT_EQ(w.damage->at, c.damageAt);
    }
}

// The reader skips channel messages: it must see every other event, and the
// same damage, as a walk that visits them all.
TEST_P(WalkTrackTest, SkippingChannelMessagesSeesTheSameTrack) {
    const std::vector<std::uint8_t> track = Hex(GetParam().track);
    const Walked all = Walk<Channels::Visit>(track);
    const Walked skipping = Walk<Channels::Skip>(track);
    std::vector<std::string> others;
    for (const std::string& e : all.events)
        if (e.rfind("ch@", 0) != 0) others.push_back(e);
    EXPECT_EQ(skipping.events, others);
    ASSERT_EQ(skipping.damage.has_value(), all.damage.has_value());
    if (all.damage) {
        EXPECT_EQ(skipping.damage->what, all.damage->what);
        EXPECT_EQ(skipping.damage->at, all.damage->at);
    }
}

// Writing into a song takes channel messages a run at a time: the runs must
// be the walk's channel messages grouped between the other events, with the
// same bytes and times, whatever the track holds, and ForEachInRun must give
// back each message of a run as the walk that visits them gives it.
TEST_P(WalkTrackTest, RunsAreTheChannelMessagesBetweenTheOtherEvents) {
    const std::vector<std::uint8_t> track = Hex(GetParam().track);
    // The expected runs, from a walk that visits each message.
    struct Run {
        std::vector<TrackEvent> events;
        std::uint64_t timeBefore = 0;
    };
    std::vector<Run> expected;
    std::vector<std::string> others;
    bool open = false;
    std::uint64_t prevTime = 0;
    const auto all = smf::WalkTrack(track, [&](const TrackEvent& e) {
        if (e.kind == EventKind::Channel) {
            if (!open) expected.push_back({{}, prevTime});
            expected.back().events.push_back(e);
            open = true;
        } else {
            others.push_back(Describe(e));
            open = false;
        }
        prevTime = e.time;
        return true;
    });

    std::vector<smf::ChannelRun> runs;
    std::vector<std::string> seen;
    const auto walked = smf::WalkTrack<Channels::Runs>(
        track,
        [&](const TrackEvent& e) {
            seen.push_back(Describe(e));
            return true;
        },
        [&](const smf::ChannelRun& r) {
            runs.push_back(r);
            return true;
        });
    EXPECT_EQ(seen, others);
    ASSERT_EQ(walked.has_value(), all.has_value());
    if (all) {
        EXPECT_EQ(walked->what, all->what);
        EXPECT_EQ(walked->at, all->at);
    }

    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        const smf::ChannelRun& r = runs[i];
        const std::vector<TrackEvent>& ev = expected[i].events;
        EXPECT_EQ(r.at, ev.front().at);
        EXPECT_EQ(r.end, ev.back().end);
        EXPECT_EQ(r.timeBefore, expected[i].timeBefore);
        EXPECT_EQ(r.firstTime, ev.front().time);
        EXPECT_EQ(r.lastTime, ev.back().time);
        EXPECT_EQ(r.firstStatus, ev.front().status);
        EXPECT_EQ(r.lastStatus, ev.back().status);
        EXPECT_EQ(r.startsRunning, ev.front().running);
        bool shortest = true;
        std::uint64_t before = expected[i].timeBefore;
        for (const TrackEvent& e : ev) {
            shortest = shortest && e.statusAt - e.at == smf::ShortestVlqSize(e.time - before);
            before = e.time;
        }
        EXPECT_EQ(r.shortest, shortest);

        std::vector<std::string> again;
        std::vector<std::string> want;
        smf::ForEachInRun(track, r, [&](const TrackEvent& e) {
            again.push_back(Describe(e) + " " + std::to_string(e.at) + "-" + std::to_string(e.end));
        });
        for (const TrackEvent& e : ev) want.push_back(Describe(e) + " " + std::to_string(e.at) + "-" + std::to_string(e.end));
        EXPECT_EQ(again, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Tracks, WalkTrackTest, ::testing::ValuesIn(kTracks), [](const auto& row) {
    std::string name;
    for (const char* p = row.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(WalkTrack, StopsWhereTheVisitorSays) {
    // Damage after the point the visitor stops at is not looked at.
    const std::vector<std::uint8_t> track = Hex("00 90 3C 64  00 80 3C 00  00 F4");
    int seen = 0;
    const auto damage = smf::WalkTrack(track, [&](const TrackEvent&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(damage);
}

// --- Chunks ----------------------------------------------------------------

// A chunk as a short text: track or other, where it starts, its body's size,
// and whether the end of the file cut it short.
std::string Describe(const smf::Chunk& c) {
    return std::string(c.track ? "track" : "other") + "@" + std::to_string(c.at) + ":" +
           std::to_string(c.body.size()) + (c.cut ? " cut" : "");
}

struct WalkedChunks {
    std::vector<std::string> chunks;
    std::optional<smf::Damage> damage;
};

template <smf::CutChunks cut>
WalkedChunks WalkAll(const std::vector<std::uint8_t>& file, unsigned tracks) {
    WalkedChunks w;
    w.damage = smf::WalkChunks<cut>(file, 0, tracks, [&](const smf::Chunk& c) {
        w.chunks.push_back(Describe(c));
        return true;
    });
    return w;
}

// "4D 54 72 6B" is "MTrk", "58 46 49 48" another maker's "XFIH".
struct ChunkCase {
    const char* name;
    const char* file;  // the chunks after the header chunk
    unsigned tracks;   // as the header counts them
    std::vector<std::string> chunks;  // as a walk that visits a cut chunk sees them
    const char* damage;  // what, or "" for none
    std::size_t damageAt;
};

const ChunkCase kChunks[] = {
    {"two tracks with a chunk of another kind between them",
     "4D 54 72 6B 00 00 00 04 00 FF 2F 00  58 46 49 48 00 00 00 02 01 02  4D 54 72 6B 00 00 00 00", 2,
     {"track@0:4", "other@12:2", "track@22:0"}, "", 0},
    {"what follows the tracks the header counts is not walked",
     "4D 54 72 6B 00 00 00 00  4D 54 72 6B FF FF FF FF", 1, {"track@0:0"}, "", 0},
    {"fewer tracks than the header counts", "4D 54 72 6B 00 00 00 00  58 46 49 48 00 00 00 00", 2,
     {"track@0:0", "other@8:0"}, "トラックが足りません", 16},
    {"a chunk's head cut short", "4D 54 72 6B 00 00", 1, {}, "トラックが足りません", 0},
    {"a track longer than the file", "4D 54 72 6B 00 00 00 05 00 FF 2F", 1, {"track@0:3 cut"},
     "チャンクの長さがファイルの末尾を越えています", 4},
    {"a chunk of another kind longer than the file", "4D 54 72 6B 00 00 00 00  58 46 49 48 00 00 01 00 01", 2,
     {"track@0:0", "other@8:1 cut"}, "チャンクの長さがファイルの末尾を越えています", 12},
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

class WalkChunksTest : public ::testing::TestWithParam<ChunkCase> {};

void ExpectDamage(const std::optional<smf::Damage>& damage, const ChunkCase& c) {
    if (*c.damage == '\0') {
        EXPECT_FALSE(damage) << damage->what;
    } else {
        ASSERT_TRUE(damage);
        EXPECT_EQ(damage->what, c.damage);
        EXPECT_EQ(damage->at, c.damageAt);
    }
}

// A reader that refuses a damaged file never sees the chunk cut short.
TEST_P(WalkChunksTest, GivesEachWholeChunkAndTheDamage) {
    const ChunkCase& c = GetParam();
    const WalkedChunks w = WalkAll<smf::CutChunks::Refuse>(Hex(c.file), c.tracks);
    std::vector<std::string> whole;
    for (const std::string& d : c.chunks)
        if (d.find(" cut") == std::string::npos) whole.push_back(d);
    EXPECT_EQ(w.chunks, whole);
    ExpectDamage(w.damage, c);
}

// One that only looks for something sees it as far as the file holds it,
// and hears of the same damage.
TEST_P(WalkChunksTest, VisitingACutChunkSeesItAsFarAsItGoes) {
    const ChunkCase& c = GetParam();
    const WalkedChunks w = WalkAll<smf::CutChunks::Visit>(Hex(c.file), c.tracks);
    EXPECT_EQ(w.chunks, c.chunks);
    ExpectDamage(w.damage, c);
}

INSTANTIATE_TEST_SUITE_P(Chunks, WalkChunksTest, ::testing::ValuesIn(kChunks), [](const auto& row) {
    std::string name;
    for (const char* p = row.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(WalkChunks, StartsWhereTheHeaderEndsAndStopsWhereTheVisitorSays) {
    // A header chunk of 6 bytes, then a track, then a chunk too long for the
    // file: the visitor stops at the track, so the damage is not looked at.
    const std::vector<std::uint8_t> file =
        Hex("4D 54 68 64 00 00 00 06 00 01 00 02 00 60  4D 54 72 6B 00 00 00 00  58 46 49 48 00 00 01 00");
    std::vector<std::string> seen;
    const auto damage = smf::WalkChunks(file, 14, 2, [&](const smf::Chunk& c) {
        seen.push_back(Describe(c));
        return false;
    });
    EXPECT_EQ(seen, std::vector<std::string>{"track@14:0"});
    EXPECT_FALSE(damage);
}

TEST(ForEachEscapedMessage, FindsTheCompleteMessagesAndWhereTheyStand) {
    // A message, a byte between messages, one broken off by a status byte,
    // one restarted by a second F0, one without its F7.
    const std::vector<std::uint8_t> packet = Hex("F0 01 F7  00  F0 02 90 03 F7  F0 04 F0 05 F7  F0 06");
    std::vector<std::string> found;
    smf::ForEachEscapedMessage(packet, [&](const smf::SysExHead& m, std::size_t from, std::size_t to) {
        found.push_back(std::to_string(from) + "-" + std::to_string(to) + ":" + std::to_string(m.total()));
    });
    EXPECT_EQ(found, (std::vector<std::string>{"0-3:3", "11-14:3"}));
}

}  // namespace
}  // namespace vantreo
