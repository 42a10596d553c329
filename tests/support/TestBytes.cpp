/*
 * Turns hex text into bytes and back, assembles the pieces of MIDI files, and gives tests a
 * scratch folder, whole-file reading and writing, and a look at other programs. Paths travel as
 * UTF-8 strings and become filesystem paths only at the point of use, through Fs, with Utf8
 * turning results back. Failures in the byte and file helpers surface as exceptions, while
 * TempDir's destructor swallows its own and CpuTicks answers -1 when there is no process entry to
 * read.
 */
#include "TestBytes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vantreo::test {
namespace {

// Names are UTF-8 in the tests as in the programs; a path made from a plain
// std::string would read the ANSI code page on Windows.
std::filesystem::path Fs(const std::string& utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// The generic form uses forward slashes on every platform, which matches the "/" that
// TempDir::file joins with.
std::string Utf8(const std::filesystem::path& p) {
    const std::u8string s = p.generic_u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace

std::vector<std::uint8_t> Hex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : hex) {
        if (c == ' ' || c == '\n' || c == '\t') continue;
        digits += c;
        // Digits pair up across whitespace, so "F 0" gives the same byte as "F0".
        if (digits.size() == 2) {
            out.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
            digits.clear();
        }
    }
    if (!digits.empty()) throw std::invalid_argument("odd number of hex digits");
    return out;
}

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
        if (i) s += ' ';
        s += buf;
    }
    return s;
}

std::vector<std::uint8_t> Vlq(std::uint32_t v) {
    // The lowest seven bits go last, without the top bit; each higher group is put in front with
    // 0x80 set. 200 (0xC8) leaves 48, then 1 becomes 81, giving 81 48. Zero still yields one byte,
    // 00.
    std::vector<std::uint8_t> b{static_cast<std::uint8_t>(v & 0x7F)};
    while (v >>= 7) b.insert(b.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
    return b;
}

std::vector<std::uint8_t> Chunk(const char* type, const std::vector<std::uint8_t>& body) {
    // Sized once and filled in: growing the vector piece by piece trips
    // GCC 12's -Warray-bounds at -O2.
    const auto n = static_cast<std::uint32_t>(body.size());
    std::vector<std::uint8_t> c(8 + body.size());
    // Exactly four characters are read, so type must have at least that many; its terminator is
    // not copied.
    std::copy(type, type + 4, c.begin());
    // The length is big-endian and counts the body alone: 6 bytes give 00 00 00 06.
    for (std::size_t i = 0; i < 4; ++i) c[4 + i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    std::copy(body.begin(), body.end(), c.begin() + 8);
    return c;
}

TempDir::TempDir() {
#ifdef _WIN32
    // A new folder with a random name in the user's temporary folder.
    std::random_device rd;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; path_.empty(); ++attempt) {
        const std::filesystem::path p = base / ("vantreo-test-" + std::to_string(rd()));
        // False means the name already exists, so path_ stays empty and the loop draws another
        // number.
        if (std::filesystem::create_directory(p)) path_ = Utf8(p);
        if (attempt == 100) throw std::runtime_error("no temporary folder could be made");
    }
#else
    std::string tmpl = "/tmp/vantreo-test-XXXXXX";
    // mkdtemp overwrites the X's in place, hence the writable string, and creates the folder
    // itself.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
#endif
}

TempDir::~TempDir() {
    // The error_code overloads keep a failed cleanup from throwing out of the destructor.
    std::error_code ec;
    // A test may have made the folder read-only; its entries can't be deleted until the owner's
    // rights are back.
    std::filesystem::permissions(Fs(path_), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(Fs(path_), ec);
}

std::vector<std::string> TempDir::Entries() const { return ListDir(path_); }

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(Fs(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators skip no whitespace, so the bytes arrive unchanged; an empty file
    // gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(Fs(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Fs(path))) names.push_back(Utf8(e.path().filename()));
    // Directory iteration has no specified order, so sorting makes results comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ProgramPath(const std::string& builtPath) {
    const char* dir = std::getenv("VANTREO_TEST_BIN_DIR");
    // An empty variable counts as unset.
    if (!dir || !*dir) return builtPath;
    return (std::filesystem::path(dir) / std::filesystem::path(builtPath).filename()).string();
}

long CpuTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces; the fields after it are plain.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // Skipping the parenthesis and the space starts at field 3, the state, which is why the count
    // below begins at 3 and reaches user time at 14 and system time at 15.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

}  // namespace vantreo::test
