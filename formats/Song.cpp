#include "formats/Song.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "formats/Smf.h"
#include "formats/SmfTrack.h"
#include "model/Text.h"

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


// Whether an escape packet holds a setup message at all: most hold none,
// and those are passed on as they are without a copy.
bool HoldsSetupMessage(std::span<const std::uint8_t> packet) {
    bool found = false;
    smf::ForEachEscapedMessage(packet, [&](const smf::SysExHead& m, std::size_t, std::size_t) {
        if (IsSetupMessage(m)) found = true;
    });
    return found;
}

// Whether a system-exclusive message starting with these bytes (after F0) is
// KORG's, on the channel byte 3n.
bool IsKorg(std::span<const std::uint8_t> afterF0) {
    return afterF0.size() >= 2 && afterF0[0] == kKorgId && (afterF0[1] & 0xF0) == kSysExFixed;
}

// Whether an escape's bytes (after a cut, what is left of them) start a
// message that is not KORG's: a reset or another maker's setup, which a
// setup written into the song must follow. Bytes that are no message at all
// count as foreign too.
bool ForeignEscape(std::span<const std::uint8_t> kept) {
    return kept.empty() || kept[0] != 0xF0 || !IsKorg(kept.subspan(1));
}

// What one track holds, as far as writing into it cares. A song is walked
// straight from its bytes, twice or three times over, rather than copied
// into events: a song of a few megabytes holds millions of events, and
// one allocation for each made writing into it slow and many times as
// large as the song.
struct TrackFacts {
    std::size_t from = 0, to = 0;  // the chunk's body: bytes [from, to) of the file
    bool hasChannel = false;
    std::optional<std::uint64_t> firstNote;  // the tick of its first note
    // The ticks of the system-exclusive events that stay and are not
    // KORG's, ascending, each once; only those up to the track's first
    // note, since the setup only has to follow those before the song's.
    std::vector<std::uint64_t> foreign;
    // Where in the file the events of the split setup messages start: the
    // pieces of such a message go with it. Ascending.
    std::vector<std::size_t> dropped;
    std::uint32_t length = 0;  // the body's length once written
    // Written, the body would come out as it is: nothing taken out of it,
    // every delta time in its shortest form, running status only where
    // writing keeps it. Such a track (most, in a song of many) is copied,
    // not walked again, unless it takes the setup.
    bool verbatim = true;
};

