// The newest interleaved 16-bit samples written to an audio output, as many as asked to
// be kept, contiguous and ending at end(). Those let go stay in front of the kept ones
// until they are twice as many, and only then are the kept moved to the front:
// moving them at every look cost the window's audio path about as much as the mixer's
// clip while the queue ran long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hosts {

class RecentFrames {
  public:
    // Samples kept (two a frame).
    std::size_t size() const { return samples_.size() - start_; }
    const std::int16_t* begin() const { return samples_.data() + start_; }
    const std::int16_t* end() const { return samples_.data() + samples_.size(); }
    // Samples held, the let-go ones in front with the kept: after keepLast(), at most
    // three times those kept.
    std::size_t held() const { return samples_.size(); }

    void clear() {
        samples_.clear();
        start_ = 0;
    }
    void append(const std::int16_t* samples, std::size_t count) {
        samples_.insert(samples_.end(), samples, samples + count);
    }
    // Lets go of all but the newest `count` samples.
    void keepLast(std::size_t count) {
        if (size() > count) start_ = samples_.size() - count;
        if (start_ > 2 * size()) {
            samples_.erase(samples_.begin(),
                           samples_.begin() + static_cast<std::ptrdiff_t>(start_));
            start_ = 0;
        }
    }

  private:
    std::vector<std::int16_t> samples_;
    std::size_t start_ = 0;  // the samples before it are let go
};

}  // namespace hosts
