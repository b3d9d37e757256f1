#include "machine/audio/Mixer.h"

#include <algorithm>

namespace machine::audio {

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
    std::int16_t* to = out.data() + first;
    for (std::size_t i = 0; i < 2 * count; ++i) {
        to[i] = static_cast<std::int16_t>(std::clamp(accumulated_[i], -32768, 32767));
    }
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
