// A number of kibibytes from /proc/self/status ("VmHWM:   34252 kB"), for
// the benchmark and the tests that hold writing into a song to its memory:
// VmRSS, what the process holds now, and VmHWM, its peak since it started
// or since the peak was set back (5 into /proc/self/clear_refs).
#pragma once

#include <cstring>
#include <fstream>
#include <string>

namespace vantreo::bench {

// The field's number ("VmHWM:"), or -1 where there is none.
inline long StatusKiB(const char* field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field) + 1));
    }
    return -1;
}

}  // namespace vantreo::bench
