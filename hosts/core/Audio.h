// Real audio out: the window host's audio device (the queue in front of an AudioOutput),
// and the pump that moves the machine's mixed sound to it and to the audio capture at the
// host's sync points. Which output plays the queue is the window library's choice
// (hosts/window/AudioOutputs.h): nothing here sees SDL or a sound server.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hosts/core/AudioOutput.h"
#include "hosts/core/AudioRate.h"
#include "hosts/core/RecentFrames.h"
#include "hosts/core/Result.h"
#include "hosts/core/SoundCaptures.h"
#include "machine/Clock.h"
#include "machine/MachineFwd.h"
#include "machine/audio/Mixer.h"

namespace hosts {

// Opens the output the queue goes to, taking `periodFrames` at a time where it takes
// periods; the error is what the run goes on without sound for.
using AudioOutputOpener =
    std::function<Result<std::unique_ptr<AudioOutput>>(std::uint32_t periodFrames)>;

// The sound going out: 48 kHz, 16-bit stereo, by default about 50 ms queued ahead of what
// is heard (--audio-latency sets it). On a PulseAudio server the host writes to the
// server itself and the queue is the server's buffer; elsewhere (SDL_AUDIODRIVER names
// another driver, or no server answers) it is SDL's queue in front of SDL's audio device,
// which takes a period at a time. The window host adds what the machine made since its
// last look when the queue has fallen to its target, so the queue swings by a period or
// so above it; a rate matcher keeps it there when the device's clock drifts from the
// machine's.
class AudioDevice {
  public:
    static constexpr std::uint32_t kDefaultLatencyMs = 50;
    static constexpr std::uint32_t kFrameBytes = 4;
    static constexpr std::uint32_t kFramesPerMs = machine::audio::kSampleRateHz / 1000;

    // The host's clock in milliseconds, for the looks' spacing and the start's wait.
    using ClockMs = std::function<std::uint64_t()>;
    // At most this long the music waits for an output that has not begun to take frames.
    static constexpr std::uint64_t kStartWaitMs = 2500;
    // The rate matcher starts to follow the level this long after the output began:
    // until then a sound server's reports of what it played are rough.
    static constexpr std::uint64_t kSettleMs = 500;
    // The music waits this long more once a sound server's stream has begun, for its
    // reports of what it played to settle: the level the music starts at comes from them.
    static constexpr std::uint64_t kStartSettleMs = 250;

    AudioDevice(std::uint32_t latencyMs, AudioOutputOpener openOutput, ClockMs clockMs = {});
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Starts the audio; the output itself opens with the first sound that is not
    // silence, so a run with its sound off never has an audio thread. When that open
    // fails, a note with the program's name says why and the run goes on without sound.
    Result<> open(const char* program);
    bool isOpen() const { return started_; }
    // True once the device plays: the first sound that was not silence has gone out.
    bool playing() const { return output_ != nullptr && !waiting_; }
    // The output is open but has not begun to take frames: the music waits for it, and
    // the host holds the machine meanwhile (poll() looks again), so that none of it piles
    // up in front of the device and the queue starts at its target.
    bool waitingForOutput() const { return output_ != nullptr && waiting_; }
    void poll();
    // The level the queue is kept at from now on, in frames (a host that needs a longer
    // queue under load, a shorter one when it is gone). A higher level is made up with
    // silence at the next gap, a lower one by the rate matcher, within its bounds.
    void setTargetFrames(std::uint32_t frames);
    std::uint32_t targetFrames() const { return targetFrames_; }
    void close();

    // The player's volume, 0 to 100 per cent, applied to what goes out after the mixer.
    // The curve is a sound server's (the cube of the share), so that equal steps of the
    // per cent sound like equal steps.
    void setVolume(std::uint32_t percent);

