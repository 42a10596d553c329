// A large song as a sequencer leaves it, made in memory for the benchmark of
// writing into a song and for the tests that hold that write to its time and
// memory: format 1, a conductor track (tempo, time signature, a marker now
// and then) and several instrument tracks. Each instrument track starts with
// a GM reset (on the first) and a bank and program change, then plays notes
// on and off in running status with controllers and pitch bends between,
// a lyric meta event now and then, and somewhere in the middle the effect
// messages of an earlier setup, as a song that had one written into it
// before holds them: those are what writing takes out again.
//
// Header only, so that the benchmark and the tests build it alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/Smf.h"
#include "model/ParaList.h"

namespace vantreo::bigsong {

inline void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    out.insert(out.end(), type, type + 4);
    const auto n = static_cast<std::uint32_t>(body.size());
    out.insert(out.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                           static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    out.insert(out.end(), body.begin(), body.end());
}

// The setup the song held before: its messages sit in the middle of the
// second track.
inline FxSetup EarlierSetup() {
    FxSetup s = FxSetup::Defaults();
    s.cfg = {12, -15, 6, 40, 15, 3, 0, 100, 25, 50, 75};
    s.name = "Earlier";
    return s;
}

// A song of about `size` bytes (within a few hundred) with `tracks`
// instrument tracks after the conductor track.
inline std::vector<std::uint8_t> Make(std::size_t size, unsigned tracks = 4) {
    const Bytes ours = SmfBytes(ParaRec(EarlierSetup()));
    // Our events: after the 22 bytes of header and track header, before the
    // 4-byte end of track.
    const std::vector<std::uint8_t> ourEvents(ours.begin() + 22, ours.end() - 4);

    std::vector<std::uint8_t> conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo
                                           0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08};
    for (int bar = 0; bar < 64; ++bar)
        conductor.insert(conductor.end(), {0x83, 0x60, 0xFF, 0x06, 0x02, 'A', static_cast<std::uint8_t>('0' + bar % 10)});
    conductor.insert(conductor.end(), {0x00, 0xFF, 0x2F, 0x00});

    const std::size_t budget = size > conductor.size() + 14 + 8 ? size - conductor.size() - 14 - 8 : 0;
    const std::size_t perTrack = budget / tracks;
    std::vector<std::uint8_t> file;
    file.reserve(size + 64);
    Chunk(file, "MThd", {0x00, 0x01, 0x00, static_cast<std::uint8_t>(tracks + 1), 0x01, 0xE0});
    Chunk(file, "MTrk", conductor);
    for (unsigned t = 0; t < tracks; ++t) {
        const auto ch = static_cast<std::uint8_t>(t & 0x0F);
        std::vector<std::uint8_t> track;
        track.reserve(perTrack);
        if (t == 0) track.insert(track.end(), {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});  // GM reset
        track.insert(track.end(), {0x00, static_cast<std::uint8_t>(0xB0 | ch), 0x00, 0x00,  // bank select
                                   0x00, static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(t * 8)});
        const std::size_t room = perTrack > 8 + 4 + ourEvents.size() ? perTrack - 8 - 4 - ourEvents.size() : 0;
        bool oursIn = t != 1;
        std::uint8_t note = static_cast<std::uint8_t>(36 + t);
        unsigned round = 0;
        while (track.size() + 48 <= room) {  // at most 48 bytes a round
            if (!oursIn && track.size() >= room / 2) {
                track.insert(track.end(), ourEvents.begin(), ourEvents.end());
                oursIn = true;
                continue;
            }
            const auto on = static_cast<std::uint8_t>(0x90 | ch);
            track.insert(track.end(), {0x10, on, note, 0x64});  // note on
            for (int i = 0; i < 5; ++i)
                track.insert(track.end(), {0x08, static_cast<std::uint8_t>(note + 4), static_cast<std::uint8_t>(i ? 0 : 0x50)});
            track.insert(track.end(), {0x04, static_cast<std::uint8_t>(0xE0 | ch), 0x00, static_cast<std::uint8_t>(0x40 + (round & 7))});
            track.insert(track.end(), {0x00, static_cast<std::uint8_t>(0xB0 | ch), 0x0B, note});  // expression
            track.insert(track.end(), {0x10, on, note, 0x00});  // note off
            if (round % 64 == 0) track.insert(track.end(), {0x00, 0xFF, 0x05, 0x02, 'l', 'a'});  // lyric
            note = static_cast<std::uint8_t>(note == 84 ? 36 : note + 1);
            ++round;
        }
        if (!oursIn) track.insert(track.end(), ourEvents.begin(), ourEvents.end());
        track.insert(track.end(), {0x30, 0xFF, 0x2F, 0x00});
        Chunk(file, "MTrk", track);
    }
    return file;
}

}  // namespace vantreo::bigsong
