#include "fileio/Scan.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "fileio/SetupFile.h"
#include "formats/FileFormats.h"
#include "model/Text.h"
#include "platform/Platform.h"

namespace vantreo {
namespace {

namespace fs = std::filesystem;

// A link to a folder that leads back into a folder being scanned (or to
// itself): that folder is scanned once, where the scan first came to it.
constexpr const char* kLinkLoopText = TrNoop("Scan", "フォルダのリンクが輪になっています");

}  // namespace

std::string FolderErrorText(const std::error_code& ec) {
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        return Tr("Scan", "フォルダへのアクセスが拒否されました");
    if (ec == std::errc::no_such_file_or_directory) return Tr("Scan", "フォルダが見つかりません");
    if (ec == std::errc::not_a_directory) return Tr("Scan", "フォルダではありません");
    if (ec == std::errc::too_many_symbolic_link_levels) return Tr("Scan", kLinkLoopText);
    return Fill(Tr("Scan", "フォルダを読めません (%1)"), {std::to_string(ec.value())});
}

namespace {

class Scanner {
public:
    explicit Scanner(const std::function<bool(const ScanItem&)>& each) : each_(each) {}

    // Scans one folder, shown as `shown`; false once each has said to end.
    // A folder that cannot be read is an error of the scan when it is the
    // one the scan began with (top), else an item.
    bool Folder(const fs::path& dir, const std::string& shown, bool top, std::optional<std::string>& topError) {
        std::error_code ec;
        const fs::file_status st = fs::status(dir, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) return Refused(shown, FolderErrorText(ec), top, topError);
        if (!fs::exists(st))
            return Refused(shown, FolderErrorText(std::make_error_code(std::errc::no_such_file_or_directory)), top, topError);
        if (!fs::is_directory(st))
            return Refused(shown, FolderErrorText(std::make_error_code(std::errc::not_a_directory)), top, topError);
        // The folders being scanned, by their real path: a link that leads
        // back to one of them would go round for ever.
        const fs::path real = fs::canonical(dir, ec);
        if (ec) return Refused(shown, FolderErrorText(ec), top, topError);
        if (!open_.insert(real).second) return Refused(shown, Tr("Scan", kLinkLoopText), top, topError);

        // The names first, sorted, so that the order is the same wherever
        // the scan runs; then each in turn.
        std::vector<std::pair<std::string, fs::directory_entry>> entries;
        fs::directory_iterator it(dir, ec);
        if (ec) {
            open_.erase(real);
            return Refused(shown, FolderErrorText(ec), top, topError);
        }
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            entries.emplace_back(platform::Utf8FromPath(it->path().filename()), *it);
        }
        if (ec) {
            // Part of the folder was read: what was is scanned, and the
            // folder is named with what went wrong.
            if (!each_(ScanItem{shown, std::nullopt, FolderErrorText(ec), true})) return false;
        }
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

        bool go = true;
        for (const auto& [name, entry] : entries) {
            const bool ends = !shown.empty() && (shown.back() == '/' || shown.back() == '\\');
            const std::string path = shown + (ends ? "" : "/") + name;
            std::error_code kind;
            // A link counts as what it leads to.
            if (entry.is_directory(kind)) {
                go = Folder(entry.path(), path, false, topError);
            } else if (kind == std::errc::too_many_symbolic_link_levels) {
                go = each_(ScanItem{path, std::nullopt, Tr("Scan", kLinkLoopText), true});
            } else if (IsScannedName(name)) {
                go = File(entry.path(), path);
            }
            if (!go) break;
        }
        open_.erase(real);
        return go;
    }

private:
    bool Refused(const std::string& shown, const std::string& why, bool top, std::optional<std::string>& topError) {
        if (top) {
            topError = why;
            return false;
        }
        return each_(ScanItem{shown, std::nullopt, why, true});
    }

    bool File(const fs::path& file, const std::string& shown) {
        // Read as Opening reads it: a FIFO, a device or a socket is turned
        // away without waiting, a file over the limit without reading it.
        ReadResult read = ReadSetupFile(platform::Utf8FromPath(file));
        ScanItem item{shown, std::move(read.setup), read.error.message, false};
        return each_(item);
    }

    const std::function<bool(const ScanItem&)>& each_;
    std::set<fs::path> open_;
};

}  // namespace

bool IsScannedName(std::string_view name) {
    for (const FileFormat& format : kFileFormats) {
        const std::string_view suffix = format.suffix;
        if (name.size() <= suffix.size() + 1 || name[name.size() - suffix.size() - 1] != '.') continue;
        const std::string_view end = name.substr(name.size() - suffix.size());
        if (std::equal(end.begin(), end.end(), suffix.begin(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
            }))
            return true;
    }
    return false;
}

std::optional<std::string> ScanFolder(const std::string& folder, const std::function<bool(const ScanItem&)>& each) {
    Scanner scanner(each);
    std::optional<std::string> error;
    scanner.Folder(platform::PathFromUtf8(folder), folder, true, error);
    return error;
}

}  // namespace vantreo
