// What differs between Linux (POSIX) and Windows, behind one small interface.
// PlatformPosix.cpp and PlatformWindows.cpp implement it; CMake builds the
// one that fits the system. The safe file output (safefile/SafeFile.h) has
// its POSIX implementation in safefile/SafeFile.cpp and its Windows one in
// PlatformWindows.cpp, with the same promise on both.
//
// Text inside the programs is UTF-8 everywhere. Windows speaks UTF-16 to
// programs (command line, file names, console), so these functions are
// where UTF-8 meets the system: nothing ever goes through the ANSI code
// page, which on a Japanese Windows is CP932 and elsewhere cannot hold
// Japanese names at all.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantreo::platform {

// The system's CP932 conversion: glibc's iconv tables on Linux, the code
// page 932 of MultiByteToWideChar / WideCharToMultiByte on Windows. The two
// tables differ for a few characters with two readings; model/Cp932.cpp
// settles those before it calls here, so that both give the same bytes.
// Nothing when the text is not UTF-8 or a character has no CP932 code.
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

// Opens a file for reading, as a C runtime descriptor (read, fstat, close),
// without ever waiting: on Linux a FIFO, a device or a socket is refused
// before it is opened, with errno ENODEV. -1 on failure, with errno set to
// what IoCodeFromErrno understands.
int OpenForReading(const std::string& utf8Path);

// Makes the console show the UTF-8 the programs write (Windows: the
// console's output code page); output piped to a file stays UTF-8 bytes.
void PrepareConsole();

// For a windowed program (the editor) that has something to print, such as
// its --help: on Windows such a program has no console of its own, so its
// output goes to the console it was started from, if any, unless it is
// already redirected to a file or a pipe. Elsewhere nothing changes.
void UseParentConsole();

}  // namespace vantreo::platform
