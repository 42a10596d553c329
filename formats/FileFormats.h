// The three kinds of file Vantreo writes, in one table: what the window's
// save dialogs, the export tool and the tests need to know of each, and the
// one way a file of any kind is made from the message list. The writers and
// their bytes are pure, each beside its format (Smf.h, Prt.h, Syx.h); what
// puts a file on disk is in fileio/SetupFile.h.
#pragma once

#include <array>
#include <string>

#include "formats/Prt.h"
#include "formats/Smf.h"
#include "formats/Syx.h"
#include "model/ByteSink.h"
#include "model/ParaList.h"
#include "model/Text.h"

namespace vantreo {

enum class FileKind { Smf, Prt, Syx };

struct FileFormat {
    FileKind kind;
    const char* name;    // "smf", "prt", "syx": the export tool's option is "--" + name
    const char* suffix;  // what a save dialog adds to a name typed without one
    // The save dialog's filter (UTF-8) as written; FilterText gives it in
    // the language chosen. Qt matches it without regard to case.
    const char* filter;
    void (*write)(ByteSink& out, const ParaList& list);  // the file's bytes, in file order
};

// In the order of the File menu and of the export tool's outputs.
inline constexpr std::array<FileFormat, 3> kFileFormats = {{
    {FileKind::Smf, "smf", "mid", "Standard MIDI File (*.MID)", &WriteSmf},
    {FileKind::Prt, "prt", "prt", TrNoop("FileFormats", "RCM98 ver2.0 PRT形式 (*.PRT)"), &WritePrt},
    {FileKind::Syx, "syx", "syx", "System Exclusive (*.SYX)", &WriteSyx},
}};

constexpr const FileFormat& FormatOf(FileKind kind) {
    for (const FileFormat& f : kFileFormats) {
        if (f.kind == kind) return f;
    }
    return kFileFormats[0];
}

// The save dialog's filter in the language chosen (model/Text.h). Only the
// PRT filter has words to translate; the others read the same in English.
inline std::string FilterText(const FileFormat& format) { return Tr("FileFormats", format.filter); }

// The file's bytes, in memory.
inline Bytes FileBytes(const FileFormat& format, const ParaList& list) { return BytesOf(format.write, list); }

}  // namespace vantreo
