// The scratch folder of a benchmark: a new folder under $VANTREO_BENCH_DIR,
// or else under the build folder (VANTREO_BENCH_DEFAULT_DIR, which each
// benchmark's target defines), so that fsync reaches the disk the project
// lives on and not a tmpfs /tmp. The folder goes, with what it holds, when
// the object does.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>  // mkdtemp

#ifndef VANTREO_BENCH_DEFAULT_DIR
#error "VANTREO_BENCH_DEFAULT_DIR comes from the benchmark's target in bench/CMakeLists.txt"
#endif

namespace vantreo::bench {

// How a benchmark gives up: it says what failed, with errno's text, and
// exits with its own status. It does not return.
using DieFn = void (*)(const char* what);

class ScratchDir {
public:
    // Makes "BASE/PROGRAM-XXXXXX"; if it cannot, die("cannot create a folder in BASE").
    ScratchDir(const std::string& program, DieFn die) : die_(die) {
        const char* env = std::getenv("VANTREO_BENCH_DIR");
        const std::string base = env != nullptr && *env != '\0' ? env : VANTREO_BENCH_DEFAULT_DIR;
        path_ = base + "/" + program + "-XXXXXX";
        if (::mkdtemp(path_.data()) == nullptr) die_(("cannot create a folder in " + base).c_str());
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }

    // Writes the song a benchmark runs on as "song.mid" in the folder, and
    // gives its path; if it cannot, die("writing the song").
    std::string WriteSong(const std::vector<std::uint8_t>& song) const {
        const std::string file = path_ + "/song.mid";
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
        if (!f) die_("writing the song");
        return file;
    }

private:
    DieFn die_;
    std::string path_;
};

}  // namespace vantreo::bench
