#include "fileio/SongFile.h"

#include <filesystem>

#include "fileio/SafeFile.h"
#include "fileio/SetupFile.h"
#include "model/IoError.h"
#include "model/Text.h"
#include "platform/Platform.h"

namespace vantreo {

bool IsSongFile(const std::string& path) {
    // Only a regular file can be a song to keep. The name is opened once,
    // without waiting (a pipe put there since it was looked at would
    // otherwise wait for a writer), and what was opened is what is looked
    // at. A song too large to open is a song all the same: its head tells.
    const FileContents file = ReadFileContents(path, kMaxReadSize, OverLimit::ReadFirst);
    return file && HoldsChannelMessages(file.bytes());
}

std::optional<ReadError> ReadSongBytes(const std::string& path, FileContents& out) {
    out = ReadFileContents(path, kMaxReadSize);
    if (out) return std::nullopt;
    if (out.fault == FileFault::Io && out.ioCode == iocode::AccessDenied) {
        std::error_code ec;
        if (std::filesystem::is_directory(platform::PathFromUtf8(path), ec))
            return ReadError{ReadFault::NotRegularFile, Tr("SongFile", "通常のファイルではありません (フォルダです)")};
    }
    return FileReadError(out);
}

bool IsSameFile(const std::string& song, const std::string& output) {
    // The file system's own answer: the same device and file number (inode)
    // on Linux, the same volume and file index on Windows, whatever the
    // names and links that lead there.
    std::error_code ec;
    const bool same = std::filesystem::equivalent(platform::PathFromUtf8(song), platform::PathFromUtf8(output), ec);
    return same && !ec;
}

SongResult WriteSongFile(const std::string& songName, const std::string& outName, const ParaList& list,
                         const SongProgress& progress) {
    SongResult r;
    FileContents song;
    if (auto error = ReadSongBytes(songName, song)) {
        r.error = std::move(*error);
        return r;
    }
    const SongWriter writer(song.bytes(), list);
    if (!writer) {
        r.error = writer.error();
        return r;
    }
    WriteFileSafely(outName.empty() ? songName : outName, [&](ByteSink& out) { writer.WriteTo(out, progress); });
    r.report = writer.report();
    r.written = true;
    return r;
}

SongResult Export_Song(const std::string& songName, const std::string& outName, const ParaList& list) {
    FileContents song;
    if (auto error = ReadSongBytes(songName, song)) {
        SongResult r;
        r.error = std::move(*error);
        return r;
    }
    SongResult r = WriteIntoSong(song.bytes(), list);
    if (!r) return r;
    WriteFileSafely(outName.empty() ? songName : outName, [&](ByteSink& out) { out.Write(*r.bytes); });
    return r;
}

}  // namespace vantreo
