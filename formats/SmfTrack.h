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
// shows, and where: its offset in the file for a chunk walk, in the track for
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
        if (file.size() - pos < 8) return Damage{"トラックが足りません", pos};
        Chunk c;
        c.at = pos;
        c.track = std::memcmp(&file[pos], "MTrk", 4) == 0;
        const std::uint32_t len = Be32(&file[pos + 4]);
        const std::size_t left = file.size() - c.bodyAt();
        c.cut = left < len;
        c.body = file.subspan(c.bodyAt(), c.cut ? left : len);
        if (c.cut) {
            if constexpr (cut == CutChunks::Visit) visit(static_cast<const Chunk&>(c));
            return Damage{"チャンクの長さがファイルの末尾を越えています", pos + 4};
        }
        if (!visit(static_cast<const Chunk&>(c))) return std::nullopt;
        if (c.track) ++found;
        pos = c.end();
    }
    return std::nullopt;
}

// Whether a walk hands channel messages to its visitor. A reader that only
// wants system-exclusive messages skips them: they are most of a song's
// events, and skipping them keeps its walk as quick as a bare one.
enum class Channels { Visit, Skip };

// Calls visit(const TrackEvent&) for each event of track in file order, up
// to and with the end-of-track event (channel messages only if channels says
// so). visit returns false to stop there. Returns the first damage found, or
// nothing; a walk that visit stopped reports no damage beyond where it
// stopped.
template <Channels channels = Channels::Visit, typename Visit>
std::optional<Damage> WalkTrack(std::span<const std::uint8_t> track, Visit&& visit) {
    const std::size_t end = track.size();
    std::size_t pos = 0;
    std::uint64_t time = 0;
    std::uint8_t running = 0;
    bool inMessage = false;  // an F0 event began a message that no event has ended yet

    while (pos < end) {
        const std::size_t at = pos;
        std::uint32_t delta = 0;
        if (!ReadVlq(track, pos, delta)) return Damage{"デルタタイムが読めません", at};
        time += delta;
        if (pos >= end) return Damage{"イベントが途中で切れています", at};

        const std::size_t statusAt = pos;
        std::uint8_t status = track[pos];
        const bool given = status >= 0x80;
        if (given) {
            ++pos;
        } else {
            if (running == 0) return Damage{"ステータスのないデータバイト " + HexByte(status), pos};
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
            const std::size_t n = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            if (end - pos < n) return Damage{"イベントが途中で切れています", at};
            for (std::size_t i = 0; i < n; ++i) {
                if (track[pos + i] >= 0x80) return Damage{"チャンネルメッセージのデータが不正です", pos + i};
            }
            pos += n;
            running = status;
            if constexpr (channels == Channels::Visit) {
                if (!visit(event(EventKind::Channel, pos - n, pos))) return std::nullopt;
            }
            continue;
        }

        // Strictly, system-exclusive and meta events end running status.
        // Some sequencers carry it on across them, and a data byte there can
        // mean nothing else, so it is kept.
        if (status == 0xF0 || status == 0xF7) {
            std::uint32_t len = 0;
            if (!ReadVlq(track, pos, len) || end - pos < len)
                return Damage{"イベントの長さがトラックの末尾を越えています", at};
            pos += len;
            EventKind kind = EventKind::Escape;
            if (status == 0xF0) {
                if (inMessage) return Damage{"システムエクスクルーシブに F7 がありません", at};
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
            if (pos >= end) return Damage{"メタイベントが途中で切れています", at};
            const std::uint8_t type = track[pos++];
            std::uint32_t len = 0;
            if (!ReadVlq(track, pos, len) || end - pos < len)
                return Damage{"イベントの長さがトラックの末尾を越えています", at};
            pos += len;
            TrackEvent e = event(EventKind::Meta, pos - len, pos);
            e.metaType = type;
            if (!visit(static_cast<const TrackEvent&>(e))) return std::nullopt;
            if (type == 0x2F) break;  // end of track: what follows is not played
            continue;
        }
        return Damage{"不明なステータス " + HexByte(status), at};
    }
    if (inMessage) return Damage{"システムエクスクルーシブに F7 がありません", end};
    return std::nullopt;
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
