/*
 * Each channel runs through its own pair of filters, and the squares of both are summed into 100
 * ms steps. Four neighbouring steps make one overlapping 400 ms block, and the blocks are averaged
 * twice, the second time against a gate derived from the first mean. All state is local to the
 * call.
 */
#include "hosts/core/Loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace hosts {

namespace {

// A biquad in direct form I.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double operator()(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The K-weighting's two stages at 48 kHz, as the recommendation gives them.
Biquad shelf() {
    return {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
            0.73248077421585};
}
Biquad highPass() {
    return {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
}

double loudnessOf(double meanSquare) {
    return -0.691 + 10 * std::log10(meanSquare);
}

}  // namespace

double integratedLoudness(const std::int16_t* interleaved, std::size_t frames) {
    constexpr std::size_t kStep = 4800;  // 100 ms
    constexpr std::size_t kBlock = 4 * kStep;
    // The weighted square of each 100 ms, both channels summed.
    std::vector<double> steps;
    Biquad filters[2][2] = {{shelf(), highPass()}, {shelf(), highPass()}};
    double sum = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        for (std::size_t c = 0; c < 2; ++c) {
            const double x = interleaved[2 * i + c] / 32768.0;
            const double y = filters[c][1](filters[c][0](x));
            sum += y * y;
        }
        // Frames after the last full step are dropped, so fewer than 19200 frames give no block
        // and the result is minus infinity.
        if ((i + 1) % kStep == 0) {
            steps.push_back(sum);
            sum = 0;
        }
    }
    std::vector<double> blocks;
    for (std::size_t i = 3; i < steps.size(); ++i) {
        // Divided by frames, not samples, so the two channels' powers add.
        blocks.push_back((steps[i - 3] + steps[i - 2] + steps[i - 1] + steps[i]) / kBlock);
    }
    const auto gatedMean = [&](double gate) {
        double total = 0;
        std::size_t count = 0;
        for (const double block : blocks) {
            if (block > 0 && loudnessOf(block) > gate) {
                total += block;
                ++count;
            }
        }
        return count > 0 ? total / static_cast<double>(count) : 0.0;
    };
    const double absolute = gatedMean(-70);
    if (absolute <= 0) return -std::numeric_limits<double>::infinity();
    // A first mean of -20 puts the gate at -30; one of -65 would put it at -75, so -70 holds
    // instead. The loudest block passes either way.
    const double relative = gatedMean(std::max(-70.0, loudnessOf(absolute) - 10));
    return loudnessOf(relative);
}

}  // namespace hosts
