// Standard MIDI File writer: format 0, one track, every message a
// system-exclusive event. A sequencer that plays the file into the module
// sets both effect processors.
#pragma once

#include <cstdint>

#include "model/ByteSink.h"
#include "model/ParaList.h"

namespace vantreo {

inline constexpr std::uint16_t kSmfDivision = 48;  // ticks per quarter note

// The delta time, in ticks, before each event of the file: the pauses the
// module needs between the messages (writing into a song keeps them too).
// All are below 80h, so each is a complete one-byte variable-length number.
inline constexpr std::uint8_t kSmfDeltaLeadIn1 = 0;
inline constexpr std::uint8_t kSmfDeltaLeadIn2 = 24;
inline constexpr std::uint8_t kSmfDeltaLeadIn3 = 24;
inline constexpr std::uint8_t kSmfDeltaEntry = 8;    // before each entry of the list
inline constexpr std::uint8_t kSmfDeltaLeadOut = 16;
inline constexpr std::uint8_t kSmfDeltaEndOfTrack = 48;

// Writes the whole file to the sink, in file order.
void WriteSmf(ByteSink& out, const ParaList& list);

// The file's bytes: 422 of them for the 30 entries of ParaRec. (Export_SMF in
// fileio/SetupFile.h writes the file to disk.)
Bytes SmfBytes(const ParaList& list);

}  // namespace vantreo
