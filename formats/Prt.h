// PRT writer: the exclusive-data file of RCM98 ver2.0. Each system-exclusive
// message becomes an exclusive block of four-byte events. Only LeadIn2, the
// entries and LeadOut go in; the sequencer sends no GM System On from here.
#pragma once

#include "model/ByteSink.h"
#include "model/ParaList.h"

namespace vantreo {

void WritePrt(ByteSink& out, const ParaList& list);

// The file's bytes: 760 of them for the 30 entries of ParaRec. (Export_Prt in
// fileio/SetupFile.h writes the file to disk.)
Bytes PrtBytes(const ParaList& list);

}  // namespace vantreo
