// How long an export takes, and what our safe replacement of the file costs
// over the least that any careful writer must do.
//
//   BuildMessagesAndBytes   ParaRec + SmfBytes + PrtBytes, all in memory.
//   ExportSmfToDisk         ParaRec + Export_SMF over an existing file: the
//                           temporary file, its fsync and the rename included.
//   PlainWriteFsyncRename   the baseline: open a temporary file beside the
//                           target, write the same 422 bytes, fsync, close,
//                           rename over the target. No code of ours around it.
//   ExportVsBaselinePaired  the last two taken in turns, for their ratio.
//
// The files go to a scratch folder under $VANTREO_BENCH_DIR, or else under the
// build folder, so that fsync reaches the same disk the project lives on (a
// tmpfs /tmp would make every fsync free and the comparison meaningless).
// After the runs a summary gives the export's time as a multiple of the
// baseline's, which must stay within 1.5. The verdict uses the paired run:
// fsync times on a shared disk wander too much between separate runs.
//
// Exit status, for scripts: 0 within the limit (or the paired run filtered
// out, so no verdict), 1 over the limit, 2 the benchmark could not run (bad
// flags, a scratch file that could not be written).
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ScratchDir.h"
#include "fileio/SetupFile.h"
#include "formats/Prt.h"
#include "formats/Smf.h"
#include "model/ParaList.h"

namespace {

constexpr double kExportLimit = 1.5;  // export time / baseline time

constexpr int kExitWithinLimit = 0;
constexpr int kExitOverLimit = 1;
constexpr int kExitCannotRun = 2;

std::string g_dir;  // the scratch folder of this run

// A setup with every kind of value changed, so nothing is the factory state.
vantreo::FxSetup EditedSetup() {
    vantreo::FxSetup s = vantreo::FxSetup::Defaults();
    s.cfg = {34, -15, 6, 40, 15, 3, 0, 100, 25, 50, 75};
    s.name = "\x83\x8A\x83\x6F\x81\x5B\x83\x75";  // "リバーブ" in CP932
    return s;
}

void BuildMessagesAndBytes(benchmark::State& state) {
    const vantreo::FxSetup setup = EditedSetup();
    for (auto _ : state) {
        const vantreo::ParaList list = vantreo::ParaRec(setup);
        vantreo::Bytes smf = vantreo::SmfBytes(list);
        vantreo::Bytes prt = vantreo::PrtBytes(list);
        benchmark::DoNotOptimize(smf.data());
        benchmark::DoNotOptimize(prt.data());
        benchmark::ClobberMemory();
    }
}

void ExportSmfToDisk(benchmark::State& state) {
    const vantreo::FxSetup setup = EditedSetup();
    const std::string target = g_dir + "/export.mid";
    vantreo::Export_SMF(target, vantreo::ParaRec(setup));  // re-exporting over a file is the usual case
    for (auto _ : state) {
        vantreo::Export_SMF(target, vantreo::ParaRec(setup));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 422);
}

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "vantreo-bench: %s: %s\n", what, std::strerror(errno));
    std::exit(kExitCannotRun);
}

// The least a careful writer does to replace a file: nothing of ours in it.
void PlainReplace(const std::string& target, const std::string& temp, const vantreo::Bytes& bytes) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) Die("open");
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Die("write");
    if (::fsync(fd) != 0) Die("fsync");
    if (::close(fd) != 0) Die("close");
    if (::rename(temp.c_str(), target.c_str()) != 0) Die("rename");
}

