// Keeps the audio device's queue at its target although the device's clock and the
// machine's differ a little: the frames of each look are stretched or squeezed by at most
// 0.1 % (1.7 cents, below what an ear tells apart), following how full the queue has been
// of late, and the stretch itself moves only slowly, so that no change of pitch is heard.
// A sound card's crystal is off by a few hundredths of a per cent, which without this
// would creep into a gap or a skip every few minutes. Anything larger (the queue's level
// at the start, after a gap, a new target) is not the matcher's to mend: the audio device
// brings the level there with silence before the sound starts or comes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hosts {

class RateMatcher {
  public:
    static constexpr double kMaxDeviation = 0.001;
    // Where no sound card's clock plays the frames (SDL's dummy driver, which sleeps a
    // period of whole milliseconds at a time), its pace can be off by per cents: nobody
    // hears it, and the queue is kept all the same.
    static constexpr double kMaxTimerDeviation = 0.05;
    // The stretch moves by at most this much a second of sound: from none to the whole
    // in two seconds, a glide no listener hears.
    static constexpr double kMaxDeviationPerSecond = 0.0005;
    // The queue's level is followed over about a second: the look-to-look swing of the
    // device's periods and of a sound server's timing reports averages out, a drift does
    // not.
    static constexpr double kLevelFrames = 48'000;
    // The whole deviation when the level is this far off the target, as a share of the
    // target. The queue then comes back to the target over some twenty seconds, far more
    // slowly than the level is followed, so the two never swing against each other.
    static constexpr double kFullDeviationError = 0.25;

    explicit RateMatcher(std::uint32_t targetFrames, double maxDeviation = kMaxDeviation)
        : targetFrames_(targetFrames), maxDeviation_(maxDeviation) {
        state_.level = targetFrames;
    }

    // The level the queue is kept at from now on. The stretch follows it within its
    // bounds; a jump of the level is the caller's to make with silence.
    void setTarget(std::uint32_t targetFrames) { targetFrames_ = targetFrames; }
    std::uint32_t target() const { return targetFrames_; }

    // The queue held `queuedFrames` at the look that brings `frames` new frames.
    void observe(std::uint32_t queuedFrames, std::size_t frames);
    // The level is kept where it is seen to stand (a server's reports settled there):
    // the target becomes that level, and nothing is made up for it.
    void rebase(std::uint32_t levelFrames) {
        targetFrames_ = levelFrames;
        state_.level = levelFrames;
    }
    // The queue moves by `frames` and the target with it (the machine runs that much
    // further ahead of the device, or behind): the stretch stays as it was.
    void shift(std::int64_t frames) {
        targetFrames_ = static_cast<std::uint32_t>(std::int64_t{targetFrames_} + frames);
        state_.level += static_cast<double>(frames);
    }
    // Starts following the level afresh, from the target; the stretch stays as it was.
    void forgetLevel() { state_.level = targetFrames_; }
    // Output frames per input frame for the next frames: above 1 when the queue runs low.
    double ratio() const { return state_.ratio; }
    // Appends `frames` interleaved stereo frames, resampled at ratio(), to `out`; the
    // stream is continuous from one call to the next.
    void resample(const std::int16_t* in, std::size_t frames, std::vector<std::int16_t>& out);

  private:
    std::uint32_t targetFrames_;
    double maxDeviation_;
    struct State {
        double level = 0;          // frames, smoothed
        double ratio = 1.0;        // the stretch now
        double position = 0;       // of the next output, in input frames after history[1]
        float history[3][2] = {};  // the last three input frames
    };
    State state_;
    std::vector<float> work_;  // the history and the input of one call
};

}  // namespace hosts
