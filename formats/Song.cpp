#include "formats/Song.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "formats/Smf.h"
#include "formats/SmfTrack.h"
#include "platform/Platform.h"
#include "safefile/SafeFile.h"

namespace vantreo {
namespace {

// The largest number a variable-length quantity of four bytes holds.
constexpr std::uint64_t kMaxDelta = 0x0FFFFFFF;

// The pauses of the exported Standard MIDI File, in its ticks (48 to the
// quarter note, played at 120 BPM as a file without a tempo plays): LeadIn2
// comes after the reset at its start, the first entry after LeadIn2 and
// LeadIn3 (which sits between them in that file), each further entry after
// the one before, LeadOut after the last entry. The module then gets one
// more entry pause before a note should come.
constexpr std::uint64_t kGapLeadIn2 = kSmfDeltaLeadIn2;
constexpr std::uint64_t kGapFirstEntry = kSmfDeltaLeadIn3 + kSmfDeltaEntry;
constexpr std::uint64_t kGapEntry = kSmfDeltaEntry;
constexpr std::uint64_t kGapLeadOut = kSmfDeltaLeadOut;
constexpr std::uint64_t kGapAfter = kSmfDeltaEntry;
constexpr std::uint64_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 BPM

ReadError Refusal(ReadFault fault, std::string message) {
    ReadError e;
    e.fault = fault;
    e.message = std::move(message);
    return e;
}

ReadError Damaged(const std::string& what, std::size_t offset) {
    return Refusal(ReadFault::Damaged, "ファイルが壊れています: " + what + " (位置 " + std::to_string(offset) + ")");
}

std::uint32_t Be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

void PutBe32(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void PutVlq(Bytes& out, std::uint64_t v) {
    std::array<std::uint8_t, 4> b{};
    std::size_t n = 0;
    do {
        b[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0 && n < b.size());
    while (n > 1) out.push_back(static_cast<std::uint8_t>(b[--n] | 0x80));
    out.push_back(b[0]);
}

// The module's own setup messages: what the reader plays, and the LeadIn2 and
// LeadOut that frame them. These are what writing into a song takes out.
bool IsSetupMessage(const smf::SysExHead& m) {
    if (IsEffectMessage(m.head(), m.total())) return true;
    auto is = [&](const auto& fixed) {
        return m.total() == fixed.size() && std::equal(fixed.begin(), fixed.end(), m.head());
    };
    return is(LeadIn2) || is(LeadOut);
}

// An escape packet (an F7 event outside a split message) with the setup
// messages in it cut out, scanned as the reader scans it. Cutting can join
// the bytes around a cut into a new message, so it goes on until none is
// left. Adds the number of messages cut to removed.
Bytes StripEscape(std::span<const std::uint8_t> packet, int& removed) {
    Bytes cur(packet.begin(), packet.end());
    for (;;) {
        std::vector<std::pair<std::size_t, std::size_t>> cuts;
        smf::ForEachEscapedMessage(cur, [&](const smf::SysExHead& m, std::size_t from, std::size_t to) {
            if (IsSetupMessage(m)) cuts.emplace_back(from, to);
        });
        if (cuts.empty()) return cur;
        removed += static_cast<int>(cuts.size());
        Bytes kept;
        kept.reserve(cur.size());
        std::size_t from = 0;
        for (const auto& [a, b] : cuts) {
            kept.insert(kept.end(), cur.begin() + static_cast<std::ptrdiff_t>(from), cur.begin() + static_cast<std::ptrdiff_t>(a));
            from = b;
        }
        kept.insert(kept.end(), cur.begin() + static_cast<std::ptrdiff_t>(from), cur.end());
        cur = std::move(kept);
    }
}

// One event of a track, at its absolute time.
struct Event {
    std::uint64_t time = 0;
    Bytes bytes;           // the event after its delta; a channel event always with its status byte
    bool channel = false;  // a channel message
    bool running = false;  // the file gave it without its status byte (running status)
    bool removed = false;  // a piece of a setup message
    // A system-exclusive event that is not KORG's (42 3n): a reset or another
    // maker's setup, which a setup written into the song must follow.
    bool foreign = false;
};

// Whether a system-exclusive message starting with these bytes (after F0) is
// KORG's, on the channel byte 3n.
bool IsKorg(std::span<const std::uint8_t> afterF0) {
    return afterF0.size() >= 2 && afterF0[0] == kKorgId && (afterF0[1] & 0xF0) == kSysExFixed;
}

struct Track {
    std::vector<Event> events;  // in file order, up to the end of track
    std::optional<Event> end;   // the end-of-track event, if the track has one
    Bytes tail;                 // what follows the end of track in the chunk: never played, kept
    bool hasChannel = false;
};

// What the whole song holds, as far as writing into it cares.
struct Song {
    std::uint16_t division = 0;
    std::vector<Track> tracks;
    // The file cut into pieces: bytes kept as they are (the header, chunks
    // that are not tracks, whatever follows the last track) and tracks.
    struct Piece {
        std::size_t from = 0, to = 0;  // bytes [from, to) of the file
        int track = -1;                // or this track
    };
    std::vector<Piece> pieces;
    int removed = 0;
    std::uint64_t tempo = kDefaultTempo;  // at tick 0, as the last tempo event there sets it
};

// Reads one track as the reader does, marking the setup messages. Returns
// why it is damaged, or nothing.
std::optional<ReadError> ReadTrack(std::span<const std::uint8_t> data, std::size_t base, Song& song, Track& t) {
    smf::SysExHead split;  // a message split into an F0 packet and F7 continuations
    std::vector<std::size_t> splitEvents;
    bool splitForeign = false;
    auto closeSplit = [&] {
        split.Close();
        if (!IsSetupMessage(split)) return;
        for (const std::size_t i : splitEvents) t.events[i].removed = true;
        ++song.removed;
    };

    const auto damage = smf::WalkTrack(data, [&](const smf::TrackEvent& ev) {
        Event e;
        e.time = ev.time;
        switch (ev.kind) {
        case smf::EventKind::Channel: {
            e.channel = true;
            e.running = ev.running;
            // The status (written out even where the file ran on) and its
            // one or two data bytes, built whole: appending the data to a
            // one-byte vector trips GCC 12's -Warray-bounds at -O3.
            const std::size_t n = ev.data.size();
            const std::uint8_t whole[3] = {ev.status, ev.data[0], n == 2 ? ev.data[1] : std::uint8_t{0}};
            e.bytes.assign(whole, whole + 1 + n);
            t.hasChannel = true;
            t.events.push_back(std::move(e));
            return true;
        }
        case smf::EventKind::SysEx:
            split.Start();
            splitEvents.clear();
            splitForeign = !IsKorg(ev.data);
            [[fallthrough]];
        case smf::EventKind::SysExMore:
            e.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(ev.statusAt),
                           data.begin() + static_cast<std::ptrdiff_t>(ev.end));
            e.foreign = splitForeign;
            for (const std::uint8_t b : ev.data) split.Add(b);
            splitEvents.push_back(t.events.size());
            t.events.push_back(std::move(e));
            if (ev.EndsMessage()) closeSplit();
            return true;
        case smf::EventKind::Escape: {
            // An escape: its bytes go out as they are, with any setup
            // message in them cut out, and the event with them if nothing
            // is left.
            e.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(ev.statusAt),
                           data.begin() + static_cast<std::ptrdiff_t>(ev.end));
            const int before = song.removed;
            Bytes kept = StripEscape(ev.data, song.removed);
            if (song.removed != before) {
                if (kept.empty()) return true;
                e.bytes.assign(1, 0xF7);
                PutVlq(e.bytes, kept.size());
                e.bytes.insert(e.bytes.end(), kept.begin(), kept.end());
            }
            e.foreign = kept.empty() || kept[0] != 0xF0 || !IsKorg(std::span<const std::uint8_t>(kept).subspan(1));
            t.events.push_back(std::move(e));
            return true;
        }
        case smf::EventKind::Meta:
            if (ev.metaType == 0x51 && ev.data.size() == 3 && ev.time == 0) {
                const std::uint64_t tempo = (static_cast<std::uint64_t>(ev.data[0]) << 16) |
                                            (static_cast<std::uint64_t>(ev.data[1]) << 8) | ev.data[2];
                if (tempo != 0) song.tempo = tempo;
            }
            e.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(ev.statusAt),
                           data.begin() + static_cast<std::ptrdiff_t>(ev.end));
            if (ev.metaType == 0x2F) {
                t.end = std::move(e);
                t.tail.assign(data.begin() + static_cast<std::ptrdiff_t>(ev.end), data.end());
            } else {
                t.events.push_back(std::move(e));
            }
            return true;
        }
        return true;
    });
    if (damage) return Damaged(damage->what, base + damage->at);
    std::erase_if(t.events, [](const Event& ev) { return ev.removed; });
    return std::nullopt;
}

// Cuts the file into its pieces and reads its tracks, the same ones the
// reader reads.
std::optional<ReadError> ReadSong(std::span<const std::uint8_t> data, Song& song) {
    const std::uint32_t headLen = Be32(&data[4]);
    const unsigned tracks = static_cast<unsigned>(data[10] << 8 | data[11]);
    song.division = static_cast<std::uint16_t>(data[12] << 8 | data[13]);
    std::size_t pos = 8 + static_cast<std::size_t>(headLen);
    song.pieces.push_back({0, pos, -1});
    unsigned found = 0;
    while (found < tracks) {
        if (data.size() - pos < 8) return Damaged("トラックが足りません", pos);
        const std::uint32_t len = Be32(&data[pos + 4]);
        const std::size_t body = pos + 8;
        if (data.size() - body < len) return Damaged("チャンクの長さがファイルの末尾を越えています", pos + 4);
        if (std::memcmp(&data[pos], "MTrk", 4) == 0) {
            Track t;
            if (auto bad = ReadTrack(data.subspan(body, len), body, song, t)) return bad;
            song.pieces.push_back({pos, body + len, static_cast<int>(song.tracks.size())});
            song.tracks.push_back(std::move(t));
            ++found;
        } else {
            song.pieces.push_back({pos, body + len, -1});
        }
        pos = body + len;
    }
    if (pos < data.size()) song.pieces.push_back({pos, data.size(), -1});
    return std::nullopt;
}

// A pause of the exported file in the song's ticks, rounded up, so that the
// module gets at least as much time as that file gives it. With ticks per
// quarter note, at the song's tempo at its start; with SMPTE division,
// frames per second times ticks per frame (29.97 taken as 30).
std::uint64_t SongTicks(std::uint64_t ticks48, const Song& song) {
    std::uint64_t num = 0;
    std::uint64_t den = 0;
    if (song.division & 0x8000) {
        std::uint64_t fps = static_cast<std::uint64_t>(-static_cast<std::int8_t>(song.division >> 8));
        if (fps == 29) fps = 30;
        num = ticks48 * kDefaultTempo * fps * (song.division & 0xFF);
        den = 48ull * 1000000ull;
    } else {
        num = ticks48 * kDefaultTempo * song.division;
        den = 48ull * song.tempo;
    }
    return std::max<std::uint64_t>(1, (num + den - 1) / den);
}

struct Planned {
    std::uint64_t time;
    Bytes bytes;  // F0, length, the message after F0
};

Bytes SysExEvent(std::span<const std::uint8_t> message) {
    Bytes e{0xF0};
    PutVlq(e, message.size() - 1);
    e.insert(e.end(), message.begin() + 1, message.end());
    return e;
}

// Whether an exclusive event's packet ends in F7: an F0 packet that does not
// leaves its message open, an F7 continuation that does closes it. (With an
// empty packet the last byte is the length, 00.)
bool EndsInF7(const Event& e) { return e.bytes.back() == 0xF7; }

// The track's events with the planned ones merged in at their times, after
// the events already there at the same time. A planned message never goes
// between the pieces of a split message: it waits until the message is
// complete, and the ones after it wait as long; shift says how long that was.
std::vector<Event> Merge(const std::vector<Event>& events, const std::vector<Planned>& planned, std::uint64_t& shift) {
    std::vector<Event> out;
    out.reserve(events.size() + planned.size());
    shift = 0;
    std::size_t k = 0;
    bool splitOpen = false;
    auto emit = [&](std::uint64_t now) {
        const std::uint64_t due = planned[k].time + shift;
        if (now > due) shift += now - due;
        Event e;
        e.time = planned[k].time + shift;
        e.bytes = planned[k].bytes;
        out.push_back(std::move(e));
        ++k;
    };
    for (const Event& e : events) {
        while (!splitOpen && k < planned.size() && planned[k].time + shift < e.time)
            emit(out.empty() ? 0 : out.back().time);
        out.push_back(e);
        if (!e.channel && e.bytes[0] == 0xF0) splitOpen = !EndsInF7(e);
        else if (!e.channel && e.bytes[0] == 0xF7 && splitOpen) splitOpen = !EndsInF7(e);
    }
    while (k < planned.size()) emit(out.empty() ? 0 : out.back().time);
    return out;
}

// A track chunk from its events: deltas from the absolute times, running
// status only where the event had it and the event before has the same
// status (after anything else it is written out, which every reader takes).
std::optional<Bytes> TrackChunk(const std::vector<Event>& events, const std::optional<Event>& endOfTrack,
                                const Bytes& tail) {
    Bytes body;
    std::uint64_t last = 0;
    std::uint8_t running = 0;
    auto put = [&](const Event& e) -> bool {
        if (e.time - last > kMaxDelta) return false;
        PutVlq(body, e.time - last);
        last = e.time;
        if (e.channel) {
            const bool omit = e.running && running == e.bytes[0];
            body.insert(body.end(), e.bytes.begin() + (omit ? 1 : 0), e.bytes.end());
            running = e.bytes[0];
        } else {
            body.insert(body.end(), e.bytes.begin(), e.bytes.end());
            running = 0;
        }
        return true;
    };
    for (const Event& e : events) {
        if (!put(e)) return std::nullopt;
    }
    if (endOfTrack) {
        Event eot = *endOfTrack;
        eot.time = std::max(eot.time, last);
        if (!put(eot)) return std::nullopt;
    }
    body.insert(body.end(), tail.begin(), tail.end());
    Bytes chunk{'M', 'T', 'r', 'k'};
    PutBe32(chunk, static_cast<std::uint32_t>(body.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

bool IsSmf(std::span<const std::uint8_t> data) {
    return data.size() >= 4 && std::memcmp(data.data(), "MThd", 4) == 0;
}

}  // namespace

SongResult WriteIntoSong(std::span<const std::uint8_t> song, const ParaList& list) {
    SongResult r;
    // The reader's verdict first: what it refuses is refused here with the
    // same words. A song without effect messages, or with values the window
    // cannot show, is fine: those messages are about to go.
    if (song.size() > kMaxReadSize) {
        r.error = ReadSetupBytes(song).error;  // refused by its size alone, unread
        return r;
    }
    if (!IsSmf(song)) {
        r.error = Refusal(ReadFault::UnknownKind, "Standard MIDI File (.mid) ではありません");
        return r;
    }
    const ReadResult read = ReadSetupBytes(song);
    if (!read && read.error.fault != ReadFault::NoEffectMessages && read.error.fault != ReadFault::ValueOutOfRange) {
        r.error = read.error;
        return r;
    }

    Song s;
    if (auto bad = ReadSong(song, s)) {
        r.error = *bad;
        return r;
    }
    if (s.tracks.empty()) {
        r.error = Refusal(ReadFault::Unsupported, "この SMF にはトラックがありません");
        return r;
    }

    // The track that takes the setup: the first that plays on a channel. A
    // sequencer sends a track's messages to the port and the module that
    // track plays on, and many keep the first track of format 1 for tempo
    // and markers only, sending nothing from it.
    std::size_t target = 0;
    while (target < s.tracks.size() && !s.tracks[target].hasChannel) ++target;
    if (target == s.tracks.size()) target = 0;

    // The song's own system-exclusive messages up to its first note (a GM,
    // GS or XG reset, another maker's setup) come first: a reset after the
    // setup would undo it. The setup starts one LeadIn2 pause after the last
    // of them, as in the exported file it starts after the GM reset at its
    // head. KORG's own messages do not count: they set the module as ours do.
    std::optional<std::uint64_t> firstNote;
    for (const Track& t : s.tracks) {
        for (const Event& e : t.events) {
            if (e.channel && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] != 0) {
                if (!firstNote || e.time < *firstNote) firstNote = e.time;
                break;
            }
        }
    }
    std::uint64_t start = 0;
    for (const Track& t : s.tracks) {
        for (const Event& e : t.events) {
            if (firstNote && e.time > *firstNote) break;
            if (e.foreign) start = std::max(start, e.time);
        }
    }

    std::vector<Planned> planned;
    std::uint64_t time = start + SongTicks(kGapLeadIn2, s);
    planned.push_back({time, SysExEvent(LeadIn2)});
    for (std::int32_t i = 0; i < list.count; ++i) {
        time += SongTicks(i == 0 ? kGapFirstEntry : kGapEntry, s);
        planned.push_back({time, SysExEvent(SysExOf(list.msg[static_cast<std::size_t>(i)]))});
    }
    time += SongTicks(kGapLeadOut, s);
    planned.push_back({time, SysExEvent(LeadOut)});

    // Where a split message made the setup wait, the module has it later.
    std::uint64_t waited = 0;
    Track& t = s.tracks[target];
    t.events = Merge(t.events, planned, waited);
    time += waited;

    Bytes out;
    out.reserve(song.size() + planned.size() * 12 + 64);
    for (const Song::Piece& p : s.pieces) {
        if (p.track < 0) {
            out.insert(out.end(), song.begin() + static_cast<std::ptrdiff_t>(p.from),
                       song.begin() + static_cast<std::ptrdiff_t>(p.to));
            continue;
        }
        const Track& tr = s.tracks[static_cast<std::size_t>(p.track)];
        const std::optional<Bytes> chunk = TrackChunk(tr.events, tr.end, tr.tail);
        if (!chunk) {
            r.error = Refusal(ReadFault::Unsupported, "イベントの間が長すぎて書き込めません (トラック " +
                                                          std::to_string(p.track + 1) + ")");
            return r;
        }
        out.insert(out.end(), chunk->begin(), chunk->end());
    }

    r.report.removed = s.removed;
    r.report.added = static_cast<int>(planned.size());
    r.report.track = static_cast<unsigned>(target + 1);
    r.report.setupEnd = time + SongTicks(kGapAfter, s);
    r.report.firstNote = firstNote;
    r.bytes = std::move(out);
    return r;
}

bool HoldsChannelMessages(std::span<const std::uint8_t> data) {
    if (!IsSmf(data) || data.size() < 8) return false;
    std::size_t pos = 0;
    while (data.size() - pos >= 8) {
        const std::uint32_t len = Be32(&data[pos + 4]);
        const std::size_t body = pos + 8;
        const std::size_t end = body + std::min<std::size_t>(len, data.size() - body);
        if (pos > 0 && std::memcmp(&data[pos], "MTrk", 4) == 0) {
            // Up to the first channel message or the first damage; a track
            // cut off by the end of the file, as far as it goes.
            bool channel = false;
            smf::WalkTrack(data.subspan(body, end - body), [&](const smf::TrackEvent& e) {
                channel = e.kind == smf::EventKind::Channel;
                return !channel;
            });
            if (channel) return true;
        }
        if (len > data.size() - body) break;
        pos = body + len;
    }
    return false;
}

bool IsSongFile(const std::string& path) {
    // Only a regular file can be a song to keep; opening a pipe to look
    // would wait for a writer.
    const std::filesystem::path p = platform::PathFromUtf8(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return false;
    const std::uintmax_t size = std::filesystem::file_size(p, ec);
    if (ec) return false;
    // A song too large to open is a song all the same: its head tells.
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    Bytes data(std::min<std::size_t>(static_cast<std::size_t>(size), kMaxReadSize));
    f.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(f.gcount()));
    return HoldsChannelMessages(data);
}

SongResult Export_Song(const std::string& songName, const std::string& outName, const ParaList& list) {
    Bytes song;
    if (auto error = ReadFileBytes(songName, song)) {
        SongResult r;
        r.error = std::move(*error);
        return r;
    }
    SongResult r = WriteIntoSong(song, list);
    if (!r) return r;
    WriteFileSafely(outName.empty() ? songName : outName, [&](ByteSink& out) { out.Write(*r.bytes); });
    return r;
}

std::string SongReportText(const SongReport& report) {
    return "エフェクトのメッセージを " + std::to_string(report.removed) + " 個削除し、" +
           std::to_string(report.added) + " 個書き込みました (トラック " + std::to_string(report.track) + ")";
}

std::string SongEarlyNoteText(const SongReport& report) {
    if (!report.NoteTooEarly()) return {};
    return "注意: 曲の最初のノート (" + std::to_string(*report.firstNote) +
           " ティック目) が、エフェクトの設定が終わる " + std::to_string(report.setupEnd) +
           " ティック目より前にあります";
}

}  // namespace vantreo