void PlainWriteFsyncRename(benchmark::State& state) {
    const vantreo::Bytes bytes = vantreo::SmfBytes(vantreo::ParaRec(EditedSetup()));
    const std::string target = g_dir + "/baseline.mid";
    const std::string temp = g_dir + "/.baseline.mid.tmp";
    PlainReplace(target, temp, bytes);
    for (auto _ : state) PlainReplace(target, temp, bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The two above, taken turn about within one run, so that both meet the
// same disk at the same moment; a burst of other traffic on the disk hits
// both alike instead of whichever ran at the time. Reports the median time
// of each and their ratio as counters.
void ExportVsBaselinePaired(benchmark::State& state) {
    const vantreo::FxSetup setup = EditedSetup();
    const vantreo::Bytes bytes = vantreo::SmfBytes(vantreo::ParaRec(setup));
    const std::string exportTarget = g_dir + "/paired-export.mid";
    const std::string plainTarget = g_dir + "/paired-baseline.mid";
    const std::string plainTemp = g_dir + "/.paired-baseline.mid.tmp";
    vantreo::Export_SMF(exportTarget, vantreo::ParaRec(setup));
    PlainReplace(plainTarget, plainTemp, bytes);

    using Clock = std::chrono::steady_clock;
    std::vector<double> exportUs;
    std::vector<double> plainUs;
    auto timed = [](auto&& f) {
        const auto t0 = Clock::now();
        f();
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    };
    auto doExport = [&] { vantreo::Export_SMF(exportTarget, vantreo::ParaRec(setup)); };
    auto doPlain = [&] { PlainReplace(plainTarget, plainTemp, bytes); };
    bool exportFirst = true;
    for (auto _ : state) {
        // Alternate which goes first, in case the second of a pair is favoured.
        if (exportFirst) {
            exportUs.push_back(timed(doExport));
            plainUs.push_back(timed(doPlain));
        } else {
            plainUs.push_back(timed(doPlain));
            exportUs.push_back(timed(doExport));
        }
        exportFirst = !exportFirst;
    }
    const double e = Median(exportUs);
    const double b = Median(plainUs);
    state.counters["export_us"] = e;
    state.counters["baseline_us"] = b;
    state.counters["export_vs_baseline"] = b > 0 ? e / b : 0;
}

BENCHMARK(BuildMessagesAndBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExportSmfToDisk)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(PlainWriteFsyncRename)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(ExportVsBaselinePaired)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// Whether a run failed or was skipped. Google Benchmark 1.8 replaced the
// flag error_occurred (Debian 12 has 1.7) by skipped (Debian 13 has 1.9).
template <typename R>
bool RunDidNotMeasure(const R& r) {
    if constexpr (requires { r.skipped; }) return r.skipped != decltype(r.skipped){};
    else return r.error_occurred;
}

// Shows the runs as usual and keeps, for the summary, each benchmark's real
// time per iteration and its counters, from every repetition.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& r : reports) {
            if (RunDidNotMeasure(r)) continue;
            Values v;
            v["time_us"] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e6;
            for (const auto& [name, counter] : r.counters) v[name] = counter.value;
            const std::string& family = r.run_name.function_name;
            if (r.run_type == Run::RT_Iteration) runs_[family].push_back(v);
            else if (r.aggregate_name == "median") medians_[family] = v;
        }
        ConsoleReporter::ReportRuns(reports);
    }

    // The median of a value over the repetitions; 0 if it did not run. When
    // only the aggregates are shown, the library's own median is used.
    double MedianOf(const std::string& family, const std::string& value) const {
        if (const auto it = runs_.find(family); it != runs_.end() && !it->second.empty()) {
            std::vector<double> xs;
            for (const Values& v : it->second) {
                if (const auto x = v.find(value); x != v.end()) xs.push_back(x->second);
            }
            return Median(xs);
        }
        if (const auto it = medians_.find(family); it != medians_.end()) {
            if (const auto x = it->second.find(value); x != it->second.end()) return x->second;
        }
        return 0;
    }

private:
    using Values = std::map<std::string, double>;
    std::map<std::string, std::vector<Values>> runs_;
    std::map<std::string, Values> medians_;
};

void WarnIfMemoryBacked(const std::string& dir) {
    struct statfs fs {};
    constexpr long kTmpfsMagic = 0x01021994;
    constexpr long kRamfsMagic = 0x858458f6;
    if (::statfs(dir.c_str(), &fs) == 0 && (fs.f_type == kTmpfsMagic || fs.f_type == kRamfsMagic)) {
        std::fprintf(stderr,
                     "vantreo-bench: warning: %s is in memory (tmpfs); fsync costs nothing there.\n"
                     "Set VANTREO_BENCH_DIR to a folder on a disk.\n",
                     dir.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // fsync times wander with whatever else the disk is doing. By default,
    // run each benchmark five times in random order and compare medians, so
    // that a slow spell hits both sides alike. Flags given on the command
    // line come later and win.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregatesOnly[] = "--benchmark_display_aggregates_only=true";
    args.insert(args.begin() + (argc > 0 ? 1 : 0), {repetitions, interleave, aggregatesOnly});
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return kExitCannotRun;

    const vantreo::bench::ScratchDir scratch("vantreo-bench", Die);
    g_dir = scratch.path();
    WarnIfMemoryBacked(g_dir);
    std::printf("Files go to %s\n", g_dir.c_str());
    std::fflush(stdout);

    CollectingReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                      : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double build = reporter.MedianOf("BuildMessagesAndBytes", "time_us");
    const double exportUs = reporter.MedianOf("ExportSmfToDisk", "time_us");
    const double baseline = reporter.MedianOf("PlainWriteFsyncRename", "time_us");
    const double pairedExport = reporter.MedianOf("ExportVsBaselinePaired", "export_us");
    const double pairedBaseline = reporter.MedianOf("ExportVsBaselinePaired", "baseline_us");
    const double pairedRatio = reporter.MedianOf("ExportVsBaselinePaired", "export_vs_baseline");

    std::printf("\nSummary (medians over the repetitions, real time):\n");
    if (build > 0) std::printf("  messages + SMF + PRT bytes in memory   %9.3f us\n", build);
    if (exportUs > 0 && baseline > 0) {
        std::printf("  SMF export to disk, run alone          %9.1f us\n", exportUs);
        std::printf("  baseline write+fsync+rename, alone     %9.1f us   ratio %.2f\n", baseline, exportUs / baseline);
    }
    if (pairedRatio > 0) {
        std::printf("  SMF export to disk, taken in turns     %9.1f us\n", pairedExport);
        std::printf("  baseline write+fsync+rename, in turns  %9.1f us   ratio %.2f\n", pairedBaseline, pairedRatio);
        std::printf("  export / baseline (in turns) = %.2f, limit %.1f: %s\n", pairedRatio, kExportLimit,
                    pairedRatio <= kExportLimit ? "within the limit" : "OVER THE LIMIT");
        if (pairedRatio > kExportLimit) return kExitOverLimit;
    }
    return kExitWithinLimit;
}
