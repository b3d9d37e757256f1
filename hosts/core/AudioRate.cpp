#include "hosts/core/AudioRate.h"

#include <algorithm>
#include <cmath>

namespace hosts {

namespace {
// A frame's two channels in one register (GCC's and Clang's vector extension): the curve
// is worked out for both at once, which takes a third less time than one after the other.
using Pair = float __attribute__((vector_size(8)));
}  // namespace

void RateMatcher::observe(std::uint32_t queuedFrames, std::size_t frames) {
    const double input = static_cast<double>(frames);
    // A timer's pace is followed four times as fast (as the level has less time to go).
    const double followed = maxDeviation_ > kMaxDeviation ? kLevelFrames / 4 : kLevelFrames;
    const double weight = input / (input + followed);
    state_.level += weight * (static_cast<double>(queuedFrames) - state_.level);
    const double target = static_cast<double>(targetFrames_);
    const double error = (target - state_.level) / target;
    const double wanted = 1.0 + std::clamp(maxDeviation_ * error / kFullDeviationError,
                                           -maxDeviation_, maxDeviation_);
    // The stretch glides towards what the level asks for, at most this far for the
    // time these frames last (as much faster as the bound is wider).
    const double step = kMaxDeviationPerSecond * (maxDeviation_ / kMaxDeviation) * input / 48'000.0;
    state_.ratio += std::clamp(wanted - state_.ratio, -step, step);
}

void RateMatcher::resample(const std::int16_t* in, std::size_t frames,
                           std::vector<std::int16_t>& out) {
    if (frames == 0) return;
    const double step = 1.0 / ratio();
    // The stream s: the three history frames, then the input. An output at position p
    // lies between s[1 + floor(p)] and s[2 + floor(p)]; the four-point (Catmull-Rom)
    // curve through s[floor(p)] .. s[floor(p) + 3] keeps the treble that a straight line
    // between two frames would soften.
    work_.resize(2 * (frames + 3));
    std::copy(&state_.history[0][0], &state_.history[0][0] + 6, work_.begin());
    std::copy(in, in + 2 * frames, work_.begin() + 6);
    const float* s = work_.data();
    const double end = static_cast<double>(frames);
    // Written through a pointer into room made first: a push_back per sample cost as
    // much as the curve.
    const std::size_t first = out.size();
    out.resize(first + 2 * static_cast<std::size_t>(end / step + 2));
    std::int16_t* o = out.data() + first;
    const std::int16_t* const last = out.data() + out.size();
    double p = state_.position;
    while (p < end && o != last) {
        // Through a signed integer: one instruction, where an unsigned one takes several.
        const auto i = static_cast<std::size_t>(static_cast<std::int64_t>(p));
        const float t = static_cast<float>(p - static_cast<double>(i));
        const float* f = s + 2 * i;
        // The same operations in the same order as one channel at a time: the same frames.
        const Pair x0 = {f[0], f[1]}, x1 = {f[2], f[3]}, x2 = {f[4], f[5]}, x3 = {f[6], f[7]};
        const Pair c1 = 0.5f * (x2 - x0);
        const Pair c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
        const Pair c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
        Pair y = ((c3 * t + c2) * t + c1) * t + x1;
        for (int c = 0; c < 2; ++c) {
            // Rounded half away from zero, without a branch on the sign.
            const float v = std::clamp(y[c], -32768.0f, 32767.0f);
            *o++ = static_cast<std::int16_t>(v + std::copysign(0.5f, v));
        }
        p += step;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    state_.position = p - end;
    std::copy(work_.end() - 6, work_.end(), &state_.history[0][0]);
}

}  // namespace hosts
