// Replacing a file without ever losing the old one.
//
// An export writes its bytes to a new temporary file beside the target,
// flushes them to disk, and only then renames it over the target. If
// anything fails on the way, the temporary file is removed and the file
// the user had under that name is left exactly as it was: a sequencer never
// finds half a setup there.
//
// The same promise on both systems, each with its own calls:
// SafeFilePosix.cpp and SafeFileWindows.cpp; CMake builds the one that fits.
#pragma once

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include <functional>
#include <string>

#include "model/ByteSink.h"

namespace vantreo {

#ifndef _WIN32
// The system calls that a safe write makes, so that tests can make any one
// of them fail. Each returns what the system call returns and leaves errno.
class FileOps {
public:
    virtual ~FileOps() = default;
    virtual int Open(const char* path, int flags, mode_t mode);
    virtual ssize_t Write(int fd, const void* buf, size_t n);
    virtual int Fsync(int fd);
    virtual int Close(int fd);
    virtual int Rename(const char* from, const char* to);
    virtual int Unlink(const char* path);
    virtual int Lstat(const char* path, struct stat* st);
    virtual ssize_t Readlink(const char* path, char* buf, size_t n);
    virtual int Fchown(int fd, uid_t uid, gid_t gid);
    virtual int Fchmod(int fd, mode_t mode);
    virtual int Fcntl(int fd, int cmd, int arg);

    static FileOps& System();
};

// Calls fill with a sink on the new file, then puts the file in place under
// fileName. Throws IoError with the code of the first failure.
//
// - A missing folder gives 3, a target or folder we may not write gives 5;
//   in both cases nothing is created or changed.
// - An existing file keeps its permission bits and, where we may, its owner
//   and group. Where the group cannot be kept, the new file gives its group
//   none of the old group's rights.
// - A symbolic link keeps pointing where it did; the file it names is
//   replaced, or created if it does not exist yet (as the shell's "> link"
//   does). If that file's folder is missing, 3.
// - A target that is not a regular file (a pipe, /dev/stdout) is written
//   straight through, since there is nothing there to keep. Opening it never
//   waits: a pipe that nobody reads fails at once.
// - While the temporary file exists, its name is known to the handlers that
//   InstallExportSignalHandling sets up, so an interrupted export removes it.
void WriteFileSafely(const std::string& fileName, const std::function<void(ByteSink&)>& fill,
                     FileOps& ops = FileOps::System());
#else
// On Windows with the same promise: the
// temporary file is made with CreateFileW (CREATE_NEW) beside the target,
// written, flushed (FlushFileBuffers), and put in place by ReplaceFileW, which
// keeps the old file's attributes and access rights, or for a new file by
// MoveFileExW. A read-only file gives 5 and a file another program has open
// without sharing it 32, before anything is created; a device (NUL) is
// written straight through. Names are UTF-8.
void WriteFileSafely(const std::string& fileName, const std::function<void(ByteSink&)>& fill);
#endif

// Prepares the process for exports; call once at start-up, before any
// thread starts. (On Windows: a console control handler removes the
// temporary file on Ctrl+C, Ctrl+Break, a closed console window, logoff or
// shutdown, then lets the program end as the event would.)
// - SIGINT, SIGTERM and SIGHUP (Ctrl+C, kill, a closed terminal or a desktop
//   logout) remove the temporary file of an export under way, then end the
//   program as the signal would have. A signal that was ignored when the
//   program started (nohup, a background job) stays ignored.
// - SIGXFSZ is ignored, so that a file-size limit (ulimit -f) makes the write
//   fail with EFBIG, reported as a full disk, instead of killing the program.
// kill -9 cannot be caught: it may leave a temporary file, hidden and named
// after its target (".song.mid.k3x9qa.tmp"), which nothing ever reads.
void InstallExportSignalHandling();

}  // namespace vantreo