    void queue(const std::int16_t* interleaved, std::size_t frames);
    // Silence queued now would change nothing: the device has not heard its first sound
    // yet (or will hear none), and what it holds back starts with a sound.
    bool ignoresSilence() const {
        return !started_ || failed_ || (output_ == nullptr && firstSound_.empty());
    }
    // The run's last sound: queued whole behind the rest, however long, and played out
    // before the output closes (a few hundred milliseconds at most). With a lead only the
    // target's worth of the queue plays, fading at its end, and the rest and the tail go:
    // the sound ends the target after the last picture.
    void playOut(const std::int16_t* interleaved, std::size_t frames);
    // Sound held back since the first that was not silence may go out now (the window
    // shows its first picture): until then opening the device would only delay it.
    void release() { released_ = true; }
    // The time from one look to the next: half the target, and 20 ms at most where the
    // device takes a period at a time. The rate matcher keeps what a look finds at the
    // target, so the queue has fallen to it again one interval after a look; a device
    // that takes a period at a time says too little by its level between looks to time
    // them by. Looking more often brings no more sound (the machine makes it as real
    // time passes), only more wake-ups, but the looks' own jitter must stay well inside
    // what the queue holds.
    // With a lead, half the target and the lead.
    std::int64_t lookIntervalUs() const {
        const std::int64_t halfUs = std::int64_t{targetFrames_ + leadFrames_} * 500 / kFramesPerMs;
        return smoothLevel_ ? halfUs : std::min<std::int64_t>(20'000, halfUs);
    }

    // The queue may run long now: the output takes frames smoothly (a sound server, whose
    // own wakes follow the queue's length) and the level has settled.
    bool mayLead() const {
        return playing() && smoothLevel_ && settleLooks_ == 0 &&
               clockMs_() >= startedMs_ + kSettleMs;
    }
    // The host runs the machine this many frames further ahead of real time than the
    // target from the next look on (growing at once, shrinking little by little): the
    // queue holds that much more, with nothing added or dropped and the pitch as it was.
    // The sound server is asked for a buffer of the new length when the lead grows, and
    // for the target's as soon as it begins to shrink.
    void setLeadFrames(std::uint32_t frames);
    std::uint32_t leadFrames() const { return leadFrames_; }
    // The queue ran dry (the host was held up, or the machine was slow) and a look found
    // it this many frames short of the level it leaves: the host runs the machine that
    // much further at once, so that music fills the queue again and not silence, and the
    // sound goes on from where it stopped after the least gap. Taken once.
    std::uint32_t takeShortFrames() { return std::exchange(shortFrames_, 0); }

    // What the queue went through, for --audio-stats: an underrun is a look at the queue
    // that found it empty while the device played (the player heard a gap). When the
    // host comes back after longer than the queue it left could last (the desktop kept
    // the process off the processor, say), the underrun is also counted as held up: no
    // queue covers that.
    struct Stats {
        std::uint64_t framesQueued = 0;
        std::uint64_t underruns = 0;
        std::uint64_t underrunsHeldUp = 0;
        std::uint64_t longestAbsenceMs = 0;  // the longest time between two looks
        std::uint64_t framesDropped = 0;     // unplayed when far over the target: left out
        std::uint64_t longestLeadMs = 0;     // the most the queue ran long while the player waited
        double lowestRatio = 1.0, highestRatio = 1.0;  // of the rate matcher
    };
    const Stats& stats() const { return stats_; }

  private:
    bool openDevice();
    void startPlaying();
    void startMusic();
    // True once an output that had not begun when the music started takes frames.
    bool outputBegins();
    // The level a look leaves the queue at, which the rate matcher keeps.
    std::size_t writtenLevel() const;
    // A queue this far above it has stalled: it is started again.
    static constexpr std::size_t kHighMarginFrames = 70 * kFramesPerMs;
    std::size_t startFrames() const { return targetFrames_ + periodFrames_; }
    std::unique_ptr<AudioOutput> openOutput();
    void queueSilence(std::size_t frames);
    // A look's frames through the rate matcher into resampled_, remembered and counted as
    // queued: how many there are.
    std::size_t resample(const std::int16_t* interleaved, std::size_t frames);
    // Every frame not yet played goes (output_->clear()).
    void flush(std::uint64_t nowMs);
    // Keeps the newest queue's worth of what went to the device.
    void remember(const std::int16_t* interleaved, std::size_t frames);

    std::uint32_t targetFrames_;
    std::uint32_t leadFrames_ = 0;
    std::uint32_t outputLatencyFrames_ = 0;  // what the output was last asked to keep
    bool latencyChanged_ = false;            // the output is told at the next look
    std::uint32_t periodFrames_;             // what the device takes at a time
    bool smoothLevel_ = false;
    bool released_ = false;
    bool started_ = false;
    bool failed_ = false;
    const char* program_ = "";
    AudioOutputOpener openOutput_;
    std::unique_ptr<AudioOutput> output_;
    std::uint64_t lastLookMs_ = 0;
    std::uint32_t queuedAfterLook_ = 0;  // frames
    std::uint32_t writtenAtLook_ = 0;    // frames the last look wrote
    std::uint32_t shortFrames_ = 0;      // for the host to make at once (takeShortFrames)
    // A sound server's word that the stream ran dry after a flush of ours, or after a look
    // found it empty, comes within this long (a few milliseconds on a quiet machine, the
    // next look or the one after).
    static constexpr std::uint64_t kFlushNoticeMs = 100;
    std::uint64_t flushNoticeUntilMs_ = 0;
    ClockMs clockMs_;
    bool waiting_ = false;  // for the output to take frames
    // The output said it takes frames. The music starts without it after kStartWaitMs,
    // and the output is asked again at every look: what it says of its queue before
    // means nothing, and it may only learn that it plays when asked.
    bool begun_ = false;
    std::uint64_t waitingSinceMs_ = 0;
    std::uint64_t beganMs_ = 0;
    double settleSum_ = 0;           // of the levels looks left while the reports settled
    std::uint64_t settleLooks_ = 0;  // when the output began to take frames (0: not yet)
    std::uint64_t startedMs_ = 0;    // when the output began to take frames
    Stats stats_;
    std::vector<std::int16_t> silence_;
    std::vector<std::int16_t> firstSound_;  // held back until the device plays
    std::vector<std::int16_t> resampled_;
    RecentFrames recent_;  // the newest frames written, as many as a restart may want
    std::int32_t volumeQ15_ = 1 << 15;
    std::vector<std::int16_t> scaled_;
    // The frames at the volume (the same frames at 100 per cent).
    const std::int16_t* atVolume(const std::int16_t* interleaved, std::size_t frames);
    RateMatcher rate_;
};

// What the sound devices still sound when the program has ended (a card's FM notes
// ring out after their key-off): the devices run on without new writes until it has
// died away, below -60 dBFS, for kMaxTailMs at most, and the last kFadeMs fade to
// nothing, so that no run ends on a click.
struct AudioTail {
    static constexpr std::uint64_t kBlockMs = 10;
    static constexpr std::uint64_t kMaxTailMs = 300;
    static constexpr std::uint64_t kFadeMs = 10;
    static constexpr std::int16_t kQuietPeak = 33;  // -60 dBFS