// What the whole song holds, as far as writing into it cares.
struct SongFacts {
    std::uint16_t division = 0;
    std::vector<TrackFacts> tracks;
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

// Walks one track as the reader does, noting what writing needs. Returns
// why it is damaged, or nothing.
std::optional<ReadError> LookAtTrack(std::span<const std::uint8_t> file, SongFacts& song, TrackFacts& t) {
    const std::span<const std::uint8_t> data = file.subspan(t.from, t.to - t.from);
    smf::SysExHead split;  // a message split into an F0 packet and F7 continuations
    std::vector<std::size_t> splitEvents;
    std::vector<std::uint64_t> splitTimes;  // its events' ticks, when it is foreign
    bool splitForeign = false;
    auto foreignAt = [&](std::uint64_t time) {
        if (t.firstNote && time > *t.firstNote) return;
        if (t.foreign.empty() || t.foreign.back() != time) t.foreign.push_back(time);
    };
    auto closeSplit = [&] {
        split.Close();
        if (IsSetupMessage(split)) {
            t.dropped.insert(t.dropped.end(), splitEvents.begin(), splitEvents.end());
            ++song.removed;
        } else {
            for (const std::uint64_t time : splitTimes) foreignAt(time);
        }
    };

    std::uint64_t prev = 0;  // the time of the event before
    // Channel messages come a run at a time, between the other events. After
    // any other event writing writes the status byte out, so a run that
    // leaves its first one out is not written as it is.
    const auto run = [&](const smf::ChannelRun& r) {
        t.hasChannel = true;
        if (!t.firstNote) {
            smf::ForEachInRun(data, r, [&](const smf::TrackEvent& ev) {
                if (!t.firstNote && (ev.status & 0xF0) == 0x90 && ev.data[1] != 0) t.firstNote = ev.time;
            });
        }
        if (!r.shortest || r.startsRunning) t.verbatim = false;
        prev = r.lastTime;
        return true;
    };
    const auto damage = smf::WalkTrack<smf::Channels::Runs>(data, [&](const smf::TrackEvent& ev) {
        if (ev.statusAt - ev.at != smf::ShortestVlqSize(ev.time - prev)) t.verbatim = false;
        prev = ev.time;
        switch (ev.kind) {
        case smf::EventKind::Channel:
            return true;  // (handed over in runs)
        case smf::EventKind::SysEx:
            split.Start();
            splitEvents.clear();
            splitTimes.clear();
            splitForeign = !IsKorg(ev.data);
            [[fallthrough]];
        case smf::EventKind::SysExMore:
            for (const std::uint8_t b : ev.data) split.Add(b);
            splitEvents.push_back(t.from + ev.at);
            if (splitForeign) splitTimes.push_back(ev.time);
            if (ev.EndsMessage()) closeSplit();
            return true;
        case smf::EventKind::Escape:
            // An escape goes out with any setup message in it cut out, and
            // goes altogether if nothing is left.
            if (HoldsSetupMessage(ev.data)) {
                t.verbatim = false;
                const Bytes kept = StripEscape(ev.data, song.removed);
                if (!kept.empty() && ForeignEscape(kept)) foreignAt(ev.time);
            } else if (ForeignEscape(ev.data)) {
                foreignAt(ev.time);
            }
            return true;
        case smf::EventKind::Meta:
            if (ev.metaType == 0x51 && ev.data.size() == 3 && ev.time == 0) {
                const std::uint64_t tempo = (static_cast<std::uint64_t>(ev.data[0]) << 16) |
                                            (static_cast<std::uint64_t>(ev.data[1]) << 8) | ev.data[2];
                if (tempo != 0) song.tempo = tempo;
            }
            return true;
        }
        return true;
    }, run);
    if (damage) return ReadError::Damaged(damage->what, t.from + damage->at);
    if (!t.dropped.empty()) t.verbatim = false;
    return std::nullopt;
}

// Cuts the file into its pieces and looks at its tracks, the same ones the
// reader reads, walked the same way: the damage the reader would find first
// is the damage found here first, with the reader's words and offset.
std::optional<ReadError> LookAtSong(std::span<const std::uint8_t> data, const SmfHeader& header, SongFacts& song) {
    song.division = header.division;
    song.pieces.push_back({0, header.end, -1});
    std::optional<ReadError> bad;
    const auto damage = smf::WalkChunks(data, header.end, header.tracks, [&](const smf::Chunk& c) {
        if (!c.track) {
            song.pieces.push_back({c.at, c.end(), -1});
            return true;
        }
        TrackFacts t;
        t.from = c.bodyAt();
        t.to = c.end();
        bad = LookAtTrack(data, song, t);
        if (bad) return false;
        song.pieces.push_back({c.at, c.end(), static_cast<int>(song.tracks.size())});
        song.tracks.push_back(std::move(t));
        return true;
    });
    if (damage) return ReadError::Damaged(damage->what, damage->at);
    if (bad) return bad;
    const std::size_t end = song.pieces.back().to;
    if (end < data.size()) song.pieces.push_back({end, data.size(), -1});
    return std::nullopt;
}

// A pause of the exported file in the song's ticks, rounded up, so that the
// module gets at least as much time as that file gives it. With ticks per
// quarter note, at the song's tempo at its start; with SMPTE division,
// frames per second times ticks per frame (29.97 taken as 30).
std::uint64_t SongTicks(std::uint64_t ticks48, const SongFacts& song) {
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

// Where a rewritten track's bytes go: into memory, once, when the writer is
// made, so that the chunk's length is known before its bytes go out and a
// track that cannot be written stops the write before anything is written.
// Most pieces are one to three bytes: copied by hand, they cost no call.
class TrackOut {
public:
    explicit TrackOut(std::size_t expected) : bytes_(expected) {}
    void Put(const std::uint8_t* p, std::size_t n) {
        if (n > bytes_.size() - used_) bytes_.resize(std::max(bytes_.size() * 2, used_ + n));
        std::uint8_t* to = bytes_.data() + used_;
        if (n <= 3) {
            for (std::size_t i = 0; i < n; ++i) to[i] = p[i];
        } else {
            std::memcpy(to, p, n);
        }
        used_ += n;
    }
    std::size_t size() const { return used_; }
    Bytes Take() {
        bytes_.resize(used_);
        bytes_.shrink_to_fit();
        return std::move(bytes_);
    }

private:
    Bytes bytes_;
    std::size_t used_ = 0;
};

// Bytes on their way to the sink, which may make a system call for each
// write: the song's own pieces go in whole, the rest gathered into blocks.
// Tells progress how many bytes have gone out, a block at a time.
class SinkOut {
public:
    static constexpr std::size_t kBlock = 256 * 1024;

    SinkOut(ByteSink& sink, const SongProgress& progress) : sink_(sink), progress_(progress) { buf_.reserve(kBlock); }
    void Put(std::span<const std::uint8_t> bytes) {
        if (bytes.size() <= kBlock - buf_.size()) {
            buf_.insert(buf_.end(), bytes.begin(), bytes.end());
            return;
        }
        Flush();
        if (bytes.size() >= kBlock) {
            Send(bytes);
            return;
        }
        buf_.assign(bytes.begin(), bytes.end());
    }
    void Flush() {
        if (buf_.empty()) return;
        Send(buf_);
        buf_.clear();
    }

private:
    void Send(std::span<const std::uint8_t> bytes) {
        // Large pieces go in blocks too, so that progress moves.
        for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
            const std::size_t n = std::min(kBlock, bytes.size() - at);
            sink_.Write(bytes.subspan(at, n));
            written_ += n;
            if (progress_) progress_(written_);
        }
    }
    ByteSink& sink_;
    const SongProgress& progress_;
    Bytes buf_;
    std::uint64_t written_ = 0;
};

// Writes one track's body: its events as the file has them, less the setup
// messages, with the planned ones merged in (an empty list for every track
// but the one that takes the setup). False when two events end up further
// apart than a delta time can say.
//
// - Every event keeps its absolute time: the deltas are worked out afresh.
// - Running status is left out only where the file left it out and the
//   event before has the same status; after anything else it is written
//   out, which every reader takes.
// - A planned message goes in after the events already there at its time,
//   never between the pieces of a split message: it waits until the message
//   is complete, and the ones after it wait as long; shift says how long.
// - The end of track comes last, no earlier than anything before it; what
//   follows it in the chunk is never played and is kept as it is.
template <typename Out>
bool EmitTrack(std::span<const std::uint8_t> file, const TrackFacts& t, const std::vector<Planned>& planned,
               Out& out, std::uint64_t& shift) {
    const std::span<const std::uint8_t> data = file.subspan(t.from, t.to - t.from);
    std::uint64_t last = 0;
    std::uint8_t running = 0;
    bool splitOpen = false;
    std::size_t k = 0;
    std::size_t drop = 0;  // the next of t.dropped
    bool ok = true;
    shift = 0;

    auto delta = [&](std::uint64_t time) {
        if (time - last > kMaxDelta) {
            ok = false;
            return false;
        }
        // The variable-length number, its last byte first.
        std::array<std::uint8_t, 4> b{};
        std::uint64_t v = time - last;
        b[3] = static_cast<std::uint8_t>(v & 0x7F);
        std::size_t n = 1;
        for (v >>= 7; v != 0 && n < b.size(); v >>= 7, ++n) b[3 - n] = static_cast<std::uint8_t>((v & 0x7F) | 0x80);
        out.Put(b.data() + b.size() - n, n);
        last = time;
        return true;
    };
    auto putBytes = [&](std::uint64_t time, std::span<const std::uint8_t> bytes) {
        if (!delta(time)) return false;
        out.Put(bytes.data(), bytes.size());
        running = 0;
        return true;
    };
    auto emit = [&] {
        const std::uint64_t due = planned[k].time + shift;
        if (last > due) shift += last - due;
        const bool put = putBytes(planned[k].time + shift, planned[k].bytes);
        ++k;
        return put;
    };
    auto before = [&](std::uint64_t time) {
        while (!splitOpen && k < planned.size() && planned[k].time + shift < time) {
            if (!emit()) return false;
        }
        return true;
    };

    auto channel = [&](const smf::TrackEvent& ev) {
        if (!before(ev.time) || !delta(ev.time)) return false;
        const bool omit = ev.running && running == ev.status;
        if (!omit) out.Put(&ev.status, 1);
        out.Put(ev.data.data(), ev.data.size());
        running = ev.status;
        return true;
    };
    // A run of channel messages goes out as the file has it, in one piece,
    // when that is what writing it message by message would give: the run's
    // delta times are in their shortest form, the event written before it is
    // the one before it in the file (or one at the same time), its first
    // status byte is left out only where writing would leave it out, and no
    // message of ours goes in between its messages. Most runs of a song are
    // such; the others are written message by message.
    auto run = [&](const smf::ChannelRun& r) {
        if (!before(r.firstTime)) return false;
        const bool nothingBetween = splitOpen || k == planned.size() || planned[k].time + shift >= r.lastTime;
        if (r.shortest && last == r.timeBefore && (!r.startsRunning || running == r.firstStatus) && nothingBetween) {
            out.Put(data.data() + r.at, r.end - r.at);
            last = r.lastTime;
            running = r.lastStatus;
            return true;
        }
        bool put = true;
        smf::ForEachInRun(data, r, [&](const smf::TrackEvent& ev) { put = put && channel(ev); });
        return put;
    };

    std::optional<smf::TrackEvent> endOfTrack;
    smf::WalkTrack<smf::Channels::Runs>(data, [&](const smf::TrackEvent& ev) {
        const std::span<const std::uint8_t> whole = data.subspan(ev.statusAt, ev.end - ev.statusAt);
        switch (ev.kind) {
        case smf::EventKind::Channel:
            return true;  // (handed over in runs)
        case smf::EventKind::SysEx:
        case smf::EventKind::SysExMore: {
            if (drop < t.dropped.size() && t.dropped[drop] == t.from + ev.at) {
                ++drop;
                return true;
            }
            if (!before(ev.time) || !putBytes(ev.time, whole)) return false;
            if (ev.kind == smf::EventKind::SysEx || splitOpen) splitOpen = !ev.EndsMessage();
            return true;
        }
        case smf::EventKind::Escape: {
            if (!HoldsSetupMessage(ev.data)) return before(ev.time) && putBytes(ev.time, whole);
            int cut = 0;
            const Bytes kept = StripEscape(ev.data, cut);
            if (kept.empty()) return true;
            Bytes e{0xF7};
            PutVlq(e, kept.size());
            e.insert(e.end(), kept.begin(), kept.end());
            return before(ev.time) && putBytes(ev.time, e);
        }
        case smf::EventKind::Meta:
            if (ev.metaType == 0x2F) {
                endOfTrack = ev;
                return true;
            }
            return before(ev.time) && putBytes(ev.time, whole);
        }
        return true;
    }, run);
    if (!ok) return false;
    while (k < planned.size()) {
        if (!emit()) return false;
    }
    if (endOfTrack) {
        const smf::TrackEvent& eot = *endOfTrack;
        if (!putBytes(std::max(eot.time, last), data.subspan(eot.statusAt, eot.end - eot.statusAt))) return false;
        out.Put(data.data() + eot.end, data.size() - eot.end);
    }
    return true;
}

bool IsSmf(std::span<const std::uint8_t> data) {
    return data.size() >= 4 && std::memcmp(data.data(), "MThd", 4) == 0;
}

}  // namespace

