// The Windows side of platform/Platform.h, and the Windows safe file output
// of safefile/SafeFile.h.
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

#include "model/Utf8.h"
#include "platform/Platform.h"
#include "safefile/IoError.h"
#include "safefile/SafeFile.h"

namespace vantreo {
namespace platform {
namespace {

constexpr UINT kCp932 = 932;

std::wstring WideFromUtf8(std::string_view utf8, bool& ok) {
    ok = true;
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
    if (n <= 0) {
        ok = false;
        return {};
    }
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

std::string Utf8FromWide(std::wstring_view w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// Single bytes that Windows' table reads as characters of its own (80h as
// U+0080, A0h and FDh-FFh as private-use characters) but that are no CP932
// characters on Linux: the name would not read back the same there.
bool IsOddSingleByte(unsigned char b) { return b == 0x80 || b == 0xA0 || b >= 0xFD; }
bool IsOddCharacter(char32_t c) { return c == 0x0080 || (c >= 0xF8F0 && c <= 0xF8F3); }
bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

std::optional<std::string> SystemUtf8ToCp932(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t len = Utf8At(utf8, i, cp);
        if (len == 0 || IsOddCharacter(cp)) return std::nullopt;
        i += len;
    }
    bool ok = false;
    const std::wstring w = WideFromUtf8(utf8, ok);
    if (!ok) return std::nullopt;
    if (w.empty()) return std::string();
    // No "best fit": a character without its own code is refused, never
    // swapped for a look-alike (é is not e).
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        &usedDefault);
    if (usedDefault) return std::nullopt;
    return out;
}

std::string SystemCp932ToUtf8(std::string_view cp932) {
    // One character at a time, so that a byte that cannot be read becomes
    // one U+FFFD and the reading goes on at the next byte, as on Linux.
    // (Converted whole, Windows would read a lone lead byte as U+30FB.)
    std::string out;
    for (std::size_t i = 0; i < cp932.size();) {
        const auto b = static_cast<unsigned char>(cp932[i]);
        const std::size_t len = IsLeadByte(b) ? 2 : 1;
        wchar_t w[2];
        int n = 0;
        if (!IsOddSingleByte(b) && i + len <= cp932.size())
            n = MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, cp932.data() + i, static_cast<int>(len), w, 2);
        if (n == 1 && !(len == 2 && w[0] == 0x30FB && cp932.compare(i, 2, "\x81\x45") != 0)) {
            out += Utf8FromWide(std::wstring_view(w, 1));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    // Built from char8_t: from char it would be read as the ANSI code page.
    const std::u8string u8(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size());
    return std::filesystem::path(u8);
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
}

std::vector<std::string> CommandLineArguments(int, char**) {
    std::vector<std::string> args;
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return args;
    for (int i = 1; i < n; ++i) args.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    return args;
}

int OpenForReading(const std::string& utf8Path) {
    bool ok = false;
    const std::wstring w = WideFromUtf8(utf8Path, ok);
    if (!ok || w.empty()) {
        errno = ENOENT;
        return -1;
    }
    // Shared for reading and writing, as any reader opens a file: a file
    // another program has open can still be read.
    const HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // In errno's words, for the reader's one place that turns errors
        // into codes (it tells a missing file from a missing folder itself).
        switch (IoCodeFromWindowsError(GetLastError())) {
        case iocode::FileNotFound:
        case iocode::PathNotFound: errno = ENOENT; break;
        case iocode::TooManyOpenFiles: errno = EMFILE; break;
        case iocode::SharingViolation: errno = EBUSY; break;
        default: errno = EACCES; break;
        }
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

void PrepareConsole() {
    // The console shows UTF-8 as it is; bytes written to a file or a pipe
    // are not touched (binary mode: no \r added before \n, which would also
    // spoil a file written to standard output). The console's code page is
    // the window's, shared with the shell: it is given back at the end.
    static const UINT before = GetConsoleOutputCP();
    if (before != 0 && before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit([] { SetConsoleOutputCP(before); });
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void UseParentConsole() {
    // Then, as with the export tool, UTF-8 bytes as they are (no \r added).
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE) {  // a file, a pipe or a console already
        PrepareConsole();
        return;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from the desktop: nowhere to print
    if (std::freopen("CONOUT$", "w", stdout)) PrepareConsole();
}

}  // namespace platform

// --- The safe file output ---------------------------------------------------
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

// --- Stop requests ------------------------------------------------------
//
// The console calls its control handlers on a thread of their own, newest
// first; returning TRUE ends the search, FALSE passes the event on to the
// one before (the temporary files' handler, then the system's, which ends
// the process). The first request is taken and handed to the waiting
// thread through an event; a second one is passed on.
namespace platform {
namespace {

// The numbers the C runtime gives these signals on Windows, too.
constexpr int kSigInt = 2;
constexpr int kSigTerm = 15;

std::atomic<int> g_stopSignal{0};
std::atomic<HANDLE> g_stopEvent{nullptr};  // set by the handler: a request came
HANDLE g_endedEvent = nullptr;             // set as the StopRequests goes: the program has ended its work

BOOL WINAPI TakeStopRequest(DWORD event) {
    int sig = 0;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: sig = kSigInt; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: sig = kSigTerm; break;
    default: return FALSE;
    }
    const HANDLE stop = g_stopEvent.load();
    int none = 0;
    if (!stop || !g_stopSignal.compare_exchange_strong(none, sig)) return FALSE;
    SetEvent(stop);
    // After these three the system ends the process as soon as the handler
    // returns (and after about five seconds in any case): wait for the
    // program's own end until then.
    if (sig == kSigTerm) WaitForSingleObject(g_endedEvent, 4500);
    return TRUE;
}

}  // namespace

struct StopRequests::Impl {
    HANDLE stop = nullptr;  // a request came (auto-reset)
    HANDLE quit = nullptr;  // the object goes away
    std::thread waiter;
};

StopRequests::StopRequests(Handler onStop) : impl_(std::make_unique<Impl>()) {
    g_stopSignal.store(0);
    impl_->stop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    impl_->quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_endedEvent) g_endedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!impl_->stop || !impl_->quit || !g_endedEvent) return;  // requests then end the program as before
    ResetEvent(g_endedEvent);
    g_stopEvent.store(impl_->stop);
    impl_->waiter = std::thread([stop = impl_->stop, quit = impl_->quit, onStop = std::move(onStop)] {
        const HANDLE both[] = {quit, stop};
        while (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            if (onStop) onStop(g_stopSignal.load());
        }
    });
    SetConsoleCtrlHandler(&TakeStopRequest, TRUE);
}

StopRequests::~StopRequests() {
    if (impl_->waiter.joinable()) {
        SetConsoleCtrlHandler(&TakeStopRequest, FALSE);
        g_stopEvent.store(nullptr);
        SetEvent(impl_->quit);
        impl_->waiter.join();
        SetEvent(g_endedEvent);
    }
    if (impl_->stop) CloseHandle(impl_->stop);
    if (impl_->quit) CloseHandle(impl_->quit);
}

int StopRequests::Signal() const { return g_stopSignal.load(); }

std::string SignalName(int signal) {
    switch (signal) {
    case kSigInt: return "SIGINT";
    case kSigTerm: return "SIGTERM";
    default: break;
    }
    return "signal " + std::to_string(signal);
}

}  // namespace platform

}  // namespace vantreo
