// Raw system-exclusive file (.syx): the messages of the Standard MIDI File
// export, in the same order, as bytes with nothing between them. Librarian
// programs and MIDI tools send such a file to the module as it is.
#pragma once

#include "model/ByteSink.h"
#include "model/ParaList.h"

namespace vantreo {

// LeadIn1, LeadIn2, LeadIn3, the entries in list order, LeadOut.
void WriteSyx(ByteSink& out, const ParaList& list);

// The file's bytes: 328 of them for the 30 entries of ParaRec. (Export_Syx in
// fileio/SetupFile.h writes the file to disk.)
Bytes SyxBytes(const ParaList& list);

}  // namespace vantreo
