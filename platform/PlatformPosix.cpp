#include "platform/Platform.h"

#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>

namespace vantreo::platform {
namespace {

// One conversion with glibc's CP932 tables (part of the C library itself).
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; returns false at the first sequence it
    // cannot convert, with in/inLeft pointing at it.
    bool Run(char*& in, size_t& inLeft, std::string& out) {
        char buf[256];
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            const size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            out.append(buf, static_cast<size_t>(o - buf));
            if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
        }
        char* o = buf;
        size_t oLeft = sizeof buf;
        iconv(cd_, nullptr, nullptr, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::optional<std::string> SystemUtf8ToCp932(std::string_view utf8) {
    Iconv cv("CP932", "UTF-8");
    if (!cv.ok()) return std::nullopt;
    std::string in(utf8);
    char* p = in.data();
    size_t left = in.size();
    std::string out;
    if (!cv.Run(p, left, out)) return std::nullopt;
    return out;
}

std::string SystemCp932ToUtf8(std::string_view cp932) {
    Iconv cv("UTF-8", "CP932");
    std::string out;
    if (!cv.ok()) return out;
    std::string in(cp932);
    char* p = in.data();
    size_t left = in.size();
    while (!cv.Run(p, left, out)) {
        out += "\xEF\xBF\xBD";  // U+FFFD for the byte it could not read
        ++p;
        --left;
    }
    return out;
}

// File names are bytes on Linux; UTF-8 is what the programs hold them in.
std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }
std::string Utf8FromPath(const std::filesystem::path& path) { return path.native(); }

int OpenForReading(const std::string& utf8Path) {
    // What the name stands for, before opening it: opening a device can do
    // something by itself (a tape rewinds), and a FIFO opened for reading
    // waits until some program opens it for writing.
    struct stat st {};
    if (::stat(utf8Path.c_str(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        errno = ENODEV;
        return -1;
    }
    // The name may have been replaced by a FIFO since: O_NONBLOCK makes that
    // open return at once too, and the reader's fstat refuses it.
    return ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

int CreateNewFile(const std::string& utf8Path) {
    const int fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// A terminal takes the UTF-8 as it is.
void PrepareConsole() {}

void UseParentConsole() {}

// --- Stop requests ------------------------------------------------------
//
// The handler does only what a signal handler may: an atomic exchange and a
// write() to a pipe (the "self-pipe"). A thread of the StopRequests object
// reads the pipe and calls the program back, outside the handler. What the
// handler must reach lives in these globals, since a handler has no object;
// one StopRequests at a time keeps them simple.
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kStopSignalCount = std::size(kStopSignals);

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler uses them");
std::atomic<int> g_stopWriteFd{-1};  // the pipe's write end while a StopRequests lives
std::atomic<int> g_stopSignal{0};    // the first request's signal
// What each signal did before the StopRequests took it over, and whether it
// did (an ignored one is left alone). Written before the handler is set.
struct sigaction g_before[kStopSignalCount];
bool g_taken[kStopSignalCount];

// A second request, or one that came as the object went away: done as if
// the StopRequests were not there (the previous handler, which removes the
// temporary file of an export, or the signal's default, which ends the
// program).
void PassOn(int sig) {
    for (std::size_t i = 0; i < kStopSignalCount; ++i) {
        if (kStopSignals[i] != sig) continue;
        const struct sigaction& before = g_before[i];
        if ((before.sa_flags & SA_SIGINFO) != 0) {
            if (before.sa_sigaction) before.sa_sigaction(sig, nullptr, nullptr);
            return;
        }
        if (before.sa_handler == SIG_IGN) return;
        if (before.sa_handler != SIG_DFL) {
            before.sa_handler(sig);
            return;
        }
    }
    // The default: end as the signal would have. It is held while this
    // handler runs and arrives, with its default action, when it returns.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

extern "C" void TakeStopRequest(int sig) {
    const int savedErrno = errno;
    const int fd = g_stopWriteFd.load();
    int none = 0;
    if (fd >= 0 && g_stopSignal.compare_exchange_strong(none, sig)) {
        const unsigned char b = static_cast<unsigned char>(sig);
        while (::write(fd, &b, 1) < 0 && errno == EINTR) {
        }
    } else {
        PassOn(sig);
    }
    errno = savedErrno;
}

}  // namespace

struct StopRequests::Impl {
    int readFd = -1;
    int writeFd = -1;
    std::thread waiter;
};

StopRequests::StopRequests(Handler onStop) : impl_(std::make_unique<Impl>()) {
    g_stopSignal.store(0);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;  // signals then end the program as before
    impl_->readFd = fds[0];
    impl_->writeFd = fds[1];
    g_stopWriteFd.store(fds[1]);
    // A zero byte is the destructor's "stop waiting"; a signal's number
    // is never zero.
    impl_->waiter = std::thread([fd = fds[0], onStop = std::move(onStop)] {
        for (;;) {
            unsigned char b = 0;
            const ssize_t n = ::read(fd, &b, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || b == 0) return;
            if (onStop) onStop(b);
        }
    });
    for (std::size_t i = 0; i < kStopSignalCount; ++i) {
        ::sigaction(kStopSignals[i], nullptr, &g_before[i]);
        g_taken[i] = (g_before[i].sa_flags & SA_SIGINFO) != 0 || g_before[i].sa_handler != SIG_IGN;
        if (!g_taken[i]) continue;
        struct sigaction take {};
        take.sa_handler = &TakeStopRequest;
        sigemptyset(&take.sa_mask);
        // The other two are held while it runs, so that two different
        // signals at once cannot both be taken as the first.
        for (const int other : kStopSignals) sigaddset(&take.sa_mask, other);
        take.sa_flags = SA_RESTART;
        ::sigaction(kStopSignals[i], &take, nullptr);
    }
}

StopRequests::~StopRequests() {
    if (impl_->writeFd < 0) return;
    // The handlers as they were first, then the pipe: a signal from now on
    // goes the old way.
    for (std::size_t i = 0; i < kStopSignalCount; ++i)
        if (g_taken[i]) ::sigaction(kStopSignals[i], &g_before[i], nullptr);
    g_stopWriteFd.store(-1);
    const unsigned char quit = 0;
    while (::write(impl_->writeFd, &quit, 1) < 0 && errno == EINTR) {
    }
    impl_->waiter.join();
    ::close(impl_->readFd);
    ::close(impl_->writeFd);
}

int StopRequests::Signal() const { return g_stopSignal.load(); }

std::string SignalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: break;
    }
    return "signal " + std::to_string(signal);
}

}  // namespace vantreo::platform
