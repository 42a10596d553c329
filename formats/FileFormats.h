// The three kinds of file Vantreo writes, in one table: what the window's
// save dialogs, the export tool and the tests need to know of each, and the
// one way a file of any kind is made from the message list. The writers and
// their bytes are pure, each beside its format (Smf.h, Prt.h, Syx.h); what
// puts a file on disk is in fileio/SetupFile.h.
#pragma once

#include <array>

#include "formats/Prt.h"
#include "formats/Smf.h"
#include "formats/Syx.h"
#include "model/ByteSink.h"
#include "model/ParaList.h"

namespace vantreo {

enum class FileKind { Smf, Prt, Syx };

struct FileFormat {
    FileKind kind;
    const char* name;    // "smf", "prt", "syx": the export tool's option is "--" + name
    const char* suffix;  // what a save dialog adds to a name typed without one
    const char* filter;  // the save dialog's filter (UTF-8); Qt matches it without regard to case
    void (*write)(ByteSink& out, const ParaList& list);  // the file's bytes, in file order
};

// In the order of the File menu and of the export tool's outputs.
inline constexpr std::array<FileFormat, 3> kFileFormats = {{
    {FileKind::Smf, "smf", "mid", "Standard MIDI File (*.MID)", &WriteSmf},
    {FileKind::Prt, "prt", "prt", "RCM98 ver2.0 PRT形式 (*.PRT)", &WritePrt},
    {FileKind::Syx, "syx", "syx", "System Exclusive (*.SYX)", &WriteSyx},
}};

constexpr const FileFormat& FormatOf(FileKind kind) {
    for (const FileFormat& f : kFileFormats) {
        if (f.kind == kind) return f;
    }
    return kFileFormats[0];
}

// The file's bytes, in memory.
inline Bytes FileBytes(const FileFormat& format, const ParaList& list) { return BytesOf(format.write, list); }

}  // namespace vantreo
