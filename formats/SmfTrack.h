// The chunks of a Standard MIDI File, and the events of one track chunk read
// as a sequencer plays them. Reading a setup, writing one into a song and
// telling a song from a setup file all walk chunks and tracks this one way,
// so that they agree on what a file holds and where it is damaged.
//
// After the header chunk ("MThd", its length, then format, track count and
// division) come chunks: a four-letter type, a big-endian 32-bit length and
// that many bytes. A track chunk is "MTrk"; any other type is someone else's
// business and is passed over.
//
// An event is a delta time (a variable-length quantity of at most four
// bytes), then either
//   - a channel message, its status byte left out when it repeats the one
//     before (running status), with one data byte (Cn, Dn) or two;
//   - F0 <length> <bytes>: a system-exclusive message, or its first part
//     when its bytes do not end in F7: F7 <length> <bytes> events carry the
//     rest, until one ends in F7;
//   - F7 <length> <bytes> outside such a message: an escape, bytes sent to
//     the port as they are;
//   - FF <type> <length> <data>: a meta event. End of track (type 2F) ends
//     what is played; anything after it in the chunk is not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "model/Text.h"

namespace vantreo::smf {

// Reads a variable-length quantity at pos into v and moves pos past it.
// False when it runs past the end of data or goes on beyond four bytes (no
// valid number).
inline bool ReadVlq(std::span<const std::uint8_t> data, std::size_t& pos, std::uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= data.size()) return false;
        const std::uint8_t b = data[pos++];
        v = (v << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) return true;
    }
    return false;
}

// The big-endian 32-bit number at p, as chunk lengths are written.
inline std::uint32_t Be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

enum class EventKind {
    Channel,    // a channel message
    SysEx,      // F0: a system-exclusive message, or its first part
    SysExMore,  // F7 continuing a message that an F0 event began
    Escape,     // F7 outside a message: bytes sent as they are
    Meta,       // FF
};

struct TrackEvent {
    EventKind kind = EventKind::Channel;
    std::uint64_t time = 0;     // absolute, in ticks from the start of the track
    std::size_t at = 0;         // where the event (its delta time) starts in the track
    std::size_t statusAt = 0;   // its status byte, or under running status its first data byte
    std::size_t end = 0;        // just past the event
    std::uint8_t status = 0;    // the status byte, also where running status left it out
    bool running = false;       // the track left the status byte out
    std::uint8_t metaType = 0;  // of a meta event
    // A channel message's data bytes; the bytes after the length of a
    // system-exclusive, continuation or escape event; a meta event's data.
    std::span<const std::uint8_t> data;

    // A system-exclusive or continuation event whose bytes end the message.
    bool EndsMessage() const { return !data.empty() && data.back() == 0xF7; }
};

// Where and how a file is damaged: what is wrong, in the words the reader
// shows (in the language chosen, model/Text.h), and where: its offset in the file for a chunk walk, in the track for
// a track walk.
struct Damage {
    std::string what;
    std::size_t at = 0;
};

inline std::string HexByte(std::uint8_t b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return {kHex[b >> 4], kHex[b & 0x0F], 'h'};
}

// A chunk after the header chunk: a track or one of another type.
struct Chunk {
    std::size_t at = 0;                  // where its type and length start in the file
    bool track = false;                  // an "MTrk" chunk
    std::span<const std::uint8_t> body;  // its body, as far as the file holds it
    bool cut = false;                    // its length runs past the end of the file
    std::size_t bodyAt() const { return at + 8; }
    std::size_t end() const { return bodyAt() + body.size(); }
};

// Whether a walk hands its visitor a chunk that the end of the file cuts
// short (as far as the file holds it) before it reports the damage. A reader
// that refuses a damaged file does not; one that only looks for something does.
enum class CutChunks { Refuse, Visit };

