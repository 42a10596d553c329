// A setup's files on disk: reading one of the three kinds back, and writing
// one with the safe save. The reading and the bytes themselves are pure and
// live in formats/ (Reader.h, FileFormats.h); here they meet the disk.
#pragma once

#include <string>

#include "fileio/ReadFile.h"
#include "formats/FileFormats.h"
#include "formats/Reader.h"
#include "model/ParaList.h"

namespace vantreo {

// Reads the file (at most kMaxReadSize bytes, checked before reading) and
// then its setup. A file that cannot be read gives ReadFault::Io with the
// code and text of IoError. Only a regular file is read (a link to one is
// followed): a FIFO, a device or a socket is refused at once with
// ReadFault::NotRegularFile, since reading one could wait for ever (a FIFO
// nobody writes to) or never end (/dev/zero); the call never blocks on one.
ReadResult ReadSetupFile(const std::string& path);

// What the reader says of a file that could not be read: ReadFault::Io with
// the code and text of IoError, NotRegularFile or TooLarge.
ReadError FileReadError(const FileContents& failed);

// Writes the file under the given name, replacing it only once every byte is
// safely on disk. Throws IoError.
void ExportFile(const FileFormat& format, const std::string& fileName, const ParaList& list);

// The same for one kind each.
void Export_SMF(const std::string& fileName, const ParaList& list);
void Export_Prt(const std::string& fileName, const ParaList& list);
void Export_Syx(const std::string& fileName, const ParaList& list);

}  // namespace vantreo
