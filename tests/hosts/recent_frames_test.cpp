// The audio device's newest frames: after every append and every trim they are exactly
// the newest samples written, as many as were asked to be kept, however often the let-go
// ones in front are moved out, and those let go never pile up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hosts/core/RecentFrames.h"

namespace {

struct Step {
    std::size_t appended;
    std::size_t kept;
};

TEST(RecentFrames, HoldExactlyTheNewestSamplesThroughEveryTrimAndMove) {
    struct Case {
        const char* name;
        std::vector<Step> steps;  // repeated
        int repeats;
    };
    const Case cases[] = {
        // Looks of 7200 frames with 300 ms and more kept, as while the queue runs long.
        {"long looks, a steady keep", {{14'400, 40'000}}, 40},
        // A keep that grows and shrinks: what was let go never comes back.
        {"a keep that changes", {{1'000, 5'000}, {3'000, 9'000}, {500, 600}, {7'000, 2'000}}, 30},
        {"more kept than ever written", {{10, 1'000'000}}, 50},
        {"nothing kept", {{2'000, 0}, {4, 2}}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hosts::RecentFrames recent;
        std::vector<std::int16_t> written;  // everything, in order
        std::size_t kept = 0;
        std::int16_t next = 0;
        for (int r = 0; r < c.repeats; ++r) {
            for (const Step& step : c.steps) {
                std::vector<std::int16_t> samples;
                for (std::size_t i = 0; i < step.appended; ++i) samples.push_back(next++);
                recent.append(samples.data(), samples.size());
                written.insert(written.end(), samples.begin(), samples.end());
                recent.keepLast(step.kept);
                // What was let go earlier stays let go.
                kept = std::min(kept + step.appended, step.kept);
                ASSERT_EQ(recent.size(), kept);
                ASSERT_EQ(recent.end() - recent.begin(), static_cast<std::ptrdiff_t>(kept));
                ASSERT_LE(recent.held(), 3 * kept) << "repeat " << r;
                const std::vector<std::int16_t> newest(
                    written.end() - static_cast<std::ptrdiff_t>(kept), written.end());
                ASSERT_EQ(std::vector<std::int16_t>(recent.begin(), recent.end()), newest)
                    << "repeat " << r;
            }
        }
        recent.clear();
        EXPECT_EQ(recent.size(), 0u);
    }
}

}  // namespace