// Calls visit(const Chunk&) for each chunk from offset `from` of file (where
// the header chunk ends) in file order, until it has visited `tracks` track
// chunks; visit returns false to stop there. Returns the first damage found:
// the file ends before that many tracks, or a chunk's length runs past its
// end. A walk that visit stopped reports no damage beyond where it stopped.
template <CutChunks cut = CutChunks::Refuse, typename Visit>
std::optional<Damage> WalkChunks(std::span<const std::uint8_t> file, std::size_t from, unsigned tracks,
                                 Visit&& visit) {
    std::size_t pos = from;
    unsigned found = 0;
    while (found < tracks) {
        if (file.size() - pos < 8) return Damage{Tr("Smf", "トラックが足りません"), pos};
        Chunk c;
        c.at = pos;
        c.track = std::memcmp(&file[pos], "MTrk", 4) == 0;
        const std::uint32_t len = Be32(&file[pos + 4]);
        const std::size_t left = file.size() - c.bodyAt();
        c.cut = left < len;
        c.body = file.subspan(c.bodyAt(), c.cut ? left : len);
        if (c.cut) {
            if constexpr (cut == CutChunks::Visit) visit(static_cast<const Chunk&>(c));
            return Damage{Tr("Smf", "チャンクの長さがファイルの末尾を越えています"), pos + 4};
        }
        if (!visit(static_cast<const Chunk&>(c))) return std::nullopt;
        if (c.track) ++found;
        pos = c.end();
    }
    return std::nullopt;
}

// Whether a walk hands channel messages to its visitor. A reader that only
// wants system-exclusive messages skips them: they are most of a song's
// events, and skipping them keeps its walk as quick as a bare one. Writing
// into a song takes them a run at a time (Runs): it copies a run whole where
// nothing in it changes, which costs about what skipping it does.
enum class Channels { Visit, Skip, Runs };

// How many data bytes a channel message with this status byte has.
inline std::size_t ChannelDataBytes(std::uint8_t status) {
    return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
}

// How many bytes a delta time takes in its shortest form.
inline std::size_t ShortestVlqSize(std::uint64_t v) {
    return v < 0x80 ? 1 : v < 0x4000 ? 2 : v < 0x200000 ? 3 : 4;
}

// Channel messages one after another with no other event between them:
// what a walk with Channels::Runs hands its run visitor, before the event
// that ends the run (or at the end of the walk). What it says of the run is
// what costs the walk next to nothing; ForEachInRun gives its messages.
struct ChannelRun {
    std::size_t at = 0;   // where its first event (its delta time) starts in the track
    std::size_t end = 0;  // just past its last event
    std::uint64_t timeBefore = 0;  // the time of the event before it (0 at the start)
    std::uint64_t firstTime = 0, lastTime = 0;
    std::uint8_t firstStatus = 0, lastStatus = 0;  // also where running status left them out
    bool startsRunning = false;  // its first event left its status byte out
    bool shortest = true;        // every delta time in it is in its shortest form
};

namespace detail {
struct NoRuns {
    bool operator()(const ChannelRun&) const { return true; }
};
}  // namespace detail

