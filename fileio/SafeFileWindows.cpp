// The Windows side of fileio/SafeFile.h: the safe write with the same promise
// as the POSIX one, made of the calls Windows has for it.
#include "fileio/SafeFile.h"

#include <windows.h>

#include <filesystem>
#include <iterator>
#include <mutex>
#include <random>
#include <string>

#include "model/IoError.h"
#include "platform/Platform.h"

namespace vantreo {
namespace {

[[noreturn]] void Fail(DWORD err) { throw IoError(IoCodeFromWindowsError(err)); }

// The temporary files that exist right now, for the console control handler
// (Ctrl+C, Ctrl+Break, the console window closed, logoff, shutdown), which
// Windows runs on a thread of its own. The lock is held while a temporary
// file is created and named, and while it is moved into place and
// forgotten: the handler never finds a file that exists but is not named, nor
// removes one that has just become the user's file.
std::mutex g_tempLock;
std::wstring g_temps[8];
bool g_ending = false;  // the handler ran: no more files are moved into place

BOOL WINAPI RemoveTempFilesOnControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
        std::lock_guard lock(g_tempLock);
        g_ending = true;
        for (std::wstring& t : g_temps) {
            if (!t.empty()) DeleteFileW(t.c_str());
            t.clear();
        }
        break;
    }
    default: break;
    }
    // Not handled: the next handler, the system's, ends the program as the
    // event would have (exit status STATUS_CONTROL_C_EXIT).
    return FALSE;
}

int NameTemp(const std::wstring& path) {
    for (int i = 0; i < static_cast<int>(std::size(g_temps)); ++i) {
        if (g_temps[i].empty()) {
            g_temps[i] = path;
            return i;
        }
    }
    return -1;
}

class HandleSink final : public ByteSink {
public:
    explicit HandleSink(HANDLE h) : h_(h) {}
    void Write(std::span<const std::uint8_t> bytes) override {
        const std::uint8_t* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const DWORD ask = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
            DWORD done = 0;
            if (!WriteFile(h_, p, ask, &done, nullptr)) Fail(GetLastError());
            // Nothing written although we asked: the disk has no room left.
            if (done == 0) throw IoError(iocode::DiskFull);
            p += done;
            left -= done;
        }
    }

private:
    HANDLE h_;
};

// Closes the handle and removes the temporary file unless released.
struct TempGuard {
    std::wstring path;
    HANDLE h = INVALID_HANDLE_VALUE;
    bool keep = false;
    int slot = -1;
    ~TempGuard() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        std::lock_guard lock(g_tempLock);
        if (!keep && !path.empty()) DeleteFileW(path.c_str());
        if (slot >= 0) g_temps[slot].clear();
    }
};

std::wstring TempNameFor(const std::filesystem::path& target, std::mt19937& rng) {
    static constexpr wchar_t kChars[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring suffix(6, L'x');
    for (wchar_t& c : suffix) c = kChars[rng() % (std::size(kChars) - 1)];
    // Named after the target, so a left-over one is recognisable; cut short
    // so that a long target name still fits.
    const std::wstring base = target.filename().wstring().substr(0, 200);
    return (target.parent_path() / (L"." + base + L"." + suffix + L".tmp")).wstring();
}

// A device or a pipe (NUL, a named pipe): there is no file to keep, so the
// bytes go straight in through the handle already open.
void WriteThrough(HANDLE h, const std::function<void(ByteSink&)>& fill) {
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{h};
    HandleSink sink(h);
    fill(sink);
}

}  // namespace

void WriteFileSafely(const std::string& fileName, const std::function<void(ByteSink&)>& fill) {
    if (fileName.empty()) throw IoError(iocode::PathNotFound);
    const std::filesystem::path target = platform::PathFromUtf8(fileName);
    const std::wstring wtarget = target.wstring();

    // Whether we may write the file that is there, asked without touching
    // its contents: a read-only file gives 5, a file another program has
    // open without sharing it gives 32, and nothing is created.
    bool exists = false;
    DWORD keptAttributes = 0;
    const HANDLE probe = CreateFileW(wtarget.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        if (GetFileType(probe) != FILE_TYPE_DISK) return WriteThrough(probe, fill);
        CloseHandle(probe);
        exists = true;
        // ReplaceFileW carries the old file's attributes over on Windows,
        // not everywhere (wine); giving them to the new file first makes
        // sure. (A read-only file never gets here: the probe refuses it.)
        const DWORD attrs = GetFileAttributesW(wtarget.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES)
            keptAttributes = attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    } else {
        const DWORD err = GetLastError();
        // A folder chosen as the file cannot be opened for writing: 5.
        if (err != ERROR_FILE_NOT_FOUND) Fail(err);
    }

    TempGuard temp;
    // Seeded once: the name need only be unlikely to be taken, CREATE_NEW does the rest.
    thread_local std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; temp.h == INVALID_HANDLE_VALUE; ++attempt) {
        std::wstring name = TempNameFor(target, rng);
        std::lock_guard lock(g_tempLock);
        if (g_ending) Fail(ERROR_OPERATION_ABORTED);
        // Shared for deleting, so that the control handler can remove it
        // while it is still open.
        const HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD err = GetLastError();
        if (h != INVALID_HANDLE_VALUE) {
            temp.h = h;
            temp.path = std::move(name);
            temp.slot = NameTemp(temp.path);
        } else if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt >= 16) {
            // A missing folder on the way is 3, whichever way Windows says it.
            Fail(err == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : err);
        }
    }

    HandleSink sink(temp.h);
    fill(sink);

    if (!FlushFileBuffers(temp.h)) Fail(GetLastError());
    const HANDLE h = temp.h;
    temp.h = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) Fail(GetLastError());
    if (keptAttributes != 0 && !SetFileAttributesW(temp.path.c_str(), keptAttributes)) Fail(GetLastError());

    std::lock_guard lock(g_tempLock);
    if (g_ending) Fail(ERROR_OPERATION_ABORTED);
    // An existing file is replaced so that the new one keeps its attributes
    // and access rights; a new one is moved into place, written through.
    const BOOL moved = exists ? ReplaceFileW(wtarget.c_str(), temp.path.c_str(), nullptr,
                                             REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                              : MoveFileExW(temp.path.c_str(), wtarget.c_str(),
                                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    // (On a failure the lock is let go before the guard takes it to remove
    // the temporary file.)
    if (!moved) Fail(GetLastError());
    temp.keep = true;
    if (temp.slot >= 0) g_temps[temp.slot].clear();
    temp.slot = -1;
}

void InstallExportSignalHandling() { SetConsoleCtrlHandler(&RemoveTempFilesOnControl, TRUE); }

}  // namespace vantreo
