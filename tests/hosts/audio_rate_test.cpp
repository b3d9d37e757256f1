// The rate matcher between the machine's sound and the audio device's queue.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "hosts/core/AudioRate.h"

namespace {

constexpr std::uint32_t kTarget = 2400;

// A stereo sine (left and right in opposite phase) of `frames` frames from `start`.
std::vector<std::int16_t> sine(std::size_t start, std::size_t frames, double period) {
    std::vector<std::int16_t> out;
    for (std::size_t i = start; i < start + frames; ++i) {
        const double v = 12000 * std::sin(2 * std::numbers::pi * static_cast<double>(i) / period);
        out.push_back(static_cast<std::int16_t>(std::lround(v)));
        out.push_back(static_cast<std::int16_t>(std::lround(-v)));
    }
    return out;
}

TEST(RateMatcher, OnTargetTheSoundPassesUnchangedAcrossLooks) {
    hosts::RateMatcher rate(kTarget);
    std::vector<std::int16_t> in, out;
    std::size_t done = 0;
    for (const std::size_t frames : {960u, 96u, 1u, 2u, 960u, 500u}) {
        rate.observe(kTarget, frames);
        EXPECT_DOUBLE_EQ(rate.ratio(), 1.0);
        const auto block = sine(done, frames, 37.3);
        in.insert(in.end(), block.begin(), block.end());
        rate.resample(block.data(), frames, out);
        done += frames;
    }
    // Two frames late, and otherwise the very samples.
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 4; i < out.size(); ++i) ASSERT_EQ(out[i], in[i - 4]) << i;
}

TEST(RateMatcher, ALowQueueStretchesAHighOneSqueezesWithinBoundsAndGlides) {
    struct Case {
        std::uint32_t queued;
        double settled;  // output frames per input frame, once settled
    };
    const Case cases[] = {
        {0, 1.0 + hosts::RateMatcher::kMaxDeviation},
        {kTarget * 3, 1.0 - hosts::RateMatcher::kMaxDeviation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queued);
        hosts::RateMatcher rate(kTarget);
        std::vector<std::int16_t> out;
        std::size_t done = 0;
        double last = rate.ratio();
        // Ten seconds of looks every 20 ms, the last five counted.
        std::size_t counted_in = 0, counted_out = 0;
        for (int look = 0; look < 500; ++look) {
            rate.observe(c.queued, 960);
            // At most the glide's step for the 20 ms a look brings.
            ASSERT_LE(std::abs(rate.ratio() - last),
                      hosts::RateMatcher::kMaxDeviationPerSecond * 0.02 + 1e-12)
                << look;
            last = rate.ratio();
            const std::size_t before = out.size();
            const auto block = sine(done, 960, 100.0);
            rate.resample(block.data(), 960, out);
            done += 960;
            if (look >= 250) {
                counted_in += 960;
                counted_out += (out.size() - before) / 2;
            }
        }
        const double ratio = static_cast<double>(counted_out) / static_cast<double>(counted_in);
        EXPECT_NEAR(ratio, c.settled, 2e-5);
        // A slow sine stays a slow sine: no step between two frames is much larger than
        // the sine's own steepest (12000 * 2 pi / 100 = 754), at any block boundary.
        for (std::size_t i = 2; i < out.size(); ++i) {
            ASSERT_LE(std::abs(out[i] - out[i - 2]), 800) << i;
        }
    }
}

}  // namespace
