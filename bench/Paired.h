// Paired timing for the benchmarks that compare two jobs on the same data:
// each iteration runs both, in alternating order, so that a busy moment of
// the machine or a cache warmed by the one before falls on both alike, and
// the comparison is of the two medians.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace vantreo::bench {

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct PairedMs {
    double a = 0;  // median milliseconds of the first job
    double b = 0;  // and of the second
    double Ratio() const { return b > 0 ? a / b : 0; }
};

// Runs `a` and `b` once per iteration of `state`, first a then b, then b
// then a, and so on.
template <typename A, typename B>
PairedMs RunPaired(benchmark::State& state, A&& a, B&& b) {
    using Clock = std::chrono::steady_clock;
    auto timed = [](auto&& f) {
        const auto t0 = Clock::now();
        f();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    std::vector<double> aMs, bMs;
    bool aFirst = true;
    for (auto _ : state) {
        if (aFirst) {
            aMs.push_back(timed(a));
            bMs.push_back(timed(b));
        } else {
            bMs.push_back(timed(b));
            aMs.push_back(timed(a));
        }
        aFirst = !aFirst;
    }
    return {Median(aMs), Median(bMs)};
}

}  // namespace vantreo::bench
