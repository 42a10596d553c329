// The POSIX side of fileio/SafeFile.h (Linux).
#include "fileio/SafeFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>

#include "model/IoError.h"

namespace vantreo {

int FileOps::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileOps::Write(int fd, const void* buf, size_t n) { return ::write(fd, buf, n); }
int FileOps::Fsync(int fd) { return ::fsync(fd); }
int FileOps::Close(int fd) { return ::close(fd); }
int FileOps::Rename(const char* from, const char* to) { return ::rename(from, to); }
int FileOps::Unlink(const char* path) { return ::unlink(path); }
int FileOps::Lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
ssize_t FileOps::Readlink(const char* path, char* buf, size_t n) { return ::readlink(path, buf, n); }
int FileOps::Fchown(int fd, uid_t uid, gid_t gid) { return ::fchown(fd, uid, gid); }
int FileOps::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileOps::Fcntl(int fd, int cmd, int arg) { return ::fcntl(fd, cmd, arg); }

FileOps& FileOps::System() {
    static FileOps ops;
    return ops;
}

namespace {

[[noreturn]] void Fail(int err) { throw IoError(IoCodeFromErrno(err)); }

// --- Temporary files that a signal must remove ---------------------------
//
// The names of the temporary files that exist right now, in a form a signal
// handler may read: fixed buffers, and lock-free flags that say which
// buffers hold a name. An export takes a slot while its temporary file
// exists. Exports run one at a time in both programs; the few slots leave
// room for tests and threads, and should they ever run out, that export
// simply goes without (as after kill -9).
constexpr int kSlotFree = 0;
constexpr int kSlotCreating = 1;  // the name is there, the file is being made
constexpr int kSlotNamed = 2;     // the file exists under the name
struct TempSlot {
    std::atomic<int> state{kSlotFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the flags");
TempSlot g_tempSlots[8];

constexpr int kCleanUpSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Holds back the clean-up signals in this thread while a temporary file is
// created and named, or removed and forgotten, so that a signal never finds
// a file that exists but is not named yet, nor a name whose file may already
// be another's. (In the editor a signal may be handled by one of Qt's
// threads meanwhile: the handler then waits for the creating slot.)
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (const int sig : kCleanUpSignals) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

// Takes a slot for a file about to be created: -1 if none is free.
int ReserveTempSlot(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < static_cast<int>(std::size(g_tempSlots)); ++i) {
        int expected = kSlotFree;
        if (g_tempSlots[i].state.compare_exchange_strong(expected, kSlotCreating)) {
            std::memcpy(g_tempSlots[i].path, path.c_str(), path.size() + 1);
            return i;
        }
    }
    return -1;
}

void SetTempSlot(int slot, int state) {
    if (slot >= 0) g_tempSlots[slot].state.store(state);
}

extern "C" void RemoveTempFilesAndEnd(int sig) {
    for (TempSlot& slot : g_tempSlots) {
        // A file being created in another thread: wait (briefly) to learn
        // whether it came to exist.
        for (int i = 0; i < 1000 && slot.state.load() == kSlotCreating; ++i) ::poll(nullptr, 0, 1);
        if (slot.state.load() == kSlotNamed) ::unlink(slot.path);
    }
    // End as the signal would have, so that the parent sees "killed by
    // SIGINT" (a shell then stops a script, for one). The signal is held
    // while this handler runs and arrives, with its default action, as
    // soon as it returns.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

class FdSink final : public ByteSink {
public:
    FdSink(int fd, FileOps& ops) : fd_(fd), ops_(ops) {}
    void Write(std::span<const std::uint8_t> bytes) override {
        const std::uint8_t* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ops_.Write(fd_, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail(errno);
            }
            // Nothing written although we asked: the disk has no room left.
            if (n == 0) throw IoError(iocode::DiskFull);
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }

private:
    int fd_;
    FileOps& ops_;
};

// Closes the descriptor and removes the temporary file unless released.
struct TempGuard {
    FileOps& ops;
    std::string path;
    int fd = -1;
    bool keep = false;
    int slot = -1;  // where the signal handlers find the name
    ~TempGuard() {
        if (fd >= 0) ops.Close(fd);
        SignalsHeld held;
        if (!keep && !path.empty()) ops.Unlink(path.c_str());
        SetTempSlot(slot, kSlotFree);
    }
};

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TempNameFor(const std::string& target, std::mt19937& rng) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(6, 'x');
    for (char& c : suffix) c = kChars[rng() % (sizeof kChars - 1)];
    // Hidden, and named after the target, so a left-over one is recognisable;
    // cut short so that a target name near the 255-byte limit still fits.
    return FolderOf(target) + "/." + BaseOf(target).substr(0, 200) + "." + suffix + ".tmp";
}

// Where the bytes must go. A link is followed to the file it names, so that
// the link keeps its place, also when that file does not exist yet; a
// relative link counts from the folder the link is in, as the system does.
std::string ResolveTarget(const std::string& fileName, FileOps& ops, struct stat& st, bool& exists) {
    std::string target = fileName;
    for (int hops = 0;; ++hops) {
        exists = ops.Lstat(target.c_str(), &st) == 0;
        if (!exists || !S_ISLNK(st.st_mode)) return target;
        if (hops == 40) Fail(ELOOP);  // the system's own limit
        char text[PATH_MAX];
        const ssize_t n = ops.Readlink(target.c_str(), text, sizeof text);
        if (n < 0) Fail(errno);
        if (n == 0) Fail(ENOENT);
        if (static_cast<std::size_t>(n) >= sizeof text) Fail(ENAMETOOLONG);
        const std::string link(text, static_cast<std::size_t>(n));
        target = link.front() == '/' ? link : FolderOf(target) + "/" + link;
    }
}

// A pipe, socket or device: there is no file to keep, so the bytes go
// straight in. The open must not wait: a FIFO that nobody reads would hold
// the program (and the editor's window) until someone does, so it fails at
// once (ENXIO). With a reader there, the writes wait for it as usual.
void WriteThrough(const std::string& target, const std::function<void(ByteSink&)>& fill, FileOps& ops) {
    TempGuard guard{ops, {}, -1, true};
    guard.fd = ops.Open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (guard.fd < 0) Fail(errno);
    const int flags = ops.Fcntl(guard.fd, F_GETFL, 0);
    if (flags < 0 || ops.Fcntl(guard.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) Fail(errno);
    FdSink sink(guard.fd, ops);
    fill(sink);
    const int fd = guard.fd;
    guard.fd = -1;
    if (ops.Close(fd) != 0) Fail(errno);
}

// Gives the new file the old one's owner, group and permission bits. Only
// root may give a file away: anyone else's new file stays theirs, as with
// any program that saves by renaming. The group is kept where we belong to
// it; where it cannot be, the group's rights go, so that a file shared with
// one group is not handed to another. Set-user-ID and set-group-ID bits stay
// only with the owner and group they were given for.
void KeepOwnerAndMode(int fd, const struct stat& old, FileOps& ops) {
    mode_t mode = old.st_mode & 07777;
    if (ops.Fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM) Fail(errno);
        mode &= ~static_cast<mode_t>(S_ISUID);
        if (ops.Fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            if (errno != EPERM) Fail(errno);
            mode &= ~static_cast<mode_t>(S_ISGID | S_IRWXG);
        }
    }
    // A file left with other bits than the old one's could be open to
    // people the old one was closed to: that fails the export.
    if (ops.Fchmod(fd, mode) != 0) Fail(errno);
}

}  // namespace

void WriteFileSafely(const std::string& fileName, const std::function<void(ByteSink&)>& fill, FileOps& ops) {
    if (fileName.empty()) throw IoError(iocode::PathNotFound);

    struct stat st {};
    bool exists = false;
    const std::string target = ResolveTarget(fileName, ops, st, exists);

    if (exists) {
        if (S_ISDIR(st.st_mode)) throw IoError(iocode::AccessDenied);
        if (!S_ISREG(st.st_mode)) return WriteThrough(target, fill, ops);
        // Renaming over a file needs only the folder's permission; the user
        // expects a file they may not write to stay as it is. Ask the system
        // whether we may write it, without touching its contents.
        const int probe = ops.Open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
        if (probe < 0) Fail(errno);
        ops.Close(probe);
    }

    TempGuard temp{ops, {}, -1, false};
    // Seeded once: the name need only be unlikely to be taken, O_EXCL does the rest.
    thread_local std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; temp.fd < 0; ++attempt) {
        std::string name = TempNameFor(target, rng);
        SignalsHeld held;
        const int slot = ReserveTempSlot(name);
        // The mode is what a plain create would give (0666 less the umask).
        const int fd = ops.Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        const int err = errno;
        SetTempSlot(slot, fd >= 0 ? kSlotNamed : kSlotFree);
        if (fd >= 0) {
            temp.fd = fd;
            temp.path = std::move(name);
            temp.slot = slot;
        } else if (err != EEXIST || attempt >= 16) {
            Fail(err);
        }
    }
    if (exists) KeepOwnerAndMode(temp.fd, st, ops);

    FdSink sink(temp.fd, ops);
    fill(sink);

    if (ops.Fsync(temp.fd) != 0) Fail(errno);
    const int fd = temp.fd;
    temp.fd = -1;
    if (ops.Close(fd) != 0) Fail(errno);
    // The name is forgotten as the file takes its place.
    SignalsHeld held;
    if (ops.Rename(temp.path.c_str(), target.c_str()) != 0) Fail(errno);
    temp.keep = true;
    SetTempSlot(temp.slot, kSlotFree);
    temp.slot = -1;
}

void InstallExportSignalHandling() {
    struct sigaction sa {};
    sa.sa_handler = RemoveTempFilesAndEnd;
    sigemptyset(&sa.sa_mask);
    for (const int sig : kCleanUpSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    for (const int sig : kCleanUpSignals) {
        struct sigaction old {};
        // Only over the default action: an ignored signal stays ignored, and
        // a handler someone else set stays theirs.
        if (::sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
            ::sigaction(sig, &sa, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace vantreo
