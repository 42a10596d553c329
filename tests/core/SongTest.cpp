// Writing the setup into songs made by other programs: the module must end the
// song in the setup written, and nothing of the music may move or change.
//
// The songs are compared through a small event lister of this test's own,
// not through the code under test: every track as (absolute time, event with
// its status byte) in file order, and every byte that is not a track as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "SafeWriteHelpers.h"
#include "TestBytes.h"
#include "TestMessages.h"
#include "bench/BigSong.h"
#include "fileio/SongFile.h"
#include "formats/Prt.h"
#include "formats/Reader.h"
#include "formats/Smf.h"
#include "formats/Song.h"
#include "formats/Syx.h"

namespace vantreo {
namespace {

using test::Hex;
using test::TempDir;
using test::ToHex;
using test::Vlq;
using test::Chunk;
using test::NameByte;
using test::WordA;
using test::WordB;

// --- An independent event lister ---------------------------------------------

struct Listed {
    std::uint64_t time;
    Bytes event;  // status byte (written out even where the file ran on), then the data; for a
                  // system-exclusive or meta event its bytes without the length
    bool operator==(const Listed&) const = default;
};

struct ListedTrack {
    std::vector<Listed> events;  // without the end of track
    std::optional<std::uint64_t> end;  // when the end of track comes
    Bytes afterEnd;
};

struct ListedSong {
    Bytes header;                   // the whole header chunk
    std::vector<Bytes> others;      // every chunk that is not a track, and trailing bytes, in order
    std::vector<ListedTrack> tracks;
    // Running status right after an exclusive or meta event, which the
    // standard does not allow (it is taken, but nothing may write it).
    bool statusRunsAcross = false;
    // A delta time longer than it need be (its first byte 80h): readers
    // take it, and writing writes each delta time in its shortest form.
    bool longDelta = false;
};

std::uint32_t Num(const Bytes& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    return v;
}

ListedSong List(const Bytes& f) {
    ListedSong s;
    const std::size_t headEnd = 8 + Num(f, 4, 4);
    s.header.assign(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(headEnd));
    const std::uint32_t tracks = Num(f, 10, 2);
    std::size_t pos = headEnd;
    while (pos < f.size()) {
        if (s.tracks.size() == tracks || f.size() - pos < 8) {
            s.others.emplace_back(f.begin() + static_cast<std::ptrdiff_t>(pos), f.end());
            break;
        }
        const std::size_t end = pos + 8 + Num(f, pos + 4, 4);
        if (std::string(f.begin() + static_cast<std::ptrdiff_t>(pos), f.begin() + static_cast<std::ptrdiff_t>(pos + 4)) != "MTrk") {
            s.others.emplace_back(f.begin() + static_cast<std::ptrdiff_t>(pos), f.begin() + static_cast<std::ptrdiff_t>(end));
            pos = end;
            continue;
        }
        ListedTrack t;
        std::size_t p = pos + 8;
        std::uint64_t time = 0;
        std::uint8_t running = 0;  // carried across exclusive and meta events, as some sequencers do
        bool afterOther = false;
        auto vlq = [&] {
            std::uint32_t v = 0;
            while (f.at(p) & 0x80) v = (v << 7) | (f.at(p++) & 0x7F);
            return (v << 7) | f.at(p++);
        };
        while (p < end) {
            if (f.at(p) == 0x80) s.longDelta = true;
            time += vlq();
            if (!(f.at(p) & 0x80) && afterOther) s.statusRunsAcross = true;
            const std::uint8_t status = (f.at(p) & 0x80) ? f.at(p++) : running;
            Listed e{time, {status}};
            afterOther = status >= 0xF0;
            if (status < 0xF0) {
                running = status;
                const std::size_t n = (status & 0xE0) == 0xC0 ? 1 : 2;
                e.event.insert(e.event.end(), f.begin() + static_cast<std::ptrdiff_t>(p), f.begin() + static_cast<std::ptrdiff_t>(p + n));
                p += n;
            } else {
                if (status == 0xFF) e.event.push_back(f.at(p++));
                const std::uint32_t n = vlq();
                e.event.insert(e.event.end(), f.begin() + static_cast<std::ptrdiff_t>(p), f.begin() + static_cast<std::ptrdiff_t>(p + n));
                p += n;
                if (status == 0xFF && e.event[1] == 0x2F) {
                    t.end = time;
                    t.afterEnd.assign(f.begin() + static_cast<std::ptrdiff_t>(p), f.begin() + static_cast<std::ptrdiff_t>(end));
                    break;
                }
            }
            t.events.push_back(std::move(e));
        }
        s.tracks.push_back(std::move(t));
        pos = end;
    }
    return s;
}

std::string Show(const std::vector<Listed>& events) {
    std::ostringstream o;
    for (const Listed& e : events) o << "  @" << e.time << ": " << ToHex(e.event) << "\n";
    return o.str();
}

// --- Building songs -------------------------------------------------------------

// One event as the file has it, after its delta. setup: a piece of a message
// that writing into the song must take out; keptAs: what is left of an escape
// packet with a setup message cut out of it (listed form).
struct Ev {
    std::uint32_t delta;
    Bytes raw;
    bool setup = false;
    Bytes keptAs = {};
    bool longDelta = false;  // the delta time written a byte longer than it need be (80h first)
};

Bytes SysEx(const Bytes& msg) {  // F0, length, the message after F0
    Bytes e{0xF0};
    const Bytes len = Vlq(static_cast<std::uint32_t>(msg.size() - 1));
    e.insert(e.end(), len.begin(), len.end());
    e.insert(e.end(), msg.begin() + 1, msg.end());
    return e;
}
Bytes Packet(std::uint8_t status, const Bytes& bytes) {  // F0 or F7, length, bytes
    Bytes e{status};
    const Bytes len = Vlq(static_cast<std::uint32_t>(bytes.size()));
    e.insert(e.end(), len.begin(), len.end());
    e.insert(e.end(), bytes.begin(), bytes.end());
    return e;
}

struct TrackPlan {
    std::vector<Ev> events;
    std::optional<std::uint32_t> endDelta = 0;  // nothing: the track has no end of track
    Bytes afterEnd = {};
};

Bytes TrackChunk(const TrackPlan& t) {
    Bytes body;
    for (const Ev& e : t.events) {
        if (e.longDelta) body.push_back(0x80);
        const Bytes d = Vlq(e.delta);
        body.insert(body.end(), d.begin(), d.end());
        body.insert(body.end(), e.raw.begin(), e.raw.end());
    }
    if (t.endDelta) {
        const Bytes d = Vlq(*t.endDelta);
        body.insert(body.end(), d.begin(), d.end());
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
    }
    body.insert(body.end(), t.afterEnd.begin(), t.afterEnd.end());
    return Chunk("MTrk", body);
}

// A song: its tracks, and optionally other chunks before a track (by index) or
// after all of them.
struct SongPlan {
    int format = 1;
    std::uint16_t division = 480;
    std::vector<TrackPlan> tracks;
    Bytes headerExtra = {};                      // header bytes past the six
    std::vector<std::pair<std::size_t, Bytes>> chunksBefore = {};  // (track index, chunk)
    Bytes trailing = {};

