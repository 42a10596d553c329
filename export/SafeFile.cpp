#include "export/SafeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "export/IoError.h"

namespace vantreo {

int FileOps::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileOps::Write(int fd, const void* buf, size_t n) { return ::write(fd, buf, n); }
int FileOps::Fsync(int fd) { return ::fsync(fd); }
int FileOps::Close(int fd) { return ::close(fd); }
int FileOps::Rename(const char* from, const char* to) { return ::rename(from, to); }
int FileOps::Unlink(const char* path) { return ::unlink(path); }
int FileOps::Lstat(const char* path, struct stat* st) { return ::lstat(path, st); }

FileOps& FileOps::System() {
    static FileOps ops;
    return ops;
}

namespace {

[[noreturn]] void Fail(int err) { throw IoError(IoCodeFromErrno(err)); }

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
    ~TempGuard() {
        if (fd >= 0) ops.Close(fd);
        if (!keep && !path.empty()) ops.Unlink(path.c_str());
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

// Where the bytes must go: a link is followed, so that it keeps its place.
std::string ResolveTarget(const std::string& fileName, FileOps& ops, struct stat& st, bool& exists) {
    exists = ops.Lstat(fileName.c_str(), &st) == 0;
    if (!exists || !S_ISLNK(st.st_mode)) return fileName;
    char resolved[PATH_MAX];
    if (::realpath(fileName.c_str(), resolved) == nullptr) return fileName;  // dangling: replace the link
    std::string target = resolved;
    exists = ops.Lstat(target.c_str(), &st) == 0;
    return target;
}

void WriteThrough(const std::string& target, const std::function<void(ByteSink&)>& fill, FileOps& ops) {
    TempGuard guard{ops, {}, -1, true};
    guard.fd = ops.Open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (guard.fd < 0) Fail(errno);
    FdSink sink(guard.fd, ops);
    fill(sink);
    const int fd = guard.fd;
    guard.fd = -1;
    if (ops.Close(fd) != 0) Fail(errno);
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
        // The mode is what a plain create would give (0666 less the umask).
        const int fd = ops.Open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            temp.fd = fd;
            temp.path = std::move(name);
        } else if (errno != EEXIST || attempt >= 16) {
            Fail(errno);
        }
    }
    if (exists) {
        // Keep the old file's owner and permission bits. Only root may give a
        // file away; anyone else keeps their own ownership, as a rewrite would.
        if (::fchown(temp.fd, st.st_uid, st.st_gid) != 0) { /* not ours to give */ }
        ::fchmod(temp.fd, st.st_mode & 07777);
    }

    FdSink sink(temp.fd, ops);
    fill(sink);

    if (ops.Fsync(temp.fd) != 0) Fail(errno);
    const int fd = temp.fd;
    temp.fd = -1;
    if (ops.Close(fd) != 0) Fail(errno);
    if (ops.Rename(temp.path.c_str(), target.c_str()) != 0) Fail(errno);
    temp.keep = true;
}

}  // namespace vantreo
