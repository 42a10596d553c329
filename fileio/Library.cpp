#include "fileio/Library.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "fileio/ReadFile.h"
#include "fileio/SafeFile.h"
#include "fileio/SetupFile.h"
#include "formats/Syx.h"
#include "model/Cp932.h"
#include "model/IoError.h"
#include "model/NameRule.h"
#include "model/ParaList.h"
#include "platform/Platform.h"

namespace vantreo {
namespace {

namespace fs = std::filesystem;

// The most files of one name a library takes ("NAME (9999).syx"): far more
// than anyone keeps, and an end to the search for a free name.
constexpr int kMostOfOneName = 9999;

bool IsSyxName(std::string_view name) {
    if (name.size() < 5) return false;
    std::string end(name.substr(name.size() - 4));
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".syx";
}

// The code of IoError for what the file system said.
int IoCodeOf(const std::error_code& ec) {
    const std::error_condition c = ec.default_error_condition();
    if (c.category() == std::generic_category()) return IoCodeFromErrno(c.value());
    return IoCodeFromErrno(EACCES);
}

std::string Joined(const std::string& folder, const std::string& name) {
    const bool ends = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    return folder + (ends ? "" : "/") + name;
}

// The origins file is read up to this size: a line per setup of a library
// of 10,000 setups with long paths is well under it.
constexpr std::size_t kMostOriginsBytes = 16u * 1024 * 1024;

// The origins of the folder's files, by file name; an unreadable or missing
// file is none, a line without a tab is passed over.
std::vector<std::pair<std::string, std::string>> ReadOrigins(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> out;
    const FileContents f = ReadFileContents(Joined(folder, kOriginsFile), kMostOriginsBytes);
    if (!f) return out;
    const std::string_view text(reinterpret_cast<const char*>(f.bytes().data()), f.bytes().size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size()) continue;
        out.emplace_back(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
    }
    return out;
}

// A setup as the library compares it: its 30 messages, the name included.
std::string Key(const FxSetup& setup) {
    const Bytes b = SyxBytes(ParaRec(setup));
    return std::string(b.begin(), b.end());
}

}  // namespace

std::optional<std::string> ListLibrary(const std::string& folder, LibraryListing& out) {
    out = {};
    std::error_code ec;
    const fs::path dir = platform::PathFromUtf8(folder);
    if (!fs::exists(dir, ec) && !ec) return std::nullopt;  // made when first needed
    std::vector<std::string> names;
    fs::directory_iterator it(dir, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = platform::Utf8FromPath(it->path().filename());
        if (IsSyxName(name)) names.push_back(name);
    }
    if (ec) return FolderErrorText(ec);
    std::sort(names.begin(), names.end());
    std::unordered_map<std::string, std::string> origins;
    for (auto& [name, origin] : ReadOrigins(folder)) origins[name] = std::move(origin);
    for (const std::string& name : names) {
        const std::string path = Joined(folder, name);
        ReadResult read = ReadSetupFile(path);
        if (read) {
            const auto origin = origins.find(name);
            out.entries.push_back({path, name, read.setup->setup, origin == origins.end() ? "" : origin->second});
        } else {
            out.unusable.push_back(ScanItem{path, std::nullopt, read.error.message, false});
        }
    }
    return std::nullopt;
}

std::string SaveToLibrary(const std::string& folder, const FxSetup& setup) {
    std::error_code ec;
    fs::create_directories(platform::PathFromUtf8(folder), ec);
    if (ec) throw IoError(IoCodeOf(ec));
    const std::string stem = LibraryFileStem(Cp932ToUtf8(setup.name));
    const ParaList list = ParaRec(setup);
    for (int n = 1; n <= kMostOfOneName; ++n) {
        const std::string path = Joined(folder, stem + (n == 1 ? "" : " (" + std::to_string(n) + ")") + ".syx");
        int err = platform::CreateNewFile(path);
        // On Windows a name that another save is replacing at this moment
        // answers "access denied" rather than "exists" for a short while; it
        // is asked again until it says which. A folder that really refuses
        // stays refused.
        for (int again = 0; err == EACCES && again < 50; ++again) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            err = platform::CreateNewFile(path);
        }
        if (err == EEXIST) continue;
        if (err != 0) throw IoError(IoCodeFromErrno(err));
        // The name is ours; the bytes go in as every export's do.
        try {
            WriteFileSafely(path, [&](ByteSink& out) { WriteSyx(out, list); });
        } catch (...) {
            // Not left behind as an empty file in the library.
            std::error_code gone;
            if (fs::file_size(platform::PathFromUtf8(path), gone) == 0 && !gone) fs::remove(platform::PathFromUtf8(path), gone);
            throw;
        }
        return path;
    }
    throw IoError(IoCodeFromErrno(EEXIST));
}

void RecordOrigins(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& origins) {
    if (origins.empty()) return;
    std::vector<std::pair<std::string, std::string>> lines = ReadOrigins(folder);
    lines.insert(lines.end(), origins.begin(), origins.end());
    // One line per file still in the folder, the latest; in the order the
    // files came.
    std::unordered_map<std::string, std::size_t> last;
    for (std::size_t i = 0; i < lines.size(); ++i) last[lines[i].first] = i;
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [name, origin] = lines[i];
        if (last[name] != i) continue;
        // (A name or path with a line break or tab in it cannot be one
        // line: it is not kept.)
        if (name.find_first_of("\t\r\n") != std::string::npos || origin.find_first_of("\r\n") != std::string::npos)
            continue;
        std::error_code ec;
        if (!fs::is_regular_file(platform::PathFromUtf8(Joined(folder, name)), ec)) continue;
        text += name;
        text += '\t';
        text += origin;
        text += '\n';
    }
    WriteFileSafely(Joined(folder, kOriginsFile), [&](ByteSink& out) {
        out.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    });
}

std::optional<std::string> ImportIntoLibrary(const std::string& library, const std::string& from,
                                             ImportReport& report, const ImportProgress& progress) {
    report = {};
    LibraryListing held;
    if (auto refused = ListLibrary(library, held)) return refused;
    std::unordered_set<std::string> keys;
    for (const LibraryEntry& e : held.entries) keys.insert(Key(e.setup));
    int done = 0;
    // Where the saved setups came from is kept however the import ends: a
    // setup that cannot be saved ends it with what was saved recorded.
    const auto keepOrigins = [&] {
        try {
            RecordOrigins(library, report.saved);
        } catch (const IoError& e) {
            report.originsLost = e.what();
        }
    };
    std::optional<std::string> refused;
    try {
        refused = ScanFolder(from, [&](const ScanItem& item) {
            if (!item.setup) {
                report.skipped.push_back(item);
            } else if (keys.insert(Key(item.setup->setup)).second) {
                const std::string path = SaveToLibrary(library, item.setup->setup);
                report.saved.emplace_back(path.substr(path.find_last_of('/') + 1), item.path);
                ++report.added;
            } else {
                ++report.already;
            }
            ++done;
            if (progress && !progress(done)) {
                report.stopped = true;
                return false;
            }
            return true;
        });
    } catch (...) {
        keepOrigins();
        throw;
    }
    keepOrigins();
    return refused;
}

}  // namespace vantreo