struct SongWriter::Plan {
    SongFacts facts;
    // Each track's new body, by its index; empty for a track that goes out
    // as the file has it.
    std::vector<Bytes> bodies;
};

SongWriter::SongWriter(std::span<const std::uint8_t> song, const ParaList& list) : song_(song) {
    // What the reader refuses is refused here with the same words: its size,
    // its header, and the damage the walk below finds as the reader's walk
    // does. A song without effect messages, or with values the window cannot
    // show, is fine: those messages are about to go. (The reader itself is
    // not asked: its walk would cost as much again as the one below.)
    if (song.size() > kMaxReadSize) {
        error_ = ReadSetupBytes(song).error;  // refused by its size alone, unread
        return;
    }
    if (!IsSmf(song)) {
        error_ = ReadError{ReadFault::UnknownKind, Tr("Song", "Standard MIDI File (.mid) ではありません")};
        return;
    }
    SmfHeader header;
    if (auto refused = ReadSmfHeader(song, header)) {
        error_ = *refused;
        return;
    }

    auto plan = std::make_unique<Plan>();
    SongFacts& s = plan->facts;
    if (auto bad = LookAtSong(song, header, s)) {
        error_ = *bad;
        return;
    }
    if (s.tracks.empty()) {
        error_ = ReadError{ReadFault::Unsupported, Tr("Song", "この SMF にはトラックがありません")};
        return;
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
    for (const TrackFacts& t : s.tracks) {
        if (t.firstNote && (!firstNote || *t.firstNote < *firstNote)) firstNote = t.firstNote;
    }
    std::uint64_t start = 0;
    for (const TrackFacts& t : s.tracks) {
        auto end = t.foreign.end();
        if (firstNote) end = std::upper_bound(t.foreign.begin(), t.foreign.end(), *firstNote);
        if (end != t.foreign.begin()) start = std::max(start, *(end - 1));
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

    // Every track that changes is made here, once: so its length is known
    // before its bytes go out, and a track that cannot be written stops the
    // write before anything is written. The others go out as the file has
    // them.
    const std::vector<Planned> none;
    plan->bodies.resize(s.tracks.size());
    std::uint64_t waited = 0;
    size_ = 0;
    for (const SongFacts::Piece& p : s.pieces) {
        if (p.track < 0) {
            size_ += p.to - p.from;
            continue;
        }
        const auto index = static_cast<std::size_t>(p.track);
        TrackFacts& t = s.tracks[index];
        const bool isTarget = index == target;
        if (t.verbatim && !isTarget) {
            t.length = static_cast<std::uint32_t>(t.to - t.from);
            size_ += 8 + t.length;
            continue;
        }
        t.verbatim = false;
        std::size_t expected = t.to - t.from;
        if (isTarget) {
            for (const Planned& m : planned) expected += m.bytes.size() + 4;
        }
        TrackOut out(expected);
        std::uint64_t shift = 0;
        if (!EmitTrack(song, t, isTarget ? planned : none, out, shift) || out.size() > 0xFFFFFFFFu) {
            error_ = ReadError{ReadFault::Unsupported, Fill(Tr("Song", "イベントの間が長すぎて書き込めません (トラック %1)"),
                                                            {std::to_string(p.track + 1)})};
            return;
        }
        // Where a split message made the setup wait, the module has it later.
        if (isTarget) waited = shift;
        t.length = static_cast<std::uint32_t>(out.size());
        size_ += 8 + out.size();
        plan->bodies[index] = out.Take();
    }
    time += waited;

    report_.removed = s.removed;
    report_.added = static_cast<int>(planned.size());
    report_.track = static_cast<unsigned>(target + 1);
    report_.setupEnd = time + SongTicks(kGapAfter, s);
    report_.firstNote = firstNote;
    plan_ = std::move(plan);
}

SongWriter::~SongWriter() = default;
SongWriter::SongWriter(SongWriter&&) noexcept = default;
SongWriter& SongWriter::operator=(SongWriter&&) noexcept = default;

void SongWriter::WriteTo(ByteSink& sink, const SongProgress& progress) const {
    if (!plan_) return;
    const SongFacts& s = plan_->facts;
    SinkOut out(sink, progress);
    for (const SongFacts::Piece& p : s.pieces) {
        if (p.track < 0) {
            out.Put(song_.subspan(p.from, p.to - p.from));
            continue;
        }
        const auto index = static_cast<std::size_t>(p.track);
        const TrackFacts& t = s.tracks[index];
        Bytes head{'M', 'T', 'r', 'k'};
        PutBe32(head, t.length);
        out.Put(head);
        if (t.verbatim) {
            out.Put(song_.subspan(t.from, t.to - t.from));
        } else {
            out.Put(plan_->bodies[index]);
        }
    }
    out.Flush();
}

SongResult WriteIntoSong(std::span<const std::uint8_t> song, const ParaList& list) {
    SongResult r;
    const SongWriter writer(song, list);
    if (!writer) {
        r.error = writer.error();
        return r;
    }
    MemorySink out;
    out.data.reserve(static_cast<std::size_t>(writer.size()));
    writer.WriteTo(out);
    r.report = writer.report();
    r.bytes = std::move(out.data);
    r.written = true;
    return r;
}

bool HoldsChannelMessages(std::span<const std::uint8_t> data) {
    if (!IsSmf(data) || data.size() < 8) return false;
    const std::uint32_t headLen = smf::Be32(&data[4]);
    if (data.size() - 8 < headLen) return false;
    // Every chunk there is, whatever the header counts; a track cut off by
    // the end of the file as far as it goes. Each track up to its first
    // channel message or its first damage.
    const std::size_t headEnd = 8 + static_cast<std::size_t>(headLen);
    constexpr unsigned kEveryTrack = std::numeric_limits<unsigned>::max();
    bool channel = false;
    smf::WalkChunks<smf::CutChunks::Visit>(data, headEnd, kEveryTrack, [&](const smf::Chunk& c) {
        if (!c.track) return true;
        smf::WalkTrack(c.body, [&](const smf::TrackEvent& e) {
            channel = e.kind == smf::EventKind::Channel;
            return !channel;
        });
        return !channel;
    });
    return channel;
}

std::string SongReportText(const SongReport& report) {
    return Fill(Tr("Song", "エフェクトのメッセージを %1 個削除し、%2 個書き込みました (トラック %3)"),
                {std::to_string(report.removed), std::to_string(report.added), std::to_string(report.track)});
}

std::string SongEarlyNoteText(const SongReport& report) {
    if (!report.NoteTooEarly()) return {};
    return Fill(Tr("Song", "注意: 曲の最初のノート (%1 ティック目) が、エフェクトの設定が終わる %2 ティック目より前にあります"),
                {std::to_string(*report.firstNote), std::to_string(report.setupEnd)});
}

}  // namespace vantreo
