#include "machine/audio/Mixer.h"

#include <algorithm>
#include <cstring>

namespace machine::audio {

namespace {

// Eight accumulators at a time, with GCC's and Clang's vector extension: the program's
// -O2 build would otherwise clamp every sample on its own, with two branches each.
using Sums = std::int32_t __attribute__((vector_size(32)));
using Samples = std::int16_t __attribute__((vector_size(16)));
constexpr std::size_t kLanes = sizeof(Sums) / sizeof(std::int32_t);

void clampTo16(const std::int32_t* from, std::int16_t* to, std::size_t count) {
    const Sums lowest = Sums{} - 32768;
    const Sums highest = Sums{} + 32767;
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Sums v;
        std::memcpy(&v, from + i, sizeof v);
        const Sums under = v < lowest;  // every bit set where true
        v = (v & ~under) | (lowest & under);
        const Sums over = v > highest;
        v = (v & ~over) | (highest & over);
        const Samples out = __builtin_convertvector(v, Samples);
        std::memcpy(to + i, &out, sizeof out);
    }
    for (; i < count; ++i) to[i] = static_cast<std::int16_t>(std::clamp(from[i], -32768, 32767));
}

}  // namespace

std::int32_t* Mixer::frames(std::uint64_t frame, std::size_t count) {
    const std::uint64_t end = frame + count;
    if (end > base_ + kMaxBacklogFrames) {
        // Nobody pulls: forget the oldest frames.
        const std::uint64_t newBase = end - kMaxBacklogFrames;
        const std::uint64_t drop =
            std::min<std::uint64_t>(newBase - base_, accumulated_.size() / 2);
        accumulated_.erase(accumulated_.begin(),
                           accumulated_.begin() + static_cast<std::ptrdiff_t>(2 * drop));
        base_ = newBase;
    }
    if (frame < base_) {
        // Frames already handed out or dropped: the output goes to a scratch area.
        scratch_.assign(2 * count, 0);
        return scratch_.data();
    }
    const std::size_t needed = static_cast<std::size_t>(2 * (end - base_));
    if (accumulated_.size() < needed) accumulated_.resize(needed, 0);
    return accumulated_.data() + 2 * (frame - base_);
}

std::size_t Mixer::pull(Clocks now, std::vector<std::int16_t>& out) {
    for (AudioSource* source : sources_) source->renderTo(now);
    const std::uint64_t end = frameAt(now);
    if (end <= base_) return 0;
    const std::size_t count = static_cast<std::size_t>(end - base_);
    const std::size_t first = out.size();
    if (accumulated_.empty()) {
        // No source added anything since the last pull: silence.
        out.resize(first + 2 * count, 0);
        base_ = end;
        return count;
    }
    if (accumulated_.size() < 2 * count) accumulated_.resize(2 * count, 0);
    out.resize(first + 2 * count);
    clampTo16(accumulated_.data(), out.data() + first, 2 * count);
    accumulated_.erase(accumulated_.begin(),
                       accumulated_.begin() + static_cast<std::ptrdiff_t>(2 * count));
    base_ = end;
    return count;
}

bool Mixer::passSilence(Clocks now) {
    for (AudioSource* source : sources_) source->renderTo(now);
    if (!accumulated_.empty()) return false;
    base_ = std::max(base_, frameAt(now));
    return true;
}

}  // namespace machine::audio
