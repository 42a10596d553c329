// A run of the export tool with captured streams, and the shared fixtures
// (scratch folders, file bytes, hex literals) under the names the tests use.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "TestBytes.h"

namespace vantreo::clitest {

using ByteVec = std::vector<std::uint8_t>;
using test::Hex;
using test::ReadFile;
using test::TempDir;
using test::ToHex;
using test::WriteFile;

std::vector<std::string> Lines(const std::string& text);

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool in-process, as main() would with these arguments, with
// these environment variables and no others (so that the tester's own
// VANTREO_LANG cannot change what the tests see).
ToolRun RunTool(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment = {});

}  // namespace vantreo::clitest
