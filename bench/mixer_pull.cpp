// The mixer's share of every look, as the window host runs it: one look's frames (100 ms,
// 4800 stereo frames) added by one source (a tone near full scale, so that some of it
// clips) and pulled as 16-bit samples; and the same look from a source that hands over
// blocks of 16-bit samples as the FM chip's glue does (512 frames at a time, at the chip's
// gain), without the chip. The mixer is compiled as the program's own build compiles it
// (-O2). Reports nanoseconds per frame: the median of nine repetitions, with their least
// and largest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/PerFrame.h"
#include "machine/audio/Mixer.h"
#include "machine/audio/Opl2.h"

namespace {

constexpr std::size_t kFrames = 4800;

class Tone : public machine::audio::AudioSource {
  public:
    explicit Tone(machine::audio::Mixer& mixer) : mixer_(mixer), wave_(2 * kFrames + 64) {
        for (std::size_t i = 0; i < kFrames + 32; ++i) {
            const double x = static_cast<double>(i);
            wave_[2 * i] = static_cast<std::int32_t>(36000 * std::sin(x * 0.0571));
            wave_[2 * i + 1] = static_cast<std::int32_t>(20000 * std::sin(x * 0.0311 + 1));
        }
        mixer_.addSource(this);
    }
    void renderTo(machine::Clocks now) override {
        const std::uint64_t end = machine::audio::frameAt(now);
        if (end <= frame_) return;
        const auto count = std::min<std::size_t>(end - frame_, kFrames + 32);
        std::int32_t* out = mixer_.frames(frame_, count);
        for (std::size_t i = 0; i < 2 * count; ++i) out[i] += wave_[i];
        frame_ = end;
    }

  private:
    machine::audio::Mixer& mixer_;
    std::vector<std::int32_t> wave_;
    std::uint64_t frame_ = 0;
};

// The FM chip's glue without the chip: each block of its 16-bit output handed to the mixer.
class ChipBlocks : public machine::audio::AudioSource {
  public:
    static constexpr std::size_t kBlockFrames = 512;
    explicit ChipBlocks(machine::audio::Mixer& mixer) : mixer_(mixer), block_(2 * kBlockFrames) {
        for (std::size_t i = 0; i < block_.size(); ++i) {
            block_[i] = static_cast<std::int16_t>(9000 * std::sin(static_cast<double>(i) * 0.0571));
        }
        mixer_.addSource(this);
    }
    void renderTo(machine::Clocks now) override {
        const std::uint64_t end = machine::audio::frameAt(now);
        while (frame_ < end) {
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - frame_, kBlockFrames));
            mixer_.add(frame_, block_.data(), count, machine::audio::Opl2::kGainShift);
            frame_ += count;
        }
    }

  private:
    machine::audio::Mixer& mixer_;
    std::vector<std::int16_t> block_;
    std::uint64_t frame_ = 0;
};

template <class Source>
void pullOneLook(benchmark::State& state) {
    machine::audio::Mixer mixer;
    Source source(mixer);
    std::vector<std::int16_t> out;
    out.reserve(2 * kFrames + 64);
    std::uint64_t frame = 0;
    for (auto _ : state) {
        out.clear();
        frame += kFrames;
        mixer.pull(frame * machine::kPitHz / machine::audio::kSampleRateHz + 1, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_frame"] = bench::nsPerFrame(state, kFrames);
}

BENCHMARK(pullOneLook<Tone>)->Name("pullOneLook")->Apply(bench::medianOfNine);
BENCHMARK(pullOneLook<ChipBlocks>)->Name("pullOneLookOfChipBlocks")->Apply(bench::medianOfNine);

}  // namespace

BENCHMARK_MAIN();