    // Fades the last kFadeMs of `interleaved` (all of it when shorter): a curve that
    // falls fastest at first, so that the last half of the fade lies 48 dB and more
    // below the music.
    static void fadeOut(std::vector<std::int16_t>& interleaved);
};

class AudioPump {
  public:
    // `device` may be null (no audio device); then only the capture is fed.
    AudioPump(SoundCaptures& captures, AudioDevice* device)
        : captures_(captures), device_(device) {}

    // Moves the frames finished up to `now`.
    void pull(machine::Machine& machine, machine::Clocks now);
    // The last frames and the devices' tail, then the capture files are completed and
    // the audio device plays out what it holds. The program has ended: its files are
    // written and nothing it does waits for this.
    void finish(machine::Machine& machine);
    // Something is being heard: the audio device plays.
    bool audible() const { return device_ != nullptr && device_->playing(); }
    // The first picture is on the screen: held-back sound may go out.
    void release() {
        if (device_ != nullptr) device_->release();
    }
    // The device waits for its output to begin: the machine should wait too.
    bool waitingForOutput() const { return device_ != nullptr && device_->waitingForOutput(); }
    void poll() {
        if (device_ != nullptr) device_->poll();
    }
    // Microseconds until the device's queue falls to its target (audible only).
    std::int64_t queueDueUs() const { return device_ != nullptr ? device_->lookIntervalUs() : 0; }
    // The device's queue may run long (AudioDevice::mayLead), and the lead the host runs
    // the machine ahead by.
    bool queueMayLead() const { return device_ != nullptr && device_->mayLead(); }
    // Microseconds of sound the device's queue lacks after it ran dry, for the machine to
    // make at once (AudioDevice::takeShortFrames); 0 when it lacks none.
    std::int64_t takeQueueShortUs() {
        return device_ != nullptr
                   ? std::int64_t{device_->takeShortFrames()} * 1000 / AudioDevice::kFramesPerMs
                   : 0;
    }
    void setLeadUs(std::int64_t leadUs) {
        if (device_ != nullptr) {
            device_->setLeadFrames(
                static_cast<std::uint32_t>(leadUs * AudioDevice::kFramesPerMs / 1000));
        }
    }

  private:
    SoundCaptures& captures_;
    AudioDevice* device_;
    std::vector<std::int16_t> buffer_;
};

}  // namespace hosts