    Bytes File() const {
        Bytes head = {0, static_cast<std::uint8_t>(format), 0, static_cast<std::uint8_t>(tracks.size()),
                      static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)};
        head.insert(head.end(), headerExtra.begin(), headerExtra.end());
        Bytes f = Chunk("MThd", head);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            for (const auto& [at, c] : chunksBefore) {
                if (at == i) f.insert(f.end(), c.begin(), c.end());
            }
            const Bytes c = TrackChunk(tracks[i]);
            f.insert(f.end(), c.begin(), c.end());
        }
        f.insert(f.end(), trailing.begin(), trailing.end());
        return f;
    }
};

// Messages the songs hold.
const Bytes kGmOn = Hex("F0 7E 7F 09 01 F7");
const Bytes kGsReset = Hex("F0 41 10 42 12 40 00 7F 00 41 F7");
const Bytes kXgOn = Hex("F0 43 10 4C 00 00 7E 00 F7");
const Bytes kLeadIn2(LeadIn2.begin(), LeadIn2.end());
const Bytes kLeadOut(LeadOut.begin(), LeadOut.end());

FxSetup Written() {
    FxSetup s = FxSetup::Defaults();
    s.cfg[Fx1Type] = 33;
    s.cfg[Fx1Amount] = -7;
    s.cfg[Fx2Efct2] = 100;
    s.cfg[Place] = 1;
    s.name = "Song 1";
    return s;
}

// The events the setup adds, in order, in listed form.
std::vector<Bytes> Ours(const ParaList& list) {
    std::vector<Bytes> out{kLeadIn2};
    for (std::int32_t i = 0; i < list.count; ++i) {
        const auto m = SysExOf(list.msg[static_cast<std::size_t>(i)]);
        out.emplace_back(m.begin(), m.end());
    }
    out.push_back(kLeadOut);
    for (Bytes& b : out) b.pop_back(), b.erase(b.begin()), b.insert(b.begin(), 0xF0), b.push_back(0xF7);
    return out;
}

// --- The songs ---------------------------------------------------------------------

// Ticks from LeadIn2 to the first entry, from one entry to the next, from the
// last entry to LeadOut.
struct Gaps {
    std::uint64_t first, entry, leadOut;
};
constexpr Gaps Ppq(std::uint64_t entry) { return {4 * entry, entry, 2 * entry}; }

struct SongCase {
    const char* name;
    std::function<SongPlan()> song;
    int removed;            // effect messages in it
    unsigned track;         // the track the setup goes into, from 1
    std::uint64_t leadIn2;  // the tick of LeadIn2
    Gaps gaps;
    bool noteTooEarly;
};
void PrintTo(const SongCase& c, std::ostream* os) { *os << c.name; }