// Calls visit(const TrackEvent&) for each event of track in file order, up
// to and with the end-of-track event (channel messages only if channels says
// so; with Channels::Runs, visitRun(const ChannelRun&) gets them a run at a
// time instead). A visitor returns false to stop there. Returns the first
// damage found, or nothing; a walk that a visitor stopped reports no damage
// beyond where it stopped.
template <Channels channels = Channels::Visit, typename Visit, typename VisitRun = detail::NoRuns>
std::optional<Damage> WalkTrack(std::span<const std::uint8_t> track, Visit&& visit, VisitRun&& visitRun = {}) {
    const std::size_t end = track.size();
    std::size_t pos = 0;
    std::uint64_t time = 0;
    std::uint8_t running = 0;
    bool inMessage = false;  // an F0 event began a message that no event has ended yet
    // The run of channel messages so far. Its end, last time and last status
    // are where the next event starts, the time before it and the running
    // status: they are filled in when it is handed over, not kept up with
    // each message.
    ChannelRun run;
    bool inRun = false;
    bool longDelta = false;  // a delta time in the run starts with a byte of no value (80h)
    // Hands over the run that ends at `runEnd`, its last message at `lastTime`;
    // false when the visitor stops the walk.
    const auto endRun = [&](std::size_t runEnd, std::uint64_t lastTime) {
        if constexpr (channels == Channels::Runs) {
            if (inRun) {
                inRun = false;
                run.end = runEnd;
                run.lastTime = lastTime;
                run.lastStatus = running;
                run.shortest = !longDelta;
                return static_cast<bool>(visitRun(static_cast<const ChannelRun&>(run)));
            }
        }
        return true;
    };

    while (pos < end) {
        const std::size_t at = pos;
        const std::uint64_t timeBefore = time;
        // Damage ends the walk; the run before it is handed over first, as a
        // walk that visits each message would have visited them.
        const auto damaged = [&](Damage d) -> std::optional<Damage> {
            if (!endRun(at, timeBefore)) return std::nullopt;
            return d;
        };
        std::uint32_t delta = 0;
        if (!ReadVlq(track, pos, delta)) return damaged({Tr("Smf", "デルタタイムが読めません"), at});
        time += delta;
        if (pos >= end) return damaged({Tr("Smf", "イベントが途中で切れています"), at});

        const std::size_t statusAt = pos;
        std::uint8_t status = track[pos];
        const bool given = status >= 0x80;
        if (given) {
            ++pos;
        } else {
            if (running == 0) return damaged({Fill(Tr("Smf", "ステータスのないデータバイト %1"), {HexByte(status)}), pos});
            status = running;
        }
        const auto event = [&](EventKind kind, std::size_t dataAt, std::size_t dataEnd) {
            TrackEvent e;
            e.kind = kind;
            e.time = time;
            e.at = at;
            e.statusAt = statusAt;
            e.end = pos;
            e.status = status;
            e.running = !given;
            e.data = track.subspan(dataAt, dataEnd - dataAt);
            return e;
        };

        if (status < 0xF0) {
            const std::size_t n = ChannelDataBytes(status);
            if (end - pos < n) return damaged({Tr("Smf", "イベントが途中で切れています"), at});
            for (std::size_t i = 0; i < n; ++i) {
                if (track[pos + i] >= 0x80) return damaged({Tr("Smf", "チャンネルメッセージのデータが不正です"), pos + i});
            }
            pos += n;
            running = status;
            if constexpr (channels == Channels::Visit) {
                if (!visit(event(EventKind::Channel, pos - n, pos))) return std::nullopt;
            } else if constexpr (channels == Channels::Runs) {
                if (!inRun) {
                    inRun = true;
                    longDelta = false;
                    run.at = at;
                    run.timeBefore = timeBefore;
                    run.firstTime = time;
                    run.firstStatus = status;
                    run.startsRunning = !given;
                }
                // A delta time is in its shortest form unless its first byte
                // is 80h: seven bits of nothing, and more to come.
                longDelta |= track[at] == 0x80;
            }
            continue;
        }
        if (!endRun(at, timeBefore)) return std::nullopt;

        // Strictly, system-exclusive and meta events end running status.
        // Some sequencers carry it on across them, and a data byte there can
        // mean nothing else, so it is kept.
        if (status == 0xF0 || status == 0xF7) {
            std::uint32_t len = 0;
            if (!ReadVlq(track, pos, len) || end - pos < len)
                return damaged({Tr("Smf", "イベントの長さがトラックの末尾を越えています"), at});
            pos += len;
            EventKind kind = EventKind::Escape;
            if (status == 0xF0) {
                if (inMessage) return damaged({Tr("Smf", "システムエクスクルーシブに F7 がありません"), at});
                kind = EventKind::SysEx;
            } else if (inMessage) {
                kind = EventKind::SysExMore;
            }
            const TrackEvent e = event(kind, pos - len, pos);
            if (kind != EventKind::Escape) inMessage = !e.EndsMessage();
            if (!visit(e)) return std::nullopt;
            continue;
        }

        if (status == 0xFF) {
            if (pos >= end) return damaged({Tr("Smf", "メタイベントが途中で切れています"), at});
            const std::uint8_t type = track[pos++];
            std::uint32_t len = 0;
            if (!ReadVlq(track, pos, len) || end - pos < len)
                return damaged({Tr("Smf", "イベントの長さがトラックの末尾を越えています"), at});
            pos += len;
            TrackEvent e = event(EventKind::Meta, pos - len, pos);
            e.metaType = type;
            if (!visit(static_cast<const TrackEvent&>(e))) return std::nullopt;
            if (type == 0x2F) break;  // end of track: what follows is not played
            continue;
        }
        return damaged({Fill(Tr("Smf", "不明なステータス %1"), {HexByte(status)}), at});
    }
    if (!endRun(pos, time)) return std::nullopt;
    if (inMessage) return Damage{Tr("Smf", "システムエクスクルーシブに F7 がありません"), end};
    return std::nullopt;
}

