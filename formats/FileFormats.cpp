/*
 * Makes a file's bytes through the write function of its table row, where only the sink differs:
 * FileBytes collects them in memory and ExportFile streams them into the safe save, so both give
 * the same bytes for the same list.
 */
#include "formats/FileFormats.h"

#include "safefile/SafeFile.h"

namespace vantreo {

Bytes FileBytes(const FileFormat& format, const ParaList& list) {
    MemorySink sink;
    format.write(sink, list);
    // The explicit move is needed: a member of a local is not moved by itself on return, and the
    // whole buffer would be copied.
    return std::move(sink.data);
}

void ExportFile(const FileFormat& format, const std::string& fileName, const ParaList& list) {
    WriteFileSafely(fileName, [&](ByteSink& out) { format.write(out, list); });
}

// The writers' own entry points, each the table's road for its kind.
Bytes SmfBytes(const ParaList& list) { return FileBytes(FormatOf(FileKind::Smf), list); }
Bytes PrtBytes(const ParaList& list) { return FileBytes(FormatOf(FileKind::Prt), list); }
Bytes SyxBytes(const ParaList& list) { return FileBytes(FormatOf(FileKind::Syx), list); }

void Export_SMF(const std::string& fileName, const ParaList& list) {
    ExportFile(FormatOf(FileKind::Smf), fileName, list);
}
void Export_Prt(const std::string& fileName, const ParaList& list) {
    ExportFile(FormatOf(FileKind::Prt), fileName, list);
}
void Export_Syx(const std::string& fileName, const ParaList& list) {
    ExportFile(FormatOf(FileKind::Syx), fileName, list);
}

}  // namespace vantreo
