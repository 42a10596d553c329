// How long gathering the setups of a folder takes, against reading the
// bytes of the same files.
//
// The folder: 10,000 files in 100 subfolders, as an owner's collection holds
// them: 6,000 songs of about 16 KiB (bench/BigSong.h: a conductor track and
// two instrument tracks with an earlier setup in them), 2,000 .syx and 2,000
// .prt setups.
//
//   ScanFolder       ScanFolder over it: every file found, read and its
//                    setup taken, as `vantreo-export --scan` does.
//   ReadTheBytes     the same files found with a plain recursive walk and
//                    each read whole into memory (ReadFileContents), nothing
//                    more.
//   ScanVsReadPaired both in turns, for their ratio (at most 2 is what the
//                    scan is held to).
//
// The folder is made under $VANTREO_BENCH_DIR, or else under the build
// folder, and read once before timing so that both find it in the cache.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BigSong.h"
#include "bench/Paired.h"
#include "bench/ScratchDir.h"
#include "fileio/ReadFile.h"
#include "fileio/Scan.h"
#include "formats/FileFormats.h"
#include "formats/Reader.h"
#include "model/ParaList.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;  // 60 songs, 20 .syx, 20 .prt

std::string g_folder;

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "vantreo-scan-bench: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

void Put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) Die("writing the folder");
}

void MakeFolder(const std::string& root) {
    const std::vector<std::uint8_t> song = vantreo::bigsong::Make(16 * 1024, 2);
    for (int d = 0; d < kFolders; ++d) {
        const std::string dir = root + "/songs" + std::to_string(d);
        std::filesystem::create_directories(dir);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            vantreo::FxSetup s = vantreo::FxSetup::Defaults();
            s.cfg[vantreo::Fx1Type] = static_cast<std::int16_t>(i % 48);
            s.name = "S";  // (piece by piece: GCC 12 takes "S" + a string for an overlap)
            s.name += std::to_string(i);
            const vantreo::ParaList list = vantreo::ParaRec(s);
            const std::string base = dir + "/" + std::to_string(i);
            if (i < 60) {
                Put(base + ".mid", song);
            } else if (i < 80) {
                Put(base + ".syx", vantreo::SyxBytes(list));
            } else {
                Put(base + ".PRT", vantreo::PrtBytes(list));
            }
        }
    }
}

int Scan() {
    int found = 0;
    const auto refused = vantreo::ScanFolder(g_folder, [&](const vantreo::ScanItem& item) {
        if (!item.setup) Die(("a file without a setup: " + item.path).c_str());
        ++found;
        return true;
    });
    if (refused) Die("scanning the folder");
    return found;
}

int ReadTheBytes() {
    int read = 0;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(g_folder, ec), end; it != end; it.increment(ec)) {
        if (ec) Die("walking the folder");
        if (!it->is_regular_file()) continue;
        const vantreo::FileContents f = vantreo::ReadFileContents(it->path().string(), vantreo::kMaxReadSize);
        if (!f) Die("reading a file");
        benchmark::DoNotOptimize(f.bytes().data());
        ++read;
    }
    return read;
}

void ScanFolder(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Scan());
}

void ReadBytes(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadTheBytes());
}

double g_ratio = 0, g_scanMs = 0, g_readMs = 0;

void ScanVsReadPaired(benchmark::State& state) {
    const vantreo::bench::PairedMs t = vantreo::bench::RunPaired(state, Scan, ReadTheBytes);
    g_scanMs = t.a;
    g_readMs = t.b;
    g_ratio = t.Ratio();
    state.counters["scan_ms"] = g_scanMs;
    state.counters["read_ms"] = g_readMs;
    state.counters["scan_vs_read"] = g_ratio;
}

BENCHMARK(ScanFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadBytes)->Name("ReadTheBytes")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanVsReadPaired)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const vantreo::bench::ScratchDir dir("vantreo-scan-bench", Die);
    g_folder = dir.path() + "/library";
    MakeFolder(g_folder);
    // Every file must give its setup, or the timings mean nothing.
    const int files = kFolders * kFilesPerFolder;
    if (Scan() != files || ReadTheBytes() != files) {
        std::fprintf(stderr, "vantreo-scan-bench: the folder does not scan to %d setups\n", files);
        return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (g_ratio > 0)
        std::printf("\n%d files: scanning them %.1f ms; reading their bytes %.1f ms; ratio %.2f (at most 2)\n", files,
                    g_scanMs, g_readMs, g_ratio);
    return 0;
}
