// Standard MIDI File writer: format 0, one track, every message a
// system-exclusive event. A sequencer that plays the file into the module
// sets both effect processors.
#pragma once

#include <string>

#include "safefile/ByteSink.h"
#include "model/ParaList.h"

namespace vantreo {

inline constexpr std::uint16_t kSmfDivision = 48;  // ticks per quarter note

// Writes the whole file to the sink, in file order.
void WriteSmf(ByteSink& out, const ParaList& list);

// The file's bytes: 422 of them for the 30 entries of ParaRec.
Bytes SmfBytes(const ParaList& list);

// Writes the file under the given name, replacing it only once every byte is
// safely on disk. Throws IoError. (Both this and the bytes go the one way of
// FileFormats.h.)
void Export_SMF(const std::string& fileName, const ParaList& list);

}  // namespace vantreo
