// The library of setups: a folder of .syx files, one setup each, exactly the
// bytes of the .syx export, so that any SysEx tool, file manager or sync
// tool can use them. A setup's file is named after the setup
// (LibraryFileStem), with " (2)", " (3)" ... when that name is taken.
//
// What is in a library is what is in the folder: it is read from the folder
// each time, so that what another program or another window did there is
// seen. A setup is in the library when a file there holds the same setup:
// the same 30 messages, the name included.
//
// Where an imported setup came from (the song or file it was found in) is
// kept beside the setups, in a small text file of the folder that travels
// with it (kOriginsFile): one line per imported file, its name in the
// library, a tab and the path it came from, in UTF-8. A line whose file is
// gone is dropped at the next import; a later line for a name wins.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fileio/Scan.h"
#include "model/FxCfg.h"

namespace vantreo {

// One setup of the library.
struct LibraryEntry {
    std::string path;  // the folder, then '/' and the file's name
    std::string file;  // the file's name
    FxSetup setup;
    std::string origin;  // the file it was imported from, if it was
};

// The file of the library folder that says where its imported setups came
// from. (Hidden on Linux, as a program's own file in a folder of the user's
// is; a SysEx tool or sequencer never takes a .tsv for a setup.)
inline constexpr const char* kOriginsFile = ".vantreo-origins.tsv";

// Adds to the origins of the library folder: each pair is a file name of the
// folder and the path its setup was imported from. The lines of files no
// longer in the folder go. The file is written with the safe save. Throws
// IoError.
void RecordOrigins(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& origins);

// What a library folder holds: its setups, in the order of their file names,
// and the files there that hold none (a .syx of another instrument, a file
// cut short), each with why. A folder that is not there yet is an empty
// library. Returns why the folder cannot be read, or nothing.
struct LibraryListing {
    std::vector<LibraryEntry> entries;
    std::vector<ScanItem> unusable;
};
std::optional<std::string> ListLibrary(const std::string& folder, LibraryListing& out);

// Saves the setup into the library folder (made, with the folders above it,
// when it is not there) under the first free name of "STEM.syx",
// "STEM (2).syx", ..., and returns that path. The name is taken in one step
// that no other program comes between, so that two windows saving setups of
// the same name at once get two files; the bytes then go in with the safe
// save, so that no half file is ever left in the library. Throws IoError.
std::string SaveToLibrary(const std::string& folder, const FxSetup& setup);

// What bringing the setups of a folder into the library did.
struct ImportReport {
    int added = 0;       // setups saved into the library
    int already = 0;     // files whose setup the library held already (or an earlier file of the import)
    std::vector<ScanItem> skipped;  // files without a setup, and folders that could not be read, with why
    bool stopped = false;  // ended early by the caller
    // The setups saved: the library's file name and the file it came from.
    std::vector<std::pair<std::string, std::string>> saved;
    // Why where they came from could not be kept (the setups are saved).
    std::optional<std::string> originsLost;
};

// Told of each file of an import as it is done: how many so far. Returns
// false to end the import there (what was saved stays saved).
using ImportProgress = std::function<bool(int done)>;

// Brings into the library every setup that the files in `from` and its
// subfolders leave in the module (as ScanFolder finds them), except those
// the library holds already. Returns why `from` cannot be read, or nothing;
// a setup that cannot be saved throws IoError (what was saved stays).
std::optional<std::string> ImportIntoLibrary(const std::string& library, const std::string& from,
                                             ImportReport& report, const ImportProgress& progress = {});

}  // namespace vantreo
