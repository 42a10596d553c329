// Gathering the setups of a folder: every file in it and in its subfolders
// whose name ends in .mid, .prt or .syx (in any case), each read as Opening
// reads it: the setup that playing the file leaves in the module. An owner
// keeps one setup per song, and the songs themselves are where most of them
// live.
//
// A scan never stops for a file: one that cannot be read, holds no setup,
// is larger than 16 MiB or is no regular file (a FIFO, a device, a socket:
// never opened to wait on) is handed over with the reason, as are subfolders
// that cannot be read and links that lead back into a folder being scanned
// (followed once, never round). Only the folder itself not being readable
// ends a scan before it starts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "formats/Reader.h"

namespace vantreo {

// One file of a scan, or a subfolder it could not go into.
struct ScanItem {
    // The folder as given, then the names below it, joined with '/'.
    std::string path;
    // What the file leaves in the module...
    std::optional<ReadSetup> setup;
    // ...or why nothing: the reader's words for the file, or why the
    // subfolder could not be read.
    std::string why;
    bool folder = false;  // a subfolder, not a file
};

// Why a folder could not be read, in the window's words ("フォルダが見つかりません",
// ...; in the language chosen, model/Text.h): for the scan and for the library of setups alike.
std::string FolderErrorText(const std::error_code& ec);

// Whether a file name is one a scan reads: it ends in the suffix of one of
// the three formats (".mid", ".prt", ".syx"), in any case.
bool IsScannedName(std::string_view name);

// Scans the folder (UTF-8), depth first, each folder's entries in the byte
// order of their names, so that two scans of the same folder give the same
// order. Calls each(item) for every file of the three kinds and every
// subfolder that could not be read; each returns false to end the scan.
// Returns why the folder itself cannot be read, or nothing.
std::optional<std::string> ScanFolder(const std::string& folder, const std::function<bool(const ScanItem&)>& each);

}  // namespace vantreo
