// PRT writer: the exclusive-data file of RCM98 ver2.0. Each system-exclusive
// message becomes an exclusive block of four-byte events. Only LeadIn2, the
// entries and LeadOut go in; the sequencer sends no GM System On from here.
#pragma once

#include <string>

#include "safefile/ByteSink.h"
#include "model/ParaList.h"

namespace vantreo {

void WritePrt(ByteSink& out, const ParaList& list);

// The file's bytes: 760 of them for the 30 entries of ParaRec.
Bytes PrtBytes(const ParaList& list);

// Writes the file under the given name, replacing it only once every byte is
// safely on disk. Throws IoError. (Both this and the bytes go the one way of
// FileFormats.h.)
void Export_Prt(const std::string& fileName, const ParaList& list);

}  // namespace vantreo
