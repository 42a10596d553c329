// Golden bytes are written as hex beside the rule that makes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantreo::test {

// "F0 42 30" -> {F0, 42, 30}; spaces and line breaks are ignored.
std::vector<std::uint8_t> Hex(std::string_view hex);

// {F0, 42} -> "F0 42", for readable failure messages.
std::string ToHex(const std::vector<std::uint8_t>& bytes);

// Pieces of Standard MIDI Files made by hand: a variable-length quantity,
// and a chunk (its four-letter type, its length, its body).
std::vector<std::uint8_t> Vlq(std::uint32_t v);
std::vector<std::uint8_t> Chunk(const char* type, const std::vector<std::uint8_t>& body);

// A fresh empty folder under /tmp, removed with its contents at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
    // Names in the folder, sorted; hidden ones (a left-over temporary file) included.
    std::vector<std::string> Entries() const;

private:
    std::string path_;
};

std::vector<std::uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Names in the folder, sorted (no "." and "..").
std::vector<std::string> ListDir(const std::string& path);

// A program of the build that a test starts (vantreo, vantreo-export): the
// one at builtPath, or, when $VANTREO_TEST_BIN_DIR names a folder, the
// program of the same name in that folder. Every test that starts a program
// finds it here, so one setting points them all at copies (the unprivileged
// run copies them where the user `nobody` can reach them).
std::string ProgramPath(const std::string& builtPath);

// The processor time a process has used so far, in clock ticks (from
// /proc/PID/stat on Linux); -1 when it cannot be read. A program whose count
// stays the same for a while waits in its event loop.
long CpuTicks(int pid);

}  // namespace vantreo::test
