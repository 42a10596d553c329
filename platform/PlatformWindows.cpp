// The Windows side of platform/Platform.h.
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/Platform.h"

namespace vantreo::platform {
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
    bool ok = false;
    const std::wstring w = WideFromUtf8(utf8, ok);
    if (!ok) return std::nullopt;
    if (w.empty()) return std::string();
    // The odd characters are all in the BMP and none a surrogate: each is
    // one UTF-16 unit of its own value.
    for (const wchar_t c : w) {
        if (IsOddCharacter(c)) return std::nullopt;
    }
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

std::optional<std::string> EnvironmentValue(const char* name) {
    bool ok = false;
    const std::wstring wideName = WideFromUtf8(name, ok);
    if (!ok) return std::nullopt;
    const wchar_t* value = _wgetenv(wideName.c_str());
    if (value == nullptr) return std::nullopt;
    return Utf8FromWide(value);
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
        // In errno's words, as the C runtime's open would say it: the reader
        // turns errno into the codes the user sees, and tells a missing file
        // from a missing folder itself. A name Windows cannot take counts as
        // missing, a lock as a file in use.
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY: errno = ENOENT; break;
        case ERROR_TOO_MANY_OPEN_FILES: errno = EMFILE; break;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: errno = EBUSY; break;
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

int CreateNewFile(const std::string& utf8Path) {
    bool ok = false;
    const std::wstring w = WideFromUtf8(utf8Path, ok);
    if (!ok || w.empty()) return ENOENT;
    const HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return 0;
    }
    switch (GetLastError()) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    default: return EACCES;
    }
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

// --- Stop requests ------------------------------------------------------
//
// The console calls its control handlers on a thread of their own, newest
// first; returning TRUE ends the search, FALSE passes the event on to the
// one before (the temporary files' handler, then the system's, which ends
// the process). The first request is taken and handed to the waiting
// thread through an event; a second one is passed on.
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

}  // namespace vantreo::platform
