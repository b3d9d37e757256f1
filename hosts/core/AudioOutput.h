// Where the audio device's frames go: a queue in front of the sound card or the sound
// server, which plays them at its own clock. The audio device keeps the queue at its
// target; an output only holds frames and says how many are not yet played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "hosts/core/Result.h"

namespace hosts {

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // Frames written that have not been played yet. An output may only be looked at
    // when the host comes by: this is where it catches up with its sound server.
    virtual std::uint32_t queuedFrames() = 0;
    // 48 kHz, 16-bit stereo, in the machine's byte order; played after what is queued.
    virtual void write(const std::int16_t* interleaved, std::size_t frames) = 0;
    // Every frame not yet played goes.
    virtual void clear() = 0;
    // Starts playing (the first write comes before).
    virtual void play() = 0;
    // True once the output takes frames after play(): a sound server may take a while to
    // begin a new stream (a sink finishing a long buffer of its own first), and what it
    // says of its queue before means nothing.
    virtual bool started() { return true; }
    // The most the output takes out of the queue at once.
    virtual std::uint32_t periodFrames() const = 0;
    // True when a sound card's crystal plays the frames (else a timer of the system's,
    // which may be off by per cents, and nobody hears them).
    virtual bool soundCardClock() const { return true; }
    // True when queuedFrames() falls as the frames are heard, not a period at a time.
    virtual bool smoothLevel() const { return false; }
    // The queue the device keeps from now on, for an output whose server sizes its own
    // buffer and wakes by it.
    virtual void setLatencyFrames(std::uint32_t /*frames*/) {}
    // Empty while the output plays; else why it stopped (its server went away).
    virtual std::string failure() = 0;
    // Gaps the output itself reported since the last call (it ran out of frames).
    virtual std::uint64_t takeUnderflows() { return 0; }
};

// SDL's audio device, its own thread taking `periodFrames` at a time from SDL's queue;
// SDL's word when it has no audio device.
Result<std::unique_ptr<AudioOutput>> openSdlOutput(std::uint32_t periodFrames);

// Why no PulseAudio stream could be had.
enum class PulseRefusal {
    noServer,  // none listens where it would (a system without one): SDL finds another
    noAnswer,  // one listens but did not answer in time: any other way to it would wait too
    failed,    // it answered and refused, or went away while the stream was made
};
struct PulseError {
    std::string message;
    PulseRefusal refusal = PulseRefusal::failed;
};

// A PulseAudio stream written from the host's own thread, with no audio thread: the
// whole queue is handed to the server, which plays it from its own buffer; why and how
// no server gave one. Waits at most kPulseAnswerMs.
constexpr std::int64_t kPulseAnswerMs = 2000;
Result<std::unique_ptr<AudioOutput>, PulseError> openPulseOutput(const char* program,
                                                                 std::uint32_t latencyMs);

}  // namespace hosts
