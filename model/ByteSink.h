// Where a writer puts its bytes. A writer only appends; the sink decides
// whether that is memory or a file, and reports a failure by throwing
// IoError, which ends the export at the first failed write.
// In model/, below both rooms that use it: formats/ writes into a sink, fileio/ gives one on a file.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vantreo {

using Bytes = std::vector<std::uint8_t>;

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(std::span<const std::uint8_t> bytes) = 0;
};

class MemorySink final : public ByteSink {
public:
    void Write(std::span<const std::uint8_t> bytes) override {
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    Bytes data;
};

// What a writer writes, in memory: write(sink, args...) into a MemorySink.
template <typename Write, typename... Args>
Bytes BytesOf(Write&& write, const Args&... args) {
    MemorySink sink;
    write(sink, args...);
    return std::move(sink.data);
}

}  // namespace vantreo
