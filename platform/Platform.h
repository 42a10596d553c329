// What differs between Linux (POSIX) and Windows, behind one small interface.
// PlatformPosix.cpp and PlatformWindows.cpp implement it; CMake builds the
// one that fits the system. This is the bottom of the stack: it includes no
// other room of the program, and every room may include it. (The safe file
// output differs between the systems too; it has its two halves in fileio/.)
//
// Text inside the programs is UTF-8 everywhere. Windows speaks UTF-16 to
// programs (command line, file names, console), so these functions are
// where UTF-8 meets the system: nothing ever goes through the ANSI code
// page, which on a Japanese Windows is CP932 and elsewhere cannot hold
// Japanese names at all.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantreo::platform {

// The system's CP932 conversion: glibc's iconv tables on Linux, the code
// page 932 of MultiByteToWideChar / WideCharToMultiByte on Windows. The two
// tables differ for a few characters with two readings; model/Cp932.cpp
// settles those before it calls here, so that both give the same bytes;
// it also checks, strictly, that the text is UTF-8. Nothing when the text is
// not UTF-8 or a character has no CP932 code.
std::optional<std::string> SystemUtf8ToCp932(std::string_view utf8);
// Bytes that are no CP932 become U+FFFD, one for each byte.
std::string SystemCp932ToUtf8(std::string_view cp932);

// A file name as the program holds it (UTF-8) made into a path, and back.
// (std::filesystem::path from a std::string reads the ANSI code page on
// Windows; this never does.)
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// The program's arguments (without its name) in UTF-8. Windows hands main()
// its arguments in the ANSI code page ("リバーブ" would arrive as "????"),
// so there they are read from the UTF-16 command line instead.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The value of an environment variable in UTF-8, or nothing when it is not
// set. (Windows' getenv gives the ANSI code page; this reads the UTF-16
// environment there, as the command line is read.)
std::optional<std::string> EnvironmentValue(const char* name);

// Opens a file for reading, as a C runtime descriptor (read, fstat, close),
// without ever waiting: on Linux a FIFO, a device or a socket is refused
// before it is opened, with errno ENODEV. -1 on failure, with errno set as
// the C runtime sets it (on Windows too: ENOENT, EMFILE, EBUSY, EACCES), for
// the file room to turn into the codes the user sees.
int OpenForReading(const std::string& utf8Path);

// Makes an empty file under the name, only if nothing has that name yet, in
// one step that no other program can come between: two programs that ask
// for the same name at once get it once. 0 when made; otherwise errno's
// value as the C runtime sets it (EEXIST when the name is taken; on Windows
// too, with ENOENT, EACCES, ENOSPC).
int CreateNewFile(const std::string& utf8Path);

// Makes the console show the UTF-8 the programs write (Windows: the
// console's output code page); output piped to a file stays UTF-8 bytes.
void PrepareConsole();

// For a windowed program (the editor) that has something to print, such as
// its --help: on Windows such a program has no console of its own, so its
// output goes to the console it was started from, if any, unless it is
// already redirected to a file or a pipe. Elsewhere nothing changes.
void UseParentConsole();

// --- A request from outside to end the program ------------------------
//
// SIGINT (Ctrl+C), SIGTERM (kill, a shutdown) and SIGHUP (a closed terminal,
// a logout) end a program at once by default; an export under way removes
// its temporary file first (see InstallExportSignalHandling). That is right
// for a file, but not for a MIDI port: notes left sounding stay on in the
// module, and a send cut in the middle of an edit leaves the module waiting
// for its LeadOut. While a StopRequests lives, the first such signal does
// not end the program: the handler only records it and wakes a thread of
// this object's, which calls `onStop` with the signal's number; the program
// then ends the way it normally ends (the send stops between whole
// messages, the notes get their note-offs) and exits with StoppedStatus.
// A second signal meanwhile ends the program at once, as without this
// object, so that nothing can make it unkillable. A signal that was ignored
// when the object was made (nohup) stays ignored.
//
// On Windows the console's Ctrl+C and Ctrl+Break count as SIGINT, and its
// window being closed, a logoff or a shutdown as SIGTERM; for those three
// the system ends the process once the handler returns, so the handler
// waits (a few seconds at most) until this object is destroyed.
//
// One at a time in a process. `onStop` must be quick and may not destroy
// this object (the window posts a call to its own thread).
class StopRequests {
public:
    using Handler = std::function<void(int signal)>;
    explicit StopRequests(Handler onStop);
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    // The signal that asked the program to end; 0 while none did.
    int Signal() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The exit status after a stop request: 128 plus the signal's number, what
// a shell shows for a program ended by that signal (130 for SIGINT, 143 for
// SIGTERM, 129 for SIGHUP).
inline int StoppedStatus(int signal) { return 128 + signal; }

// "SIGINT", "SIGTERM", "SIGHUP"; "signal N" for any other.
std::string SignalName(int signal);

}  // namespace vantreo::platform
