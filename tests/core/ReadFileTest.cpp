// Reading a whole file into memory, held to a limit: the bytes come back as
// the file has them, a file over the limit is refused or cut to its first
// part as asked, and a failure says why. (Reading a setup file goes this way;
// ReaderTest checks FIFOs, devices and the codes the user sees.)
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "TestBytes.h"
#include "fileio/ReadFile.h"
#include "model/IoError.h"

namespace vantreo {
namespace {

using test::TempDir;

struct SizeCase {
    const char* name;
    std::size_t size;   // of the file
    std::size_t limit;
    OverLimit over;
    FileFault fault;    // what the read gives
    std::size_t kept;   // how many of the file's first bytes it holds
};

const SizeCase kSizes[] = {
    {"an empty file", 0, 10, OverLimit::Refuse, FileFault::None, 0},
    {"below the limit", 7, 10, OverLimit::Refuse, FileFault::None, 7},
    {"at the limit", 10, 10, OverLimit::Refuse, FileFault::None, 10},
    {"one byte over the limit", 11, 10, OverLimit::Refuse, FileFault::TooLarge, 0},
    {"one byte over, its first part", 11, 10, OverLimit::ReadFirst, FileFault::None, 10},
    {"far over, its first part", 100000, 10, OverLimit::ReadFirst, FileFault::None, 10},
    {"below the limit, asked for its first part", 7, 10, OverLimit::ReadFirst, FileFault::None, 7},
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class ReadFileSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ReadFileSizeTest, HoldsTheFilesBytesUpToTheLimit) {
    const SizeCase& c = GetParam();
    TempDir dir;
    std::vector<std::uint8_t> bytes(c.size);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const std::string path = dir.file("file.bin");
    test::WriteFile(path, bytes);

    const FileContents file = ReadFileContents(path, c.limit, c.over);
    EXPECT_EQ(file.fault, c.fault);
    EXPECT_EQ(static_cast<bool>(file), c.fault == FileFault::None);
    const std::vector<std::uint8_t> kept(file.bytes().begin(), file.bytes().end());
    EXPECT_EQ(kept, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.kept)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReadFileSizeTest, ::testing::ValuesIn(kSizes), [](const auto& row) {
    std::string name;
    for (const char* p = row.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(ReadFile, AFailureSaysWhy) {
    TempDir dir;
    struct Row {
        std::string path;
        int ioCode;
    } rows[] = {
        {dir.file("none.mid"), iocode::FileNotFound},
        {dir.file("no folder/none.mid"), iocode::PathNotFound},
        {dir.path(), iocode::AccessDenied},  // a folder
    };
    for (const Row& row : rows) {
        const FileContents file = ReadFileContents(row.path, 10);
        EXPECT_FALSE(file) << row.path;
        EXPECT_EQ(file.fault, FileFault::Io) << row.path;
        EXPECT_EQ(file.ioCode, row.ioCode) << row.path;
        EXPECT_TRUE(file.bytes().empty()) << row.path;
    }
}

}  // namespace
}  // namespace vantreo
