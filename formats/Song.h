// Writing the effect setup into a song: an existing Standard MIDI File that
// a sequencer made, with its notes, controllers, tempo map and whatever other
// messages it carries.
//
// Owners set the module's effects per song. Writing into a song does by
// itself what they would otherwise do in a sequencer: every effect message of
// the module (both families and the name, wherever the song has them, as the
// reader finds them; also the LeadIn2 and LeadOut around them) is taken out,
// and the setup's messages (LeadIn2, the 30 list messages, LeadOut) go in at
// the start of one track, with the pauses the module needs between them. So
// the module ends the song in exactly the setup written.
//
// Nothing else moves: every other event keeps its absolute time, its place
// among the events at the same time and its bytes (only running status is
// written afresh, as any sequencer does), and the header, the track count and
// every chunk that is not a track stay as they were. Writing the same setup
// again gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/Reader.h"
#include "model/ParaList.h"
#include "safefile/ByteSink.h"

namespace vantreo {

// What writing into a song did.
struct SongReport {
    int removed = 0;        // effect messages taken out (a split message counts once)
    int added = 0;          // messages put in: LeadIn2, the list, LeadOut
    unsigned track = 0;     // the track they went into, counted from 1
    std::uint64_t setupEnd = 0;           // the tick by which the module has taken the setup
    std::optional<std::uint64_t> firstNote;  // the tick of the song's first note, if it has one
    // The first note comes before the module has taken the setup: it plays
    // with whatever effects the module still holds.
    bool NoteTooEarly() const { return firstNote && *firstNote < setupEnd; }
};

struct SongResult {
    std::optional<Bytes> bytes;  // the new song, when it could be written
    SongReport report;
    ReadError error;  // otherwise, why not

    explicit operator bool() const { return bytes.has_value(); }
};

// The song with the list's setup written into it. Pure. A song the reader
// refuses (damaged, format 2, too large) is refused with the reader's text;
// so is a file that is no Standard MIDI File, or one without a track.
SongResult WriteIntoSong(std::span<const std::uint8_t> song, const ParaList& list);

// Whether the bytes are a Standard MIDI File holding channel messages
// (notes, controllers, program changes, ...): a song, and not a setup file
// such as every file Vantreo writes. A damaged file counts as a song if a
// channel message comes before the damage. Pure.
bool HoldsChannelMessages(std::span<const std::uint8_t> data);

// The same for a file on disk, looking at its first kMaxReadSize bytes. A
// file that cannot be read, or is not a regular file (a pipe, a device), is
// no song.
bool IsSongFile(const std::string& path);

// Reads the song, writes the list's setup into it and puts the result under
// outName (the song itself when outName is empty) with the safe save: the
// earlier file stays intact if anything fails. A song that cannot be read or
// is refused gives its ReadError and nothing is written; a failed write
// throws IoError.
SongResult Export_Song(const std::string& songName, const std::string& outName, const ParaList& list);

// The one line that says what writing did: "エフェクトのメッセージを 30 個削除し、
// 32 個書き込みました (トラック 1)".
std::string SongReportText(const SongReport& report);

// The warning for a first note that comes too early; empty when it does not.
std::string SongEarlyNoteText(const SongReport& report);

}  // namespace vantreo
