// What the safe-write suites share: write bytes through the safe output, and
// the I/O code an export ended with (0 when it succeeded).
#pragma once

#include <functional>
#include <string>

#include "TestBytes.h"
#include "fileio/SafeFile.h"
#include "model/IoError.h"

namespace vantreo::test {

#ifndef _WIN32
inline void WriteBytes(const std::string& path, const Bytes& bytes, FileOps& ops = FileOps::System()) {
    WriteFileSafely(path, [&](ByteSink& out) { out.Write(bytes); }, ops);
}
#else
// (Windows' safe output has no system-call seam.)
inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    WriteFileSafely(path, [&](ByteSink& out) { out.Write(bytes); });
}
#endif

inline int CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const IoError& e) {
        return e.code();
    }
    return 0;
}

}  // namespace vantreo::test
