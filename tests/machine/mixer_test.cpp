// The mixer's own arithmetic: what its sources added comes out as 16-bit samples, clipped
// at both ends, for any number of frames a pull hands out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "machine/audio/Mixer.h"

namespace {

using machine::audio::Mixer;

// Adds a fixed run of values, one after another, to every frame it renders.
class Ramp : public machine::audio::AudioSource {
  public:
    Ramp(Mixer& mixer, std::vector<std::int32_t> values)
        : mixer_(mixer), values_(std::move(values)) {
        mixer_.addSource(this);
    }
    void renderTo(machine::Clocks now) override {
        const std::uint64_t end = machine::audio::frameAt(now);
        if (end <= frame_) return;
        const auto count = static_cast<std::size_t>(end - frame_);
        std::int32_t* out = mixer_.frames(frame_, count);
        for (std::size_t i = 0; i < 2 * count; ++i) out[i] += values_[next_++ % values_.size()];
        frame_ = end;
    }

  private:
    Mixer& mixer_;
    std::vector<std::int32_t> values_;
    std::uint64_t frame_ = 0;
    std::size_t next_ = 0;
};

// The clock at which exactly `frames` frames are due.
machine::Clocks clocksFor(std::uint64_t frames) {
    machine::Clocks t = frames * machine::kPitHz / machine::audio::kSampleRateHz;
    while (machine::audio::frameAt(t) < frames) ++t;
    return t;
}

TEST(Mixer, ClipsWhatItsSourcesAddedAtBothEndsInPullsOfEveryLength) {
    const std::vector<std::int32_t> values = {0,      1,      -1,     32767,   32768, -32768,
                                              -32769, 100000, -99999, 12345,   -7,    40000,
                                              -40000, 32766,  -32767, 2 << 20, 5};
    Mixer mixer;
    Ramp a(mixer, values);
    Ramp b(mixer, {3, -3, 30000, -30000, 0});  // a second source: the sums are clipped
    std::vector<std::int32_t> sums;
    for (std::size_t i = 0; i < 4096; ++i) sums.push_back(values[i % values.size()]);
    const std::vector<std::int32_t> other = {3, -3, 30000, -30000, 0};
    for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += other[i % other.size()];

    std::vector<std::int16_t> out;
    std::uint64_t frames = 0;
    // Pulls of 1 to 20 frames and a long one: every length of the last, partial group.
    for (std::uint64_t count = 1; count <= 21; ++count) {
        const std::uint64_t step = count == 21 ? 1000 : count;
        frames += step;
        EXPECT_EQ(mixer.pull(clocksFor(frames), out), step);
    }
    ASSERT_EQ(out.size(), 2 * frames);
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], std::clamp(sums[i], -32768, 32767)) << "sample " << i;
    }
}

}  // namespace
