// The rate matcher's resampling, as the window host runs it on every look: one look's
// frames (100 ms, 4800 stereo frames of two tones) stretched at the matcher's lower bound
// (-0.1 %), where a null sink's clock keeps it. Reports nanoseconds per input frame:
// the median of nine repetitions, with their least and largest.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/PerFrame.h"
#include "hosts/core/AudioRate.h"

namespace {

void resampleOneLook(benchmark::State& state) {
    constexpr std::size_t kFrames = 4800;
    std::vector<std::int16_t> in(2 * kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        const double x = static_cast<double>(i);
        in[2 * i] =
            static_cast<std::int16_t>(12000 * std::sin(x * 0.0571) + 3000 * std::sin(x * 0.91));
        in[2 * i + 1] = static_cast<std::int16_t>(11000 * std::sin(x * 0.0311 + 1));
    }
    hosts::RateMatcher matcher(2400);
    // A queue far over the target for long enough: the stretch reaches its bound.
    for (int k = 0; k < 400; ++k) matcher.observe(100'000, kFrames);
    std::vector<std::int16_t> out;
    out.reserve(4 * kFrames);
    for (auto _ : state) {
        out.clear();
        matcher.resample(in.data(), kFrames, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_frame"] = bench::nsPerFrame(state, kFrames);
}

BENCHMARK(resampleOneLook)->Apply(bench::medianOfNine);

}  // namespace

BENCHMARK_MAIN();
