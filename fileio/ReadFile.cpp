#include "fileio/ReadFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "model/IoError.h"
#include "platform/Platform.h"

namespace vantreo {
namespace {

// The code of IoError for a failure to open or read a file. Reading, unlike
// creating, tells a missing file (2) from a missing folder on the way (3).
int ReadIoCode(int err, const std::string& path) {
    if (err == ENOENT) {
        std::error_code ec;
        const auto parent = std::filesystem::absolute(platform::PathFromUtf8(path), ec).parent_path();
        if (!ec && !std::filesystem::is_directory(parent, ec)) return iocode::PathNotFound;
        return iocode::FileNotFound;
    }
    return IoCodeFromErrno(err);
}

FileContents Failed(FileFault fault, int ioCode = 0) {
    FileContents f;
    f.fault = fault;
    f.ioCode = ioCode;
    return f;
}

}  // namespace

FileContents ReadFileContents(const std::string& path, std::size_t limit, OverLimit over) {
    // A FIFO, a device or a socket is refused without being opened (see
    // OpenForReading): the reader never waits and never sets off a device.
    const int fd = platform::OpenForReading(path);
    if (fd < 0 && errno == ENODEV) return Failed(FileFault::NotRegularFile);
    if (fd < 0) return Failed(FileFault::Io, ReadIoCode(errno, path));
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0) return Failed(FileFault::Io, ReadIoCode(errno, path));
    if (S_ISDIR(st.st_mode)) return Failed(FileFault::Io, iocode::AccessDenied);
    if (!S_ISREG(st.st_mode)) return Failed(FileFault::NotRegularFile);
    // The size first: a huge file is refused without reading a byte of it.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > limit && over == OverLimit::Refuse) return Failed(FileFault::TooLarge);

    // Read straight into a buffer of the file's size plus one byte, so that a
    // file that grew since is still held to the limit. The buffer is not
    // cleared first: only what was read is used.
    FileContents file;
    std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)) + 1;
    file.data.reset(new std::uint8_t[capacity]);
    std::size_t& used = file.size;
    for (;;) {
        if (used > limit) {
            if (over == OverLimit::Refuse) return Failed(FileFault::TooLarge);
            used = limit;
            break;
        }
        if (used == capacity) {
            const std::size_t bigger = std::min(capacity * 2, limit + 1);
            std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[bigger]);
            std::memcpy(grown.get(), file.data.get(), used);
            file.data = std::move(grown);
            capacity = bigger;
        }
        const auto got = ::read(fd, file.data.get() + used, capacity - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Failed(FileFault::Io, ReadIoCode(errno, path));
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    return file;
}

}  // namespace vantreo
