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
//
// The song is walked straight from its bytes. The tracks that change (the
// one that takes the setup, and any that held effect messages) are made in
// memory before a byte is written, so a song that cannot be written is
// refused before anything is written; the rest go out straight from the
// song's bytes. Writing into a song takes at most about twice the song's size
// in memory besides the song, and about as long as reading it a few times
// over.
//
// All of this is pure, on bytes in memory; fileio/SongFile.h reads a song
// from disk and writes the new one in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "formats/Reader.h"
#include "model/ByteSink.h"
#include "model/ParaList.h"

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
    bool written = false;        // the setup could be written into the song
    std::optional<Bytes> bytes;  // the new song, where the call keeps it (WriteIntoSong, Export_Song)
    SongReport report;
    ReadError error;  // otherwise, why not

    explicit operator bool() const { return written; }
};

// Told now and then how many bytes of the new song have gone out.
using SongProgress = std::function<void(std::uint64_t written)>;

// Writing into a song in two steps. Making the writer reads and checks the
// song, plans what goes where and makes the tracks that change, without
// writing a byte; WriteTo then writes the new song to a sink. The song's bytes are not
// copied: they must outlive the writer.
class SongWriter {
public:
    SongWriter(std::span<const std::uint8_t> song, const ParaList& list);
    ~SongWriter();
    SongWriter(SongWriter&&) noexcept;
    SongWriter& operator=(SongWriter&&) noexcept;

    // Whether the song can be written into; otherwise error() says why,
    // with the reader's words for a song the reader refuses.
    explicit operator bool() const { return plan_ != nullptr; }
    const ReadError& error() const { return error_; }
    const SongReport& report() const { return report_; }
    // The new song's size in bytes.
    std::uint64_t size() const { return size_; }

    // Writes the new song; what the sink throws (IoError) goes on up.
    void WriteTo(ByteSink& out, const SongProgress& progress = {}) const;

private:
    struct Plan;
    std::span<const std::uint8_t> song_;
    std::unique_ptr<Plan> plan_;
    ReadError error_;
    SongReport report_;
    std::uint64_t size_ = 0;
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

// The one line that says what writing did: "エフェクトのメッセージを 30 個削除し、
// 32 個書き込みました (トラック 1)".
std::string SongReportText(const SongReport& report);

// The warning for a first note that comes too early; empty when it does not.
std::string SongEarlyNoteText(const SongReport& report);

}  // namespace vantreo
