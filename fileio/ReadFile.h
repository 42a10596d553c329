// Reading a whole file into memory, as reading a setup and writing into a
// song need it: never waiting on anything that is not a file, never reading
// more than a limit, and the bytes read straight into a buffer of their own,
// neither cleared first nor copied after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace vantreo {

// Why a file could not be read.
enum class FileFault {
    None,            // it was read
    Io,              // the system refused (ioCode says why)
    NotRegularFile,  // a FIFO, a device or a socket: refused without reading
    TooLarge,        // larger than the limit
};

// What reading a file gave: its bytes, or why not.
struct FileContents {
    std::unique_ptr<std::uint8_t[]> data;  // size bytes of the file (the buffer may be larger)
    std::size_t size = 0;
    FileFault fault = FileFault::None;
    int ioCode = 0;  // Io: the code of IoError (2 not found, 3 no such folder, 5 access denied, ...)

    explicit operator bool() const { return fault == FileFault::None; }
    std::span<const std::uint8_t> bytes() const { return {data.get(), size}; }
};

// What reading does with a file larger than the limit.
enum class OverLimit {
    Refuse,     // FileFault::TooLarge, without reading a byte of it
    ReadFirst,  // its first `limit` bytes
};

// Reads the file at path (UTF-8). Only a regular file is read (a link to
// one is followed): a FIFO, a device or a socket is refused at once with
// NotRegularFile, since reading one could wait for ever (a FIFO nobody
// writes to) or never end (/dev/zero); the call never blocks on one. A
// folder is Io with 5 (access denied). The size is checked before reading,
// and a file that grows meanwhile is still held to the limit.
FileContents ReadFileContents(const std::string& path, std::size_t limit, OverLimit over = OverLimit::Refuse);

}  // namespace vantreo
