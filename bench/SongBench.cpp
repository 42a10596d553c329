// How long and how much memory writing the setup into a large song takes,
// against reading the same song.
//
//   ReadSong           ReadSetupFile on a 15 MiB song (bench/BigSong.h: a
//                      conductor track and four instrument tracks, the
//                      effect messages of an earlier setup in the second).
//   WriteIntoSong      WriteSongFile: read, check and write the song into a
//                      copy beside it with the safe save (fsync included).
//   WriteIntoSongCpu   the same without the disk: read the file, then write
//                      the new song into a sink that only counts.
//   WriteVsReadPaired  WriteIntoSong and ReadSong taken in turns, for their
//                      ratio (at most 3 is what writing is held to).
//   CpuVsReadPaired    WriteIntoSongCpu and ReadSong taken in turns: the
//                      same ratio without the disk. What lies between the two
//                      is the new song's 15 MiB going to the disk and the
//                      flush the safe save waits for before the rename.
//
// Then, in a child process whose peak resident size is first set back to
// what it holds (clear_refs), one WriteSongFile: how much the peak grew, and
// the peak itself.
//
// The song is written to a scratch folder under $VANTREO_BENCH_DIR, or else
// under the build folder.
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BigSong.h"
#include "bench/Paired.h"
#include "bench/ProcStatus.h"
#include "bench/ScratchDir.h"
#include "fileio/SetupFile.h"
#include "fileio/SongFile.h"
#include "formats/Reader.h"
#include "formats/Song.h"
#include "model/ParaList.h"

namespace {

constexpr std::size_t kSongSize = 15u * 1024u * 1024u;

std::string g_song;  // the song
std::string g_copy;  // where the writes go
std::size_t g_size = 0;
const vantreo::ParaList g_list = vantreo::ParaRec(vantreo::FxSetup::Defaults());

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "vantreo-song-bench: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

class CountingSink final : public vantreo::ByteSink {
public:
    void Write(std::span<const std::uint8_t> bytes) override { n += bytes.size(); }
    std::uint64_t n = 0;
};

void Read() {
    vantreo::ReadResult r = vantreo::ReadSetupFile(g_song);
    if (!r) Die("reading the song");
    benchmark::DoNotOptimize(r);
}

void Write() {
    vantreo::SongResult r = vantreo::WriteSongFile(g_song, g_copy, g_list);
    if (!r) Die("writing into the song");
    benchmark::DoNotOptimize(r);
}

void WriteCpu() {
    vantreo::FileContents song;
    if (vantreo::ReadSongBytes(g_song, song)) Die("reading the song");
    const vantreo::SongWriter writer(song.bytes(), g_list);
    if (!writer) Die("writing into the song");
    CountingSink sink;
    writer.WriteTo(sink);
    benchmark::DoNotOptimize(sink.n);
}

void ReadSong(benchmark::State& state) {
    for (auto _ : state) Read();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_size));
}

void WriteIntoSong(benchmark::State& state) {
    for (auto _ : state) Write();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_size));
}

void WriteIntoSongCpu(benchmark::State& state) {
    for (auto _ : state) WriteCpu();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_size));
}

double g_ratio = 0, g_writeMs = 0, g_readMs = 0;
double g_cpuRatio = 0, g_cpuMs = 0, g_cpuReadMs = 0;

void WriteVsReadPaired(benchmark::State& state) {
    const vantreo::bench::PairedMs t = vantreo::bench::RunPaired(state, Write, Read);
    g_writeMs = t.a;
    g_readMs = t.b;
    g_ratio = t.Ratio();
    state.counters["write_ms"] = g_writeMs;
    state.counters["read_ms"] = g_readMs;
    state.counters["write_vs_read"] = g_ratio;
}

void CpuVsReadPaired(benchmark::State& state) {
    const vantreo::bench::PairedMs t = vantreo::bench::RunPaired(state, WriteCpu, Read);
    g_cpuMs = t.a;
    g_cpuReadMs = t.b;
    g_cpuRatio = t.Ratio();
    state.counters["write_ms"] = g_cpuMs;
    state.counters["read_ms"] = g_cpuReadMs;
    state.counters["write_vs_read"] = g_cpuRatio;
}

BENCHMARK(ReadSong)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteIntoSong)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteIntoSongCpu)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteVsReadPaired)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(CpuVsReadPaired)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// One write in a child process: how far its peak resident size grew, and
// the peak, in KiB; nothing when the peak cannot be set back.
bool MeasureMemory(long& grownKiB, long& peakKiB) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::close(fds[0]);
        long answer[2] = {-1, -1};
        if (std::ofstream reset("/proc/self/clear_refs"); reset << "5" << std::flush) {
            const long before = vantreo::bench::StatusKiB("VmRSS:");
            Write();
            answer[1] = vantreo::bench::StatusKiB("VmHWM:");
            answer[0] = answer[1] - before;
        }
        (void)!::write(fds[1], answer, sizeof answer);
        ::_exit(0);
    }
    ::close(fds[1]);
    long answer[2] = {-1, -1};
    const bool got = ::read(fds[0], answer, sizeof answer) == static_cast<ssize_t>(sizeof answer);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    grownKiB = answer[0];
    peakKiB = answer[1];
    return got && grownKiB >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const vantreo::bench::ScratchDir dir("vantreo-song-bench", Die);
    g_copy = dir.path() + "/copy.mid";
    {
        const std::vector<std::uint8_t> song = vantreo::bigsong::Make(kSongSize);
        g_size = song.size();
        g_song = dir.WriteSong(song);
    }
    // The song must read back with the earlier setup, or the timings mean
    // nothing.
    const vantreo::ReadResult check = vantreo::ReadSetupFile(g_song);
    if (!check || check.setup->setup != vantreo::bigsong::EarlierSetup()) {
        std::fprintf(stderr, "vantreo-song-bench: the song does not read back\n");
        return 1;
    }

    long grownKiB = -1, peakKiB = -1;
    const bool measured = MeasureMemory(grownKiB, peakKiB);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nThe song: %.1f MiB\n", static_cast<double>(g_size) / (1024.0 * 1024.0));
    if (g_ratio > 0)
        std::printf("Writing into it: %.1f ms; reading it: %.1f ms; ratio %.2f (at most 3)\n", g_writeMs, g_readMs,
                    g_ratio);
    if (g_cpuRatio > 0)
        std::printf("The same without the disk: %.1f ms; reading it: %.1f ms; ratio %.2f\n", g_cpuMs, g_cpuReadMs,
                    g_cpuRatio);
    if (measured)
        std::printf("Peak memory of one write: grew by %.1f MiB (%.2f times the song), peak %.1f MiB in all\n",
                    static_cast<double>(grownKiB) / 1024.0,
                    static_cast<double>(grownKiB) * 1024.0 / static_cast<double>(g_size),
                    static_cast<double>(peakKiB) / 1024.0);
    else
        std::printf("Peak memory: cannot be measured here (no /proc/self/clear_refs)\n");
    return 0;
}
