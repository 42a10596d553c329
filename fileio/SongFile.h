// Songs on disk: reading one to write into, writing the new song in its
// place with the safe save, and telling whether a file named as an output is
// a song that would be lost. The writing itself is pure and lives in
// formats/Song.h; here it meets the disk.
#pragma once

#include <optional>
#include <string>

#include "fileio/ReadFile.h"
#include "formats/Reader.h"
#include "formats/Song.h"
#include "model/ParaList.h"

namespace vantreo {

// Whether a file on disk is a song (see HoldsChannelMessages), looking at
// its first kMaxReadSize bytes. A file that cannot be read, or is not a
// regular file (a pipe, a device), is no song. The name is opened once,
// without waiting, and the file opened is the one looked at: a pipe put
// under the name meanwhile never holds it up.
bool IsSongFile(const std::string& path);

// Reads a song to write into, as ReadSetupFile reads a file, except that a
// folder is refused as not being a regular file (as a FIFO or a device is),
// rather than as a file we may not read. The song's bytes are out.bytes().
std::optional<ReadError> ReadSongBytes(const std::string& path, FileContents& out);

// Whether a file named as an output is the song itself, under this name or
// another, through a symbolic or a hard link (the same file on the same
// device): writing the output there would replace the song. A name that
// does not exist yet is no song.
bool IsSameFile(const std::string& song, const std::string& output);

// Reads the song, writes the list's setup into it and puts the result under
// outName (the song itself when outName is empty) with the safe save: the
// earlier file stays intact if anything fails. A song that cannot be read or
// is refused gives its ReadError and nothing is written; a failed write
// throws IoError. The new song goes to the file as it is made (the result
// holds no bytes); progress hears how far it is.
//
// The safe save writes a new file and renames it over the old name, so a
// song with a second name (a hard link) keeps the old song under that name.
SongResult WriteSongFile(const std::string& songName, const std::string& outName, const ParaList& list,
                         const SongProgress& progress = {});

// The same, made in memory first: the result holds the new song's bytes.
SongResult Export_Song(const std::string& songName, const std::string& outName, const ParaList& list);

}  // namespace vantreo
