#include "hosts/AudioRate.h"

#include <algorithm>
#include <cmath>

namespace hosts {

void RateMatcher::observe(std::uint32_t queuedFrames, std::size_t frames) {
    const double weight =
        static_cast<double>(frames) / (static_cast<double>(frames) + kLevelFrames);
    state_.level += weight * (static_cast<double>(queuedFrames) - state_.level);
}

double RateMatcher::ratio() const {
    const double error = (targetFrames_ - state_.level) / targetFrames_;
    return 1.0 +
           std::clamp(kMaxDeviation * error / kFullDeviationError, -kMaxDeviation, kMaxDeviation);
}

void RateMatcher::resample(const std::int16_t* in, std::size_t frames,
                           std::vector<std::int16_t>& out) {
    if (frames == 0) return;
    const double step = 1.0 / ratio();
    // The stream s: the three history frames, then the input. An output at position p
    // lies between s[1 + floor(p)] and s[2 + floor(p)]; the four-point (Catmull-Rom)
    // curve through s[floor(p)] .. s[floor(p) + 3] keeps the treble that a straight line
    // between two frames would soften.
    auto sample = [&](std::size_t index, int channel) -> float {
        if (index < 3) return state_.history[index][channel];
        return in[2 * (index - 3) + static_cast<std::size_t>(channel)];
    };
    const double end = static_cast<double>(frames);
    double p = state_.position;
    while (p < end) {
        const auto i = static_cast<std::size_t>(p);
        const float t = static_cast<float>(p - static_cast<double>(i));
        for (int c = 0; c < 2; ++c) {
            const float x0 = sample(i, c), x1 = sample(i + 1, c), x2 = sample(i + 2, c),
                        x3 = sample(i + 3, c);
            const float c1 = 0.5f * (x2 - x0);
            const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
            const float c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
            const float y = ((c3 * t + c2) * t + c1) * t + x1;
            out.push_back(static_cast<std::int16_t>(std::clamp(std::lround(y), -32768L, 32767L)));
        }
        p += step;
    }
    state_.position = p - end;
    for (std::size_t k = 0; k < 3; ++k) {
        for (int c = 0; c < 2; ++c) state_.history[k][c] = sample(frames + k, c);
    }
}

}  // namespace hosts