// Calls visit(const TrackEvent&) for each channel message of a run that a
// walk with Channels::Runs found in track, as a walk that visits them gives
// them. The run's bytes have been checked by that walk.
template <typename Visit>
void ForEachInRun(std::span<const std::uint8_t> track, const ChannelRun& run, Visit&& visit) {
    std::size_t pos = run.at;
    std::uint64_t time = run.timeBefore;
    std::uint8_t running = run.firstStatus;
    while (pos < run.end) {
        TrackEvent e;
        e.kind = EventKind::Channel;
        e.at = pos;
        std::uint32_t delta = 0;
        ReadVlq(track, pos, delta);
        time += delta;
        e.time = time;
        e.statusAt = pos;
        e.running = track[pos] < 0x80;
        if (!e.running) running = track[pos++];
        e.status = running;
        const std::size_t n = ChannelDataBytes(running);
        e.data = track.subspan(pos, n);
        pos += n;
        e.end = pos;
        visit(static_cast<const TrackEvent&>(e));
    }
}

// One system-exclusive message as its bytes arrive, perhaps in pieces: its
// first ten bytes (only a message of ten bytes can be one of the effect
// section's) and its whole length. So a message of any length costs no
// memory.
class SysExHead {
public:
    void Start() {
        open_ = true;
        total_ = 0;
        Add(0xF0);
    }
    void Add(std::uint8_t b) {
        if (total_ < head_.size()) head_[total_] = b;
        ++total_;
    }
    void Close() { open_ = false; }
    bool open() const { return open_; }
    const std::uint8_t* head() const { return head_.data(); }
    std::size_t total() const { return total_; }

private:
    std::array<std::uint8_t, 10> head_{};
    std::size_t total_ = 0;
    bool open_ = false;
};

// The complete messages in an escape's bytes, as the module takes them from
// the port: from an F0 to the next F7; a status byte between them breaks the
// message off. Calls found(message, from, to) for each, with the bytes
// [from, to) of packet that it takes.
template <typename Found>
void ForEachEscapedMessage(std::span<const std::uint8_t> packet, Found&& found) {
    SysExHead m;
    std::size_t from = 0;
    for (std::size_t i = 0; i < packet.size(); ++i) {
        const std::uint8_t b = packet[i];
        if (b == 0xF0) {
            m.Start();
            from = i;
        } else if (m.open()) {
            if (b >= 0x80 && b != 0xF7) {
                m.Close();
                continue;
            }
            m.Add(b);
            if (b == 0xF7) {
                m.Close();
                found(static_cast<const SysExHead&>(m), from, i + 1);
            }
        }
    }
}

}  // namespace vantreo::smf
