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

// Sixteen-bit samples times 2^shift, eight at a time (a shift: the -O2 build divides a
// vector lane by lane): added into the accumulators (kInto) or written over them.
template <bool kInto>
void scaleFrom16(const std::int16_t* from, std::int32_t* to, std::size_t count, int shift) {
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Samples samples;
        std::memcpy(&samples, from + i, sizeof samples);
        Sums v = __builtin_convertvector(samples, Sums) << shift;
        if constexpr (kInto) {
            Sums sums;
            std::memcpy(&sums, to + i, sizeof sums);
            v += sums;
        }
        std::memcpy(to + i, &v, sizeof v);
    }
    for (; i < count; ++i) {
        const std::int32_t v = from[i] * (1 << shift);
        to[i] = kInto ? to[i] + v : v;
    }
}

}  // namespace

void Mixer::dropBacklog(std::uint64_t end) {
    if (end <= base_ + kMaxBacklogFrames) return;
    // Nobody pulls: forget the oldest frames.
    const std::uint64_t newBase = end - kMaxBacklogFrames;
    consume(static_cast<std::size_t>(std::min<std::uint64_t>(newBase - base_, length_ / 2)));
    base_ = newBase;
}

void Mixer::extendTo(std::uint64_t end) {
    const std::size_t needed = static_cast<std::size_t>(2 * (end - base_));
    if (needed <= length_) return;
    if (accumulated_.size() < needed) accumulated_.resize(needed);
    std::fill(accumulated_.begin() + static_cast<std::ptrdiff_t>(length_),
              accumulated_.begin() + static_cast<std::ptrdiff_t>(needed), 0);
    length_ = needed;
}

void Mixer::consume(std::size_t count) {
    const std::size_t values = 2 * count;
    if (values == 0) return;
    std::copy(accumulated_.begin() + static_cast<std::ptrdiff_t>(values),
              accumulated_.begin() + static_cast<std::ptrdiff_t>(length_), accumulated_.begin());
    length_ -= values;
}

std::int32_t* Mixer::frames(std::uint64_t frame, std::size_t count) {
    const std::uint64_t end = frame + count;
    dropBacklog(end);
    if (frame < base_) {
        // Frames already handed out or dropped: the output goes to a scratch area.
        scratch_.assign(2 * count, 0);
        return scratch_.data();
    }
    extendTo(end);
    return accumulated_.data() + 2 * (frame - base_);
}

void Mixer::add(std::uint64_t frame, const std::int16_t* samples, std::size_t count, int shift) {
    dropBacklog(frame + count);
    if (frame < base_) return;  // handed out or dropped already, as frames() would take it
    const auto at = static_cast<std::size_t>(2 * (frame - base_));
    extendTo(frame);  // the frames before it, when nobody added to them
    const std::size_t values = 2 * count;
    const std::size_t shared = std::min(values, length_ - at);
    scaleFrom16<true>(samples, accumulated_.data() + at, shared, shift);
    if (shared == values) return;
    if (accumulated_.size() < at + values) accumulated_.resize(at + values);
    scaleFrom16<false>(samples + shared, accumulated_.data() + at + shared, values - shared, shift);
    length_ = at + values;
}

std::size_t Mixer::pull(Clocks now, std::vector<std::int16_t>& out) {
    for (AudioSource* source : sources_) source->renderTo(now);
    const std::uint64_t end = frameAt(now);
    if (end <= base_) return 0;
    const std::size_t count = static_cast<std::size_t>(end - base_);
    const std::size_t first = out.size();
    if (length_ == 0) {
        // No source added anything since the last pull: silence.
        out.resize(first + 2 * count, 0);
        base_ = end;
        return count;
    }
    extendTo(end);
    out.resize(first + 2 * count);
    clampTo16(accumulated_.data(), out.data() + first, 2 * count);
    consume(count);
    base_ = end;
    return count;
}

bool Mixer::passSilence(Clocks now) {
    for (AudioSource* source : sources_) source->renderTo(now);
    if (length_ != 0) return false;
    base_ = std::max(base_, frameAt(now));
    return true;
}

}  // namespace machine::audio
