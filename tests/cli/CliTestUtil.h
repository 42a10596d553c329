// Small fixtures for the export tool's tests: a scratch folder, file bytes,
// hex literals and a run of the tool with captured streams.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantreo::clitest {

using ByteVec = std::vector<std::uint8_t>;

// "F0 42 30" -> {F0, 42, 30}; blanks between bytes are ignored.
ByteVec Hex(std::string_view hex);
std::string ToHex(const ByteVec& bytes);

// A fresh empty folder, removed with its contents at destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
    // Names in the folder, sorted; hidden ones included.
    std::vector<std::string> Entries() const;

private:
    std::string path_;
};

ByteVec ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const ByteVec& bytes);

std::vector<std::string> Lines(const std::string& text);

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool in-process, as main() would with these arguments.
ToolRun RunTool(const std::vector<std::string>& args);

}  // namespace vantreo::clitest
