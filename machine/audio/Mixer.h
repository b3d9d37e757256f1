// The one mixer of the machine's sound: 48 kHz stereo, 16 bits a sample. Each source
// renders its own output into the mixer up to the present whenever it is touched; the
// host pulls the finished frames up to a virtual time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/Clock.h"

namespace machine::audio {

inline constexpr std::uint32_t kSampleRateHz = 48'000;

// The frame whose period holds virtual time t (frame n covers [n, n + 1) / 48 kHz).
constexpr std::uint64_t frameAt(Clocks t) {
    return t * kSampleRateHz / kPitHz;
}

class Mixer;

// A device that produces sound.
class AudioSource {
  public:
    virtual ~AudioSource() = default;
    // Adds the output for every frame before frameAt(now) that is not rendered yet.
    virtual void renderTo(Clocks now) = 0;
};

class Mixer {
  public:
    // Frames that nobody pulled are dropped beyond this backlog (a host that stopped
    // pulling must not make the machine's memory grow without end).
    static constexpr std::uint64_t kMaxBacklogFrames = 10 * kSampleRateHz;

    void addSource(AudioSource* source) { sources_.push_back(source); }

    // The first frame not handed out yet; sources never render before it.
    std::uint64_t firstFrame() const { return base_; }

    // Interleaved left/right accumulators for frames [frame, frame + count), to add
    // into. frame must not lie before firstFrame().
    std::int32_t* frames(std::uint64_t frame, std::size_t count);
    // Adds interleaved 16-bit samples for frames [frame, frame + count), each shifted left
    // by `shift` bits (times 2^shift), as frames() would take them: for a source that
    // renders a whole block of its own at once. Frames nobody added to yet are written,
    // not cleared first and added to.
    void add(std::uint64_t frame, const std::int16_t* samples, std::size_t count, int shift);

    // Brings every source up to `now` and appends the frames before frameAt(now) to
    // `out` as interleaved 16-bit samples, clipped. Returns the number of frames.
    std::size_t pull(Clocks now, std::vector<std::int16_t>& out);
    // Brings every source up to `now`. When none of them added anything to the frames
    // before frameAt(now), those frames are silence: they are handed out unwritten, as if
    // pulled and thrown away, and the answer is true. Otherwise nothing is handed out
    // and pull gives the frames.
    bool passSilence(Clocks now);

  private:
    // Forgets the oldest frames where frames up to `end` would leave more than the backlog.
    void dropBacklog(std::uint64_t end);
    // Makes the accumulators before `end` (past base_) valid, the new ones zero.
    void extendTo(std::uint64_t end);
    // Hands out the first `count` frames.
    void consume(std::size_t count);

    std::vector<AudioSource*> sources_;
    std::uint64_t base_ = 0;
    // Frames from base_ on, two values each: the first length_ values are the sums; the
    // rest is room kept from earlier looks, not cleared.
    std::vector<std::int32_t> accumulated_;
    std::size_t length_ = 0;
    std::vector<std::int32_t> scratch_;
};

}  // namespace machine::audio
