// How long opening a large song takes, against the least any reader must do.
//
//   OpenSong          ReadSetupFile on a 10 MiB format 1 SMF: a conductor
//                     track, then a track of 3.5 million note and controller
//                     events in running status with our 34 messages at its
//                     end, so that the whole file must be walked to find them.
//   ReadAndScanFloor  the floor: read the same file into memory and scan it
//                     for F0 bytes. No parsing at all.
//   OpenVsFloorPaired the two taken in turns, for their ratio.
//
// The file sits in the page cache after the first run, so both sides measure
// memory and CPU, not the disk. It is written to a scratch folder under
// $VANTREO_BENCH_DIR, or else under the build folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/Paired.h"
#include "bench/ScratchDir.h"
#include "fileio/SetupFile.h"
#include "formats/Reader.h"
#include "formats/Smf.h"
#include "model/ParaList.h"

namespace {

constexpr std::size_t kSongSize = 10u * 1024u * 1024u;  // within 16 bytes

std::string g_song;  // path of the song file

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "vantreo-read-bench: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

vantreo::FxSetup SongSetup() {
    vantreo::FxSetup s = vantreo::FxSetup::Defaults();
    s.cfg = {34, -15, 6, 40, 15, 3, 0, 100, 25, 50, 75};
    s.name = "BigSong";
    return s;
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    out.insert(out.end(), type, type + 4);
    const auto n = static_cast<std::uint32_t>(body.size());
    out.insert(out.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                           static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    out.insert(out.end(), body.begin(), body.end());
}

// A 10 MiB song: notes on and off in running status, a controller now and
// then (which restates the status), and at the very end the events of our
// own SMF export.
std::vector<std::uint8_t> MakeSong() {
    const vantreo::Bytes ours = vantreo::SmfBytes(vantreo::ParaRec(SongSetup()));
    // Our events: after the 22 bytes of header and track header, before the
    // 4-byte end of track.
    const std::vector<std::uint8_t> ourEvents(ours.begin() + 22, ours.end() - 4);

    std::vector<std::uint8_t> conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo
                                           0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,
                                           0x00, 0xFF, 0x2F, 0x00};
    std::vector<std::uint8_t> track;
    track.reserve(kSongSize);
    const std::size_t room = kSongSize - 14 - 8 - conductor.size() - 8 - ourEvents.size() - 4;
    std::uint8_t note = 36;
    while (track.size() + 44 <= room) {  // 44 bytes a round
        track.insert(track.end(), {0x10, 0x90, note, 0x64});         // note on
        for (int i = 0; i < 6; ++i) {
            track.insert(track.end(), {0x08, static_cast<std::uint8_t>(note + 4), 0x50});  // running status
            track.insert(track.end(), {0x08, static_cast<std::uint8_t>(note + 4), 0x00});  // off: velocity 0
        }
        track.insert(track.end(), {0x00, 0xB0, 0x0B, static_cast<std::uint8_t>(note)});    // expression
        note = static_cast<std::uint8_t>(note == 84 ? 36 : note + 1);
    }
    track.insert(track.end(), ourEvents.begin(), ourEvents.end());
    track.insert(track.end(), {0x30, 0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> file;
    Chunk(file, "MThd", {0x00, 0x01, 0x00, 0x02, 0x01, 0xE0});
    Chunk(file, "MTrk", conductor);
    Chunk(file, "MTrk", track);
    return file;
}

void OpenSong(benchmark::State& state) {
    for (auto _ : state) {
        vantreo::ReadResult r = vantreo::ReadSetupFile(g_song);
        if (!r) state.SkipWithError(r.error.message.c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSongSize));
}

// The floor: the file into memory, then every F0 in it found.
std::size_t ReadAndScan() {
    const int fd = ::open(g_song.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Die("open");
    struct stat st {};
    if (::fstat(fd, &st) != 0) Die("fstat");
    std::vector<std::uint8_t> data(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n <= 0) Die("read");
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::size_t count = 0;
    const std::uint8_t* p = data.data();
    const std::uint8_t* end = p + data.size();
    while ((p = static_cast<const std::uint8_t*>(std::memchr(p, 0xF0, static_cast<std::size_t>(end - p)))) != nullptr) {
        ++count;
        ++p;
    }
    return count;
}

void ReadAndScanFloor(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadAndScan());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kSongSize));
}

double g_ratio = 0, g_openMs = 0, g_floorMs = 0;

void OpenVsFloorPaired(benchmark::State& state) {
    const vantreo::bench::PairedMs t = vantreo::bench::RunPaired(
        state, [] { benchmark::DoNotOptimize(vantreo::ReadSetupFile(g_song)); },
        [] { benchmark::DoNotOptimize(ReadAndScan()); });
    g_openMs = t.a;
    g_floorMs = t.b;
    g_ratio = t.Ratio();
    state.counters["open_ms"] = g_openMs;
    state.counters["floor_ms"] = g_floorMs;
    state.counters["open_vs_floor"] = g_ratio;
}

BENCHMARK(OpenSong)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadAndScanFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenVsFloorPaired)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const vantreo::bench::ScratchDir dir("vantreo-read-bench", Die);
    g_song = dir.WriteSong(MakeSong());
    // The song must give our setup, or the timings mean nothing.
    const vantreo::ReadResult check = vantreo::ReadSetupFile(g_song);
    if (!check || check.setup->setup != SongSetup()) {
        std::fprintf(stderr, "vantreo-read-bench: the song does not read back: %s\n",
                     check ? "another setup" : check.error.message.c_str());
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (g_ratio > 0)
        std::printf("\nOpening the 10 MiB song: %.2f ms; reading it and scanning for F0: %.2f ms; ratio %.2f\n",
                    g_openMs, g_floorMs, g_ratio);
    return 0;
}