// Notes a few bars into the song, as a sequencer leaves room for the setup.
std::vector<Ev> Tune(std::uint8_t ch, std::uint32_t firstDelta) {
    const auto on = static_cast<std::uint8_t>(0x90 | ch);
    const auto cc = static_cast<std::uint8_t>(0xB0 | ch);
    return {
        {0, {cc, 0x07, 0x64}},
        {0, {0x0A, 0x40}},  // running status: another controller
        {0, {static_cast<std::uint8_t>(0xC0 | ch), 0x30}},
        // A modulation ramp in running status through the time the setup takes.
        {firstDelta / 4, {cc, 0x01, 0x00}},
        {firstDelta / 4, {0x01, 0x20}},
        {firstDelta / 4, {0x01, 0x40}},
        {firstDelta - 3 * (firstDelta / 4), {on, 0x3C, 0x64}},
        {0, {0x40, 0x64}},  // running status
        {240, {0x3C, 0x00}},  // note off as a note on with velocity 0, running
        {0, {0x40, 0x00}},
        {240, {static_cast<std::uint8_t>(0xE0 | ch), 0x00, 0x48}},
        {0, {on, 0x43, 0x50}},
        {480, {static_cast<std::uint8_t>(0x80 | ch), 0x43, 0x40}},
    };
}

TrackPlan Conductor(std::uint32_t tempo = 500000) {
    return {{
        {0, Hex("FF 03 05 53 6F 6E 67 31")},  // track name
        {0, Hex("FF 58 04 04 02 18 08")},     // 4/4
        {0, Bytes{0xFF, 0x51, 0x03, static_cast<std::uint8_t>(tempo >> 16), static_cast<std::uint8_t>(tempo >> 8),
                  static_cast<std::uint8_t>(tempo)}},
        {1920, Hex("FF 06 05 56 65 72 73 65")},  // marker
    }, 3840};
}

