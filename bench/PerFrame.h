// What the per-frame micro-benchmarks share: nanoseconds per frame as their counter, and
// nine repetitions reported as their median with the least and the largest.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

// The time per frame of a loop that handled `frames` frames at each iteration.
inline benchmark::Counter nsPerFrame(const benchmark::State& state, std::size_t frames) {
    return benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

inline double least(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}
inline double largest(const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
}

// BENCHMARK(f)->Apply(bench::medianOfNine)
inline void medianOfNine(benchmark::internal::Benchmark* b) {
    b->Repetitions(9)
        ->ComputeStatistics("min", least)
        ->ComputeStatistics("max", largest)
        ->ReportAggregatesOnly(true);
}

}  // namespace bench
