// The mixer's own arithmetic: what its sources added comes out as 16-bit samples, clipped
// at both ends, for any number of frames a pull hands out, whether a source adds into
// the accumulators itself or hands over blocks of 16-bit samples, ahead of a pull or not.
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

// Hands over blocks of 16-bit samples, at most `block` frames each, as the FM chip's glue
// does: a fixed run of values, one after another.
class Blocks : public machine::audio::AudioSource {
  public:
    Blocks(Mixer& mixer, std::vector<std::int16_t> values, std::size_t block, int shift)
        : mixer_(mixer), values_(std::move(values)), block_(block), shift_(shift) {
        mixer_.addSource(this);
    }
    void renderTo(machine::Clocks now) override {
        const std::uint64_t end = machine::audio::frameAt(now);
        while (frame_ < end) {
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - frame_, block_));
            samples_.clear();
            for (std::size_t i = 0; i < 2 * count; ++i) {
                samples_.push_back(values_[next_++ % values_.size()]);
            }
            mixer_.add(frame_, samples_.data(), count, shift_);
            frame_ += count;
        }
    }
    // Leaves out frames up to `frame`, adding nothing to them (as the chip does before its
    // first note), its run of values going on as if it had.
    void skipTo(std::uint64_t frame) {
        next_ += static_cast<std::size_t>(2 * (frame - frame_));
        frame_ = frame;
    }

  private:
    Mixer& mixer_;
    std::vector<std::int16_t> values_;
    std::size_t block_;
    int shift_;
    std::vector<std::int16_t> samples_;
    std::uint64_t frame_ = 0;
    std::size_t next_ = 0;
};

const std::vector<std::int16_t> kBlockValues = {
    0, 1, -1, 32767, -32768, 255, -255, -256, 257, 7, -7, 12000, -12001, 16383, -16384, 100, -3};
const std::vector<std::int32_t> kRampValues = {5, -5, 30000, -30000, 0, 1, 70000};

// What sample i of the two sources' sum is, before the clip.
std::int32_t sumAt(std::size_t i, int shift, bool withRamp) {
    const std::int32_t block = kBlockValues[i % kBlockValues.size()] * (1 << shift);
    return block + (withRamp ? kRampValues[i % kRampValues.size()] : 0);
}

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

struct BlocksCase {
    const char* name;
    std::size_t block;
    int shift;
    bool blocksAhead;  // the blocks render ahead of each pull; else the ramp does
};

TEST(Mixer, BlocksOf16BitSamplesAreScaledAndAddedAsAnyOtherSourceIs) {
    const BlocksCase cases[] = {
        {"the chip's blocks, behind the ramp", 512, 1, false},
        {"the chip's blocks, ahead of the ramp", 512, 1, true},
        {"odd blocks unshifted, behind", 37, 0, false},
        {"odd blocks shifted by three, ahead", 5, 3, true},
        {"single frames shifted by three, behind", 1, 3, false},
    };
    for (const BlocksCase& c : cases) {
        SCOPED_TRACE(c.name);
        Mixer mixer;
        Blocks blocks(mixer, kBlockValues, c.block, c.shift);
        Ramp ramp(mixer, kRampValues);
        machine::audio::AudioSource& ahead =
            c.blocksAhead ? static_cast<machine::audio::AudioSource&>(blocks) : ramp;
        std::vector<std::int16_t> out;
        std::uint64_t frames = 0;
        for (std::uint64_t count = 1; count <= 21; ++count) {
            const std::uint64_t step = count == 21 ? 1000 : count;
            // One source renders some frames past the pull (as a register write makes the
            // chip render up to it), the other catches up in the pull.
            ahead.renderTo(clocksFor(frames + step + count % 7));
            frames += step;
            ASSERT_EQ(mixer.pull(clocksFor(frames), out), step);
        }
        ASSERT_EQ(out.size(), 2 * frames);
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i], std::clamp(sumAt(i, c.shift, true), -32768, 32767)) << "sample " << i;
        }
    }
}

TEST(Mixer, FramesABlockSourceLeftOutAreSilentAndThoseNobodyPullsKeepTheNewest) {
    Mixer mixer;
    Blocks blocks(mixer, kBlockValues, 512, 1);
    auto expected = [](std::size_t i) {
        return static_cast<std::int16_t>(std::clamp(sumAt(i, 1, false), -32768, 32767));
    };
    std::vector<std::int16_t> out;
    // Frames before a pull fill the mixer's room; then the source leaves 1000 frames out.
    ASSERT_EQ(mixer.pull(clocksFor(3000), out), 3000u);
    blocks.skipTo(4000);
    ASSERT_EQ(mixer.pull(clocksFor(6000), out), 3000u);
    ASSERT_EQ(out.size(), 2u * 6000);
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], i >= 2 * 3000 && i < 2 * 4000 ? 0 : expected(i)) << "sample " << i;
    }
    // Then 11 s nobody pulls: only the last 10 s stay.
    const std::uint64_t end = 6000 + 11 * machine::audio::kSampleRateHz;
    for (std::uint64_t f = 6000; f < end; f += 4321) blocks.renderTo(clocksFor(f));
    out.clear();
    ASSERT_EQ(mixer.pull(clocksFor(end), out), Mixer::kMaxBacklogFrames);
    const std::size_t firstSample = 2 * (end - Mixer::kMaxBacklogFrames);
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], expected(firstSample + i)) << "sample " << i;
    }
}

}  // namespace