std::vector<Ev> Join(std::initializer_list<std::vector<Ev>> parts) {
    std::vector<Ev> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const SongCase kSongs[] = {
    {"Format0WithGmResetAndRunningStatus",
     [] {
         SongPlan s;
         s.format = 0;
         s.tracks = {{Join({{{0, Hex("FF 51 03 07 A1 20")}, {0, SysEx(kGmOn)}}, Tune(0, 3840)})}};
         return s;
     },
     0, 1, 240, Ppq(80), false},
    {"Format1ConductorThenGsAndXg",
     [] {
         SongPlan s;
         s.tracks = {Conductor(),
                     {Join({{{0, SysEx(kGsReset)}, {96, SysEx(kXgOn)}}, Tune(0, 3744)})},
                     {Tune(9, 3840)}};
         return s;
     },
     0, 2, 96 + 240, Ppq(80), false},
    {"EffectMessagesInTheMiddleOfSeveralTracks",
     [] {
         SongPlan s;
         // An old setup at the head of track 2, changes mid-song in track 3.
         std::vector<Ev> t2 = {{0, SysEx(kGmOn)}, {240, SysEx(kLeadIn2), true}, {8, SysEx(NameByte(0, 'X')), true},
                               {8, SysEx(WordA(Fx1Type, 5)), true}, {8, SysEx(WordB(Fx1Type, 5)), true},
                               {16, SysEx(kLeadOut), true}};
         s.tracks = {Conductor(), {Join({t2, Tune(1, 3000)})},
                     {Join({Tune(2, 3840), {{480, SysEx(WordA(Place, 2)), true}, {0, {0x92, 0x30, 0x40}},
                                            {480, SysEx(WordB(Fx2Efct1, 80)), true}, {0, {0x30, 0x00}}}})}};
         return s;
     },
     7, 2, 240, Ppq(80), false},
    {"SmpteDivisionTwentyFiveFrames",
     [] {
         SongPlan s;
         s.division = 0xE728;  // 25 frames of 40 ticks: a millisecond a tick
         s.tracks = {{{{0, Hex("FF 54 05 60 00 00 00 00")}}, 5000}, {Tune(3, 5000)}};
         return s;
     },
     0, 2, 250, {334, 84, 167}, false},  // 333.3, 83.3 and 166.7 ms rounded up
    {"OtherMakersExclusiveAndKorgMessagesKept",
     [] {
         SongPlan s;
         s.division = 96;
         // Another KORG message (LeadIn3), a Roland one and a Yamaha one stay;
         // only the effect messages go.
         const Bytes korgOther = Hex("F0 42 30 36 4E 04 00 F7");
         s.tracks = {{Join({{{0, SysEx(kGmOn)}, {0, SysEx(korgOther)}, {4, SysEx(WordA(Fx2Type, 3)), true},
                             {0, SysEx(kGsReset)}},
                            Tune(4, 2000)})}};
         return s;
     },
     1, 1, 48 + 4, Ppq(16), false},
    {"SplitAndEscapedExclusiveMessages",
     [] {
         SongPlan s;
         s.division = 48;
         // An effect message (Fx1Efct1 = 30) split in two packets with a
         // controller between them goes, both pieces; a Yamaha message
         // split the same way stays, with its pieces; an escape packet holds
         // an effect message between two foreign ones and loses only that.
         const Bytes a = WordA(Fx1Efct1, 30);
         Bytes escape = kGmOn;
         escape.insert(escape.end(), a.begin(), a.end());
         escape.insert(escape.end(), kXgOn.begin(), kXgOn.end());
         Bytes kept = {0xF7};
         kept.insert(kept.end(), kGmOn.begin(), kGmOn.end());
         kept.insert(kept.end(), kXgOn.begin(), kXgOn.end());
         s.tracks = {{Join({Tune(0, 600),
                            {{10, Packet(0xF0, Hex("42 30 42 08 02")), true},
                             {5, {0xB0, 0x01, 0x10}},
                             {5, Packet(0xF7, Hex("01 1E 00 F7")), true},
                             {10, Packet(0xF0, Hex("43 10 4C 02 01"))},
                             {10, Packet(0xF7, Hex("00 40 F7"))},
                             {10, Packet(0xF7, escape), false, kept}}})}};
         return s;
     },
     2, 1, 24, Ppq(8), false},
    {"ForeignSplitMessageOpenWhereTheSetupWouldGo",
     [] {
         SongPlan s;
         s.division = 48;
         // A long dump sent in pieces from tick 10 to tick 100, KORG's own
         // so it does not move the start: the setup must wait for its end.
         s.tracks = {{Join({{{10, Packet(0xF0, Hex("42 30 7F 01 02"))}, {40, Packet(0xF7, Hex("03 04"))},
                             {50, Packet(0xF7, Hex("05 F7"))}},
                            Tune(0, 1000)})}};
         return s;
     },
     0, 1, 100, Ppq(8), false},
    {"DeltaTimesWrittenLongerThanTheyNeedBe",
     [] {
         SongPlan s;
         // Some sequencers write delta times a byte longer than need be,
         // here in the middle of runs of channel messages, in the track that
         // takes the setup and in one that changes in nothing else.
         std::vector<Ev> t2 = Tune(0, 3840);
         t2[4].longDelta = true;
         t2[8].longDelta = true;
         std::vector<Ev> t3 = Tune(1, 3840);
         t3[1].longDelta = true;
         t3[10].longDelta = true;
         s.tracks = {Conductor(), {t2}, {t3}};
         return s;
     },
     0, 2, 240, Ppq(80), false},
    {"UnknownChunksLongHeaderAndBytesAfterTheEnd",
     [] {
         SongPlan s;
         s.headerExtra = Hex("AB CD");
         s.tracks = {Conductor(), {Tune(0, 3840)}};
         s.tracks[1].afterEnd = Hex("00 90 3C 64");  // after the end of track: never played
         s.chunksBefore = {{0, Chunk("XFIH", Hex("01 02 03"))}, {1, Chunk("CM01", Hex("FF FF"))}};
         s.trailing = Chunk("JUNK", Hex("00 00 00 00 00"));
         return s;
     },
     0, 2, 240, Ppq(80), false},
    {"NoTrackPlaysOnAChannelAndNoEndOfTrack",
     [] {
         SongPlan s;
         s.tracks = {{{{0, Hex("FF 03 01 41")}}, 0}, {{{0, Hex("FF 03 01 42")}}, std::nullopt}};
         return s;
     },
     0, 1, 240, Ppq(80), false},
    {"FirstNoteAtTheStart",
     [] {
         SongPlan s;
         s.format = 0;
         s.tracks = {{Tune(0, 0)}};
         return s;
     },
     0, 1, 240, Ppq(80), true},
    {"FastTempoGivesMoreTicks",
     [] {
         SongPlan s;
         s.tracks = {Conductor(250000), {Tune(0, 7680)}};  // 240 BPM: twice the ticks
         return s;
     },
     0, 2, 480, Ppq(160), false},
    {"RunningStatusAcrossARemovedMessage",
     [] {
         SongPlan s;
         s.format = 0;
         s.division = 48;
         // Some sequencers run status on across an exclusive message; once it
         // is gone (or ours is in between), the status must be written out.
         s.tracks = {{{{400, {0x90, 0x3C, 0x64}}, {10, SysEx(WordB(Place, 0)), true}, {10, {0x3C, 0x00}},
                       {0, SysEx(kGmOn)}, {10, {0x3E, 0x40}}, {10, {0x3E, 0x00}}}}};
         return s;
     },
     1, 1, 24, Ppq(8), false},
};

class SongTest : public ::testing::TestWithParam<SongCase> {};

TEST_P(SongTest, KeepsEveryOtherEventAndChunkAndReadsBackTheSetup) {
    const SongCase& c = GetParam();
    const SongPlan plan = c.song();
    const Bytes before = plan.File();
    const ReadResult readable = ReadSetupBytes(before);
    ASSERT_TRUE(readable || readable.error.fault == ReadFault::NoEffectMessages) << readable.error.message;
    const FxSetup setup = Written();
    const ParaList list = ParaRec(setup);

    const SongResult r = WriteIntoSong(before, list);
    ASSERT_TRUE(r) << r.error.message;
    EXPECT_EQ(r.report.removed, c.removed);
    EXPECT_EQ(r.report.added, 32);
    EXPECT_EQ(r.report.track, c.track);
    EXPECT_EQ(r.report.NoteTooEarly(), c.noteTooEarly)
        << "first note " << r.report.firstNote.value_or(0) << ", setup ends " << r.report.setupEnd;
    EXPECT_EQ(SongEarlyNoteText(r.report).empty(), !c.noteTooEarly);

    // The module ends the song in exactly the setup written.
    const ReadResult back = ReadSetupBytes(*r.bytes);
    ASSERT_TRUE(back) << back.error.message;
    EXPECT_EQ(back.setup->setup, setup);
    EXPECT_FALSE(back.setup->nameChanged);

    // Writing again changes nothing.
    const SongResult again = WriteIntoSong(*r.bytes, list);
    ASSERT_TRUE(again) << again.error.message;
    EXPECT_EQ(ToHex(*again.bytes), ToHex(*r.bytes));
    EXPECT_EQ(again.report.removed, 32);

    const ListedSong was = List(before);
    const ListedSong now = List(*r.bytes);
    EXPECT_EQ(now.header, was.header) << "format, track count and division stay";
    EXPECT_FALSE(now.statusRunsAcross) << "running status written after an exclusive or meta event";
    EXPECT_FALSE(now.longDelta) << "a delta time written longer than it need be";
    EXPECT_EQ(now.others, was.others) << "every chunk that is not a track stays";
    ASSERT_EQ(now.tracks.size(), was.tracks.size());
    const std::vector<Bytes> ours = Ours(list);
    for (std::size_t i = 0; i < was.tracks.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(i + 1));
        // What should be left: every event the song had but its setup pieces.
        std::vector<Listed> expect;
        for (std::size_t k = 0; k < was.tracks[i].events.size(); ++k) {
            const Ev& ev = plan.tracks[i].events[k];
            if (ev.setup) continue;
            Listed l = was.tracks[i].events[k];
            if (!ev.keptAs.empty()) l.event = ev.keptAs;
            expect.push_back(l);
        }
        // What is there, without the setup written.
        std::vector<Listed> rest;
        std::vector<Listed> added;
        for (const Listed& e : now.tracks[i].events) {
            (std::find(ours.begin(), ours.end(), e.event) != ours.end() ? added : rest).push_back(e);
        }
        EXPECT_EQ(rest, expect) << "now:\n" << Show(rest) << "expected:\n" << Show(expect);
        EXPECT_EQ(now.tracks[i].afterEnd, was.tracks[i].afterEnd);
        if (i + 1 != c.track) {
            EXPECT_TRUE(added.empty());
            EXPECT_EQ(now.tracks[i].end, was.tracks[i].end);
            continue;
        }
        ASSERT_EQ(added.size(), ours.size());
        for (std::size_t k = 0; k < ours.size(); ++k) EXPECT_EQ(added[k].event, ours[k]) << "message " << k;
        EXPECT_EQ(added[0].time, c.leadIn2);
        EXPECT_EQ(added[1].time - added[0].time, c.gaps.first) << "LeadIn2 to the first entry";
        for (std::size_t k = 2; k + 1 < added.size(); ++k) EXPECT_EQ(added[k].time - added[k - 1].time, c.gaps.entry);
        EXPECT_EQ(added.back().time - added[added.size() - 2].time, c.gaps.leadOut) << "the last entry to LeadOut";
        if (was.tracks[i].end) {
            EXPECT_EQ(now.tracks[i].end, std::max(*was.tracks[i].end, added.back().time));
        } else {
            EXPECT_FALSE(now.tracks[i].end) << "a track without an end of track gets none";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Songs, SongTest, ::testing::ValuesIn(kSongs),
                         [](const auto& p) { return std::string(p.param.name); });

// Vantreo's own export is a song without notes: writing another setup into
// it gives exactly the export of that setup, every pause included.
TEST(SongWrite, IntoOurOwnExportGivesThatSetupsExport) {
    const ParaList list = ParaRec(Written());
    const SongResult r = WriteIntoSong(SmfBytes(ParaRec(FxSetup::Defaults())), list);
    ASSERT_TRUE(r) << r.error.message;
    EXPECT_EQ(ToHex(*r.bytes), ToHex(SmfBytes(list)));
    EXPECT_EQ(r.report.removed, 32);
    EXPECT_EQ(r.report.track, 1u);
    EXPECT_FALSE(r.report.firstNote);
    EXPECT_EQ(SongReportText(r.report), "エフェクトのメッセージを 32 個削除し、32 個書き込みました (トラック 1)");
}

// An escape packet in which cutting a message out joins the bytes around it
// into another effect message: that goes too, so the reader finds only ours.
TEST(SongWrite, CutThatJoinsANewEffectMessageCutsThatToo) {
    const Bytes inner = WordA(Fx1Type, 20);
    Bytes packet = Hex("F0 42 30 42 08");
    packet.insert(packet.end(), inner.begin(), inner.end());
    packet.insert(packet.end(), {0x08, 0x00, 0x05, 0x00, 0xF7});  // with F0 42 30 42 08 in front: Fx1Type = 5
    SongPlan s;
    s.format = 0;
    s.tracks = {{Join({{{0, Packet(0xF7, packet)}}, Tune(0, 1000)})}};
    const ParaList list = ParaRec(Written());
    const SongResult r = WriteIntoSong(s.File(), list);
    ASSERT_TRUE(r) << r.error.message;
    EXPECT_EQ(r.report.removed, 2);
    const ReadResult back = ReadSetupBytes(*r.bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back.setup->setup, Written());
    // Nothing was left of the packet, so the event is gone: the tune comes first.
    EXPECT_EQ(ToHex(List(*r.bytes).tracks[0].events.at(0).event), "B0 07 64");
}

// What the reader refuses is refused with its words; what is no MIDI file at
// all is refused too.
TEST(SongWrite, RefusesWhatTheReaderRefuses) {
    const ParaList list = ParaRec(Written());
    SongPlan song;
    song.tracks = {{Tune(0, 100)}};
    Bytes cut = song.File();
    cut.erase(cut.end() - 3, cut.end());
    SongPlan format2 = song;
    format2.format = 2;
    Bytes huge = song.File();
    huge.resize(kMaxReadSize + 1, 0);
    const struct {
        const char* name;
        Bytes bytes;
        ReadFault fault;
    } cases[] = {
        {"cut off", cut, ReadFault::Damaged},
        {"format 2", format2.File(), ReadFault::Unsupported},
        {"over 16 MiB", huge, ReadFault::TooLarge},
        {"a PRT file", PrtBytes(list), ReadFault::UnknownKind},
        {"a .syx", SyxBytes(list), ReadFault::UnknownKind},
        {"text", Hex("4D 54 68"), ReadFault::UnknownKind},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SongResult r = WriteIntoSong(c.bytes, list);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.error.fault, c.fault);
        const ReadResult read = ReadSetupBytes(c.bytes);
        if (c.fault != ReadFault::UnknownKind) {
            EXPECT_EQ(r.error.message, read.error.message);
        }
        EXPECT_FALSE(r.error.message.empty());
    }
}

// The writer does not ask the reader: it walks the song once itself and
// refuses what the reader refuses from that walk. Every song of the table,
// cut short, with bytes changed, put in or taken out at random (a fixed
// seed): whatever the reader refuses (but for the effect messages, which
// are about to go) the writer refuses with the reader's words, and what the
// writer refuses, but for its own reasons, the reader refuses with the
// same words.
TEST(SongWrite, RefusesDamageAsTheReaderDoesWhereverItIs) {
    const ParaList list = ParaRec(Written());
    std::mt19937 random(20261218);
    int refused = 0;
    int written = 0;
    for (const SongCase& c : kSongs) {
        const Bytes song = c.song().File();
        for (int round = 0; round < 300; ++round) {
            Bytes b = song;
            std::string how;
            const auto at = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
            switch (round % 4) {
            case 0: {
                const std::size_t n = 14 + at(b.size() - 14);
                b.resize(n);
                how = "cut to " + std::to_string(n) + " bytes";
                break;
            }
            case 1:
            case 2: {
                const std::size_t i = 4 + at(b.size() - 4);
                b[i] = static_cast<std::uint8_t>(at(256));
                how = "byte " + std::to_string(i) + " set to " + std::to_string(b[i]);
                break;
            }
            default: {
                const std::size_t i = 4 + at(b.size() - 4);
                if (round % 8 == 3) {
                    b.insert(b.begin() + static_cast<std::ptrdiff_t>(i), static_cast<std::uint8_t>(at(256)));
                    how = "a byte put in at " + std::to_string(i);
                } else {
                    b.erase(b.begin() + static_cast<std::ptrdiff_t>(i));
                    how = "byte " + std::to_string(i) + " taken out";
                }
            }
            }
            SCOPED_TRACE(std::string(c.name) + ", " + how);
            const ReadResult read = ReadSetupBytes(b);
            const bool readerRefuses =
                !read && read.error.fault != ReadFault::NoEffectMessages && read.error.fault != ReadFault::ValueOutOfRange;
            const SongResult r = WriteIntoSong(b, list);
            if (readerRefuses) {
                ++refused;
                ASSERT_FALSE(r);
                EXPECT_EQ(r.error.fault, read.error.fault);
                EXPECT_EQ(r.error.message, read.error.message);
            } else if (!r) {
                // The writer's own refusals: a song with no track to write
                // into, or two events further apart than a delta time says.
                EXPECT_EQ(r.error.fault, ReadFault::Unsupported) << r.error.message;
                EXPECT_TRUE(r.error.message.find("トラックがありません") != std::string::npos ||
                            r.error.message.find("イベントの間が長すぎて") != std::string::npos)
                    << r.error.message;
            } else {
                ++written;
            }
        }
    }
    // Both sides were reached many times over.
    EXPECT_GT(refused, 500);
    EXPECT_GT(written, 500);
}

TEST(SongWrite, TellsSongsFromSetupFiles) {
    const ParaList list = ParaRec(FxSetup::Defaults());
    SongPlan song;
    song.tracks = {Conductor(), {Tune(0, 100)}};
    Bytes damagedAfterNote = song.File();
    damagedAfterNote.erase(damagedAfterNote.end() - 10, damagedAfterNote.end());
    SongPlan format2 = song;
    format2.format = 2;
    SongPlan metaOnly;
    metaOnly.tracks = {Conductor()};
    const struct {
        const char* name;
        Bytes bytes;
        bool song;
    } cases[] = {
        {"our SMF", SmfBytes(list), false},
        {"our PRT", PrtBytes(list), false},
        {"our .syx", SyxBytes(list), false},
        {"a song", song.File(), true},
        {"a song cut off after its first notes", damagedAfterNote, true},
        {"a format 2 song", format2.File(), true},
        {"tempo and markers only", metaOnly.File(), false},
        {"not MIDI", Hex("48 65 6C 6C 6F"), false},
        {"a header only", Hex("4D 54 68 64 00 00 00 06 00 01 00 02 00 60"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(HoldsChannelMessages(c.bytes), c.song) << c.name;
}

// The file side: the safe save replaces the song, a refused or unreadable
// song is left as it was, a failed write leaves it too.
TEST(SongWrite, FileIsReplacedSafelyOrLeftAlone) {
    TempDir dir;
    const ParaList list = ParaRec(Written());
    SongPlan song;
    song.tracks = {Conductor(), {Tune(0, 3840)}};
    const Bytes before = song.File();
    const std::string path = dir.file("song.mid");
    test::WriteFile(path, before);

    // Into a copy: the song stays, the copy has the setup.
    const SongResult copy = Export_Song(path, dir.file("copy.mid"), list);
    ASSERT_TRUE(copy) << copy.error.message;
    EXPECT_EQ(test::ReadFile(path), before);
    EXPECT_EQ(test::ReadFile(dir.file("copy.mid")), *copy.bytes);
    EXPECT_TRUE(IsSongFile(path));

    // A copy into a folder that is not there: code 3, the song untouched.
    EXPECT_EQ(test::CodeOf([&] { Export_Song(path, dir.file("gone/copy.mid"), list); }), iocode::PathNotFound);
    EXPECT_EQ(test::ReadFile(path), before);

    // Into the song itself.
    const SongResult into = Export_Song(path, "", list);
    ASSERT_TRUE(into);
    EXPECT_EQ(test::ReadFile(path), *copy.bytes);
    EXPECT_EQ(test::ListDir(dir.path()), (std::vector<std::string>{"copy.mid", "song.mid"})) << "no temporary file left";

    // A damaged song is refused and stays as it was.
    Bytes damaged = before;
    damaged.erase(damaged.end() - 2, damaged.end());
    test::WriteFile(path, damaged);
    const SongResult refused = Export_Song(path, "", list);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error.message, ReadSetupBytes(damaged).error.message);
    EXPECT_EQ(test::ReadFile(path), damaged);

    // A song too large to write into is still a song to keep.
    Bytes huge = before;
    huge.resize(kMaxReadSize + 100, 0);
    test::WriteFile(dir.file("huge.mid"), huge);
    EXPECT_TRUE(IsSongFile(dir.file("huge.mid")));
    EXPECT_EQ(Export_Song(dir.file("huge.mid"), "", list).error.fault, ReadFault::TooLarge);
    EXPECT_FALSE(IsSongFile(dir.path())) << "a folder";

    const SongResult missing = Export_Song(dir.file("none.mid"), "", list);
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error.fault, ReadFault::Io);
    EXPECT_EQ(missing.error.ioCode, iocode::FileNotFound);
    EXPECT_FALSE(IsSongFile(dir.file("none.mid")));
}


// --- Large songs ----------------------------------------------------------------

// A 64-bit FNV-1a digest: enough to tell that two runs wrote the same bytes.
std::uint64_t Digest(std::span<const std::uint8_t> bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Large songs give, byte for byte, what writing gave when it still copied
// every event: the digests were taken from that earlier writer's results
// for the same songs and the factory setup. The same bytes come out when
// they are streamed into a file.
TEST(SongWrite, LargeSongsGiveTheBytesTheyAlwaysGave) {
    struct Row {
        const char* name;
        std::size_t size;
        unsigned tracks;
        std::size_t written;
        std::uint64_t digest;
    };
    const Row rows[] = {
        {"15 MiB, four instrument tracks", 15u << 20, 4, 15726940, 0x25974470fffd69a7ull},
        {"2 MiB, one instrument track", 2u << 20, 1, 2097131, 0xf08eb214c2d8fb34ull},
        {"3 MiB, nine instrument tracks", 3u << 20, 9, 3141958, 0xac52051f9162181aull},
    };
    const ParaList list = ParaRec(FxSetup::Defaults());
    TempDir dir;
    for (const Row& row : rows) {
        const Bytes song = bigsong::Make(row.size, row.tracks);
        const SongResult r = WriteIntoSong(song, list);
        ASSERT_TRUE(r) << row.name << ": " << r.error.message;
        EXPECT_EQ(r.bytes->size(), row.written) << row.name;
        EXPECT_EQ(Digest(*r.bytes), row.digest) << row.name;
        const SongWriter writer(song, list);
        EXPECT_EQ(writer.size(), r.bytes->size()) << row.name;

        test::WriteFile(dir.file("song.mid"), song);
        std::uint64_t told = 0;
        const SongResult streamed =
            WriteSongFile(dir.file("song.mid"), dir.file("copy.mid"), list, [&](std::uint64_t n) { told = n; });
        ASSERT_TRUE(streamed) << row.name;
        EXPECT_FALSE(streamed.bytes) << row.name << ": the streamed write keeps no copy";
        EXPECT_EQ(test::ReadFile(dir.file("copy.mid")), *r.bytes) << row.name;
        EXPECT_EQ(told, r.bytes->size()) << row.name << ": the progress ends at the whole song";
        EXPECT_EQ(streamed.report.removed, r.report.removed) << row.name;
        EXPECT_EQ(streamed.report.setupEnd, r.report.setupEnd) << row.name;
    }
}

#ifndef _WIN32
// The same file, whatever the name: the name itself, another path to it, a
// symbolic link and a hard link are the song; another file, or a name not
// there yet, is not.
TEST(SongWrite, TellsTheSongByTheFileNotTheName) {
    TempDir dir;
    const std::string song = dir.file("song.mid");
    test::WriteFile(song, Hex("4D546864 00000006 0000 0001 0060"));
    test::WriteFile(dir.file("other.mid"), Hex("4D546864 00000006 0000 0001 0060"));
    ASSERT_EQ(::symlink("song.mid", dir.file("soft.mid").c_str()), 0);
    ASSERT_EQ(::link(song.c_str(), dir.file("hard.mid").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    struct Row {
        std::string name;
        bool same;
    };
    const Row rows[] = {
        {song, true},
        {dir.file("sub/../song.mid"), true},
        {dir.file("soft.mid"), true},
        {dir.file("hard.mid"), true},
        {dir.file("other.mid"), false},
        {dir.file("new.mid"), false},
    };
    for (const Row& row : rows) EXPECT_EQ(IsSameFile(song, row.name), row.same) << row.name;
}

// A folder given as the song is no regular file, as a FIFO is not; the
// reader alone still calls it a file it may not read.
TEST(SongWrite, AFolderIsNotARegularFile) {
    TempDir dir;
    FileContents out;
    const auto error = ReadSongBytes(dir.path(), out);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->fault, ReadFault::NotRegularFile);
    EXPECT_EQ(error->message, "通常のファイルではありません (フォルダです)");
    const SongResult r = WriteSongFile(dir.path(), "", ParaRec(FxSetup::Defaults()));
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error.fault, ReadFault::NotRegularFile);
}

// A FIFO put under the song's name while it is looked at never holds the
// look up: the name is opened once, without waiting, and the file opened is
// what is judged. Another thread swaps a FIFO and a song under one name as
// fast as it can while this one asks again and again; a look that waited on
// the FIFO would wait for ever, and is let go by opening the FIFO for
// writing once the deadline has passed.
TEST(SongWrite, IsSongFileNeverWaitsOnAFifoSwappedIn) {
    TempDir dir;
    const std::string name = dir.file("song.mid");
    const std::string reg = dir.file("reg"), fifo = dir.file("fifo");
    SongPlan plan;
    plan.tracks = {Conductor(), {Tune(0, 3840)}};
    test::WriteFile(reg, plan.File());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    std::atomic<bool> stop{false};
    // The name is always there: a new link to the song or the FIFO is
    // renamed over it in turn.
    const std::string tmp = dir.file("tmp");
    std::thread swapper([&] {
        while (!stop) {
            for (const std::string& f : {reg, fifo}) {
                ::link(f.c_str(), tmp.c_str());
                ::rename(tmp.c_str(), name.c_str());
            }
        }
    });
    std::atomic<int> looks{0}, songs{0};
    auto asker = std::async(std::launch::async, [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!stop && std::chrono::steady_clock::now() < until) {
            if (IsSongFile(name)) ++songs;
            ++looks;
        }
    });
    const bool done = asker.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    stop = true;
    swapper.join();
    if (!done) {
        // Let the waiting open go: a writer on the FIFO, wherever it is now.
        for (const std::string& f : {name, fifo}) {
            const int w = ::open(f.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
        }
        asker.wait();
    }
    EXPECT_TRUE(done) << "IsSongFile waited on the FIFO after " << looks << " looks";
    EXPECT_GT(songs.load(), 0) << "the song was never seen: the swap left no time for a look";
}
#endif

}  // namespace
}  // namespace vantreo
