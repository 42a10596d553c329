// Raw system-exclusive file (.syx): the messages of the Standard MIDI File
// export, in the same order, as bytes with nothing between them. Librarian
// programs and MIDI tools send such a file to the module as it is.
#pragma once

#include <string>

#include "safefile/ByteSink.h"
#include "model/ParaList.h"

namespace vantreo {

// LeadIn1, LeadIn2, LeadIn3, the entries in list order, LeadOut.
void WriteSyx(ByteSink& out, const ParaList& list);

// The file's bytes: 328 of them for the 30 entries of ParaRec.
Bytes SyxBytes(const ParaList& list);

// Writes the file under the given name, replacing it only once every byte is
// safely on disk. Throws IoError. (Both this and the bytes go the one way of
// FileFormats.h.)
void Export_Syx(const std::string& fileName, const ParaList& list);

}  // namespace vantreo
