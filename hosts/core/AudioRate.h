// Keeps the audio device's queue at its target although the device's clock and the
// machine's differ a little: the frames of each look are stretched or squeezed by at most
// 2 %, following how full the queue has been of late. A sound card's crystal is off by a
// few hundredths of a per cent, which without this would creep into a gap or a skip every
// few minutes; a server that times its periods in whole milliseconds (SDL's dummy driver)
// can be off by more than one per cent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hosts {

class RateMatcher {
  public:
    static constexpr double kMaxDeviation = 0.02;
    // The queue's level is followed over about a quarter of a second: the look-to-look
    // swing of the device's periods averages out, a drift does not.
    static constexpr double kLevelFrames = 12'000;
    // The whole deviation when the level is this far off the target, as a share of the
    // target. The queue then comes back to the target in about a second, four times as
    // slowly as the level is followed, so the two never swing against each other.
    static constexpr double kFullDeviationError = 0.4;

    explicit RateMatcher(std::uint32_t targetFrames) : targetFrames_(targetFrames) {
        state_.level = targetFrames;
    }

    // The queue held `queuedFrames` at the look that brings `frames` new frames.
    void observe(std::uint32_t queuedFrames, std::size_t frames);
    // Starts following the level afresh, from the target.
    void forgetLevel() { state_.level = targetFrames_; }
    // Output frames per input frame for the next frames: above 1 when the queue runs low.
    double ratio() const;
    // Appends `frames` interleaved stereo frames, resampled at ratio(), to `out`; the
    // stream is continuous from one call to the next.
    void resample(const std::int16_t* in, std::size_t frames, std::vector<std::int16_t>& out);

  private:
    std::uint32_t targetFrames_;
    struct State {
        bool seeded = false;
        double level = 0;          // frames, smoothed
        double position = 0;       // of the next output, in input frames after history[1]
        float history[3][2] = {};  // the last three input frames
    };
    State state_;
    std::vector<float> work_;  // the history and the input of one call
};

}  // namespace hosts
