// Input/output errors of an export, with the codes and texts that the user
// knows from the module's Windows-era tools: the code says what went wrong
// (5 access denied, 3 path not found, 101 disk full, ...), and the error box
// shows the text that belongs to it. Also how a file name is shown in a
// message.
// In model/, the base room every room may include: files, window and tool all speak these words.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vantreo {

namespace iocode {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int WriteFault = 29;  // the device failed to write (EIO)
inline constexpr int SharingViolation = 32;  // the file is in use
inline constexpr int ReadBeyondEnd = 100;
inline constexpr int DiskFull = 101;
inline constexpr int NotNumeric = 106;
inline constexpr int PipeClosing = 232;       // the reader of a pipe went away (EPIPE)
inline constexpr int PipeNotConnected = 233;  // nobody reads the pipe (ENXIO)
// A system error number (errno) with no code of its own is carried as this
// base plus the number, far above every code of the table, so that EINTR (4)
// can never read as "too many open files"; its text is the general one with
// the errno in it, "I/O エラー (errno 4)".
inline constexpr int ErrnoBase = 0x40000000;
}  // namespace iocode

// The text for a code, in UTF-8, in the language chosen (model/Text.h).
std::string IoErrorText(int code);

// What the error box shows for an error text: the text with one "." added,
// unless its last character is 2Eh or below (a control character, the blank,
// or punctuation from "!" to "."), so "I/O エラー (32)" keeps its parenthesis.
std::string ErrorBoxText(const std::string& text);

// A file name as a message shows it: control characters (C0, DEL, C1) and
// bytes that are no UTF-8 are written as escapes (\n, \t, \x1b, \u009b),
// and a backslash as \\, so that a name can neither move the cursor nor
// colour a terminal, nor hide what it really holds. Anything else stays.
std::string ShownName(std::string_view name);

// The code that means the same as a POSIX errno, for a file being created,
// written, flushed or moved into place; iocode::ErrnoBase + err for an errno
// that means none of them.
int IoCodeFromErrno(int err);

// The code for a Windows error (GetLastError) of the same steps. The table's
// codes are Windows' own, so most pass as they come (2, 3, 4, 5, 29, 32);
// a full disk (112, 39) is 101, and a name Windows cannot take (123, 161,
// 206) is 3, as the folder check says on Linux. Any other code stays itself
// and gets the general text.
int IoCodeFromWindowsError(unsigned long err);

class IoError : public std::runtime_error {
public:
    explicit IoError(int code) : std::runtime_error(IoErrorText(code)), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

}  // namespace vantreo
