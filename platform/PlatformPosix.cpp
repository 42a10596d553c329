#include "platform/Platform.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>

namespace vantreo::platform {
namespace {

// One conversion with glibc's CP932 tables (part of the C library itself).
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; returns false at the first sequence it
    // cannot convert, with in/inLeft pointing at it.
    bool Run(char*& in, size_t& inLeft, std::string& out) {
        char buf[256];
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            const size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            out.append(buf, static_cast<size_t>(o - buf));
            if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
        }
        char* o = buf;
        size_t oLeft = sizeof buf;
        iconv(cd_, nullptr, nullptr, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        return true;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::optional<std::string> SystemUtf8ToCp932(std::string_view utf8) {
    Iconv cv("CP932", "UTF-8");
    if (!cv.ok()) return std::nullopt;
    std::string in(utf8);
    char* p = in.data();
    size_t left = in.size();
    std::string out;
    if (!cv.Run(p, left, out)) return std::nullopt;
    return out;
}

std::string SystemCp932ToUtf8(std::string_view cp932) {
    Iconv cv("UTF-8", "CP932");
    std::string out;
    if (!cv.ok()) return out;
    std::string in(cp932);
    char* p = in.data();
    size_t left = in.size();
    while (!cv.Run(p, left, out)) {
        out += "\xEF\xBF\xBD";  // U+FFFD for the byte it could not read
        ++p;
        --left;
    }
    return out;
}

// File names are bytes on Linux; UTF-8 is what the programs hold them in.
std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }
std::string Utf8FromPath(const std::filesystem::path& path) { return path.native(); }

int OpenForReading(const std::string& utf8Path) {
    // What the name stands for, before opening it: opening a device can do
    // something by itself (a tape rewinds), and a FIFO opened for reading
    // waits until some program opens it for writing.
    struct stat st {};
    if (::stat(utf8Path.c_str(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        errno = ENODEV;
        return -1;
    }
    // The name may have been replaced by a FIFO since: O_NONBLOCK makes that
    // open return at once too, and the reader's fstat refuses it.
    return ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// A terminal takes the UTF-8 as it is.
void PrepareConsole() {}

void UseParentConsole() {}

}  // namespace vantreo::platform
