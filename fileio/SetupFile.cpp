/*
 * Joins the pure readers and writers to the disk: reading passes a file's bytes to the setup
 * reader, or turns the failure into the same kind of error the reader gives, and writing runs a
 * format's writer as the fill step of the safe save.
 */
#include "fileio/SetupFile.h"

#include "fileio/SafeFile.h"
#include "model/IoError.h"
#include "model/Text.h"

namespace vantreo {

ReadError FileReadError(const FileContents& failed) {
    switch (failed.fault) {
    case FileFault::Io: return {ReadFault::Io, IoErrorText(failed.ioCode), failed.ioCode};
    case FileFault::NotRegularFile:
        return {ReadFault::NotRegularFile, Tr("SetupFile", "通常のファイルではありません (FIFO やデバイスからは読み込みません)")};
    case FileFault::TooLarge: return {ReadFault::TooLarge, TooLargeText()};
    // No fault falls out to a default-made ReadError, so callers test the contents first, as
    // ReadSetupFile does.
    case FileFault::None: break;
    }
    return {};
}

ReadResult ReadSetupFile(const std::string& path) {
    const FileContents file = ReadFileContents(path, kMaxReadSize);
    if (!file) return FileReadError(file);
    return ReadSetupBytes(file.bytes());
}

void ExportFile(const FileFormat& format, const std::string& fileName, const ParaList& list) {
    // The captured references stay valid, since the fill runs before WriteFileSafely returns. If
    // the writer throws, an existing disk file has not yet been replaced.
    WriteFileSafely(fileName, [&](ByteSink& out) { format.write(out, list); });
}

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
