#include "hosts/core/Audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "machine/Machine.h"
#include "machine/SoundDevices.h"

namespace hosts {

namespace {

// The wall clock in milliseconds, for the looks' spacing and the rate matcher's start.
std::uint64_t steadyNowMs() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

AudioDevice::AudioDevice(std::uint32_t latencyMs, AudioOutputOpener openOutput, ClockMs clockMs)
    : targetFrames_(latencyMs * kFramesPerMs),
      outputLatencyFrames_(targetFrames_),
      // A period is at most half the target, so that the queue never runs dry between
      // two looks that find it at its target; 1024 frames (21 ms) at most, as a sound
      // server's own buffer adds about as much again. The shorter ones are whole
      // milliseconds: a driver that times its periods in milliseconds (SDL's dummy one)
      // would otherwise run fast by more than the rate matcher takes up.
      periodFrames_(latencyMs >= 42   ? 1024
                    : latencyMs >= 20 ? 480
                                      : 240),
      openOutput_(std::move(openOutput)),
      clockMs_(clockMs ? std::move(clockMs) : ClockMs(steadyNowMs)),
      rate_(targetFrames_) {}

void AudioDevice::setTargetFrames(std::uint32_t frames) {
    targetFrames_ = frames;
    rate_.setTarget(static_cast<std::uint32_t>(writtenLevel()));
}

void AudioDevice::setLeadFrames(std::uint32_t frames) {
    if (frames == leadFrames_) return;
    const bool grows = frames > leadFrames_;
    // The queue moves by the lead's change as the machine runs ahead or behind: the
    // level the matcher follows moves with it, and the stretch stays as it was.
    rate_.shift(static_cast<std::int64_t>(frames) - static_cast<std::int64_t>(leadFrames_));
    leadFrames_ = frames;
    stats_.longestLeadMs = std::max<std::uint64_t>(stats_.longestLeadMs, frames / kFramesPerMs);
    // The sound server keeps its sink that far ahead of what it has heard, by the buffer it
    // was asked for: as long as the queue while the lead grows, and back to the target as
    // soon as the queue begins to shrink. Left long, the sink would ask for more than the
    // queue holds once the lead is half gone: the stream runs dry, stops until its
    // prebuffer has filled again, and the queue piles up behind it.
    const std::uint32_t latency = grows ? targetFrames_ + frames : targetFrames_;
    if (latency != outputLatencyFrames_) {
        outputLatencyFrames_ = latency;
        latencyChanged_ = true;  // once the queue has moved (at the next look)
    }
}

AudioDevice::~AudioDevice() {
    close();
}

Result<> AudioDevice::open(const char* program) {
    // The audio output starts with the first sound, not here: finding the sound server takes
    // tens of milliseconds that a run without music need not pay.
    program_ = program;
    started_ = true;
    return Ok{};
}

std::unique_ptr<AudioOutput> AudioDevice::openOutput() {
    Result<std::unique_ptr<AudioOutput>> output =
        openOutput_ ? openOutput_(periodFrames_) : Error{"no audio device (this host has none)"};
    if (!output) {
        std::fprintf(stderr, "%s: %s; going on without sound\n", program_,
                     output.error().message.c_str());
        return nullptr;
    }
    return std::move(*output);
}

bool AudioDevice::openDevice() {
    output_ = openOutput();
    if (!output_) return false;
    periodFrames_ = output_->periodFrames();
    smoothLevel_ = output_->smoothLevel();
    rate_ = RateMatcher(
        static_cast<std::uint32_t>(writtenLevel()),
        output_->soundCardClock() ? RateMatcher::kMaxDeviation : RateMatcher::kMaxTimerDeviation);
    return true;
}

void AudioDevice::close() {
    output_.reset();
    waiting_ = false;
    firstSound_ = {};
    recent_.clear();
    started_ = false;
}

void AudioDevice::setVolume(std::uint32_t percent) {
    const double share = std::min(percent, 100u) / 100.0;
    volumeQ15_ = static_cast<std::int32_t>(std::lround(share * share * share * (1 << 15)));
}

const std::int16_t* AudioDevice::atVolume(const std::int16_t* interleaved, std::size_t frames) {
    if (volumeQ15_ == 1 << 15) return interleaved;
    scaled_.resize(2 * frames);
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        scaled_[i] = static_cast<std::int16_t>((interleaved[i] * volumeQ15_) >> 15);
    }
    return scaled_.data();
}

void AudioDevice::queue(const std::int16_t* interleaved, std::size_t frames) {
    if (!started_ || failed_) return;
    // At volume 0 all is silence, and no output opens.
    interleaved = atVolume(interleaved, frames);
    if (output_ == nullptr) {
        const std::int16_t* end = interleaved + 2 * frames;
        if (firstSound_.empty()) {
            // The sound starts with its first sample that is not silence.
            const auto first =
                std::find_if(interleaved, end, [](std::int16_t s) { return s != 0; });
            if (first == end) return;
            firstSound_.assign(interleaved + (first - interleaved) / 2 * 2, end);
        } else {
            firstSound_.insert(firstSound_.end(), interleaved, end);
        }
        // Held back until the first picture is up (finding the sound server takes tens
        // of milliseconds that would delay it), or until there is enough to start on.
        if (!released_ && firstSound_.size() / 2 < startFrames()) return;
        if (!openDevice()) {
            failed_ = true;
            firstSound_ = {};
            return;
        }
        startPlaying();
        return;
    }
    if (waiting_) {
        // Held back with the rest until the output takes frames.
        firstSound_.insert(firstSound_.end(), interleaved, interleaved + 2 * frames);
        poll();
        return;
    }
    if (!begun_ && !outputBegins()) {
        // The music started without the output (it began too late): nothing it says of
        // its queue counts yet, and the frames wait in it for its start.
        output_->write(resampled_.data(), resample(interleaved, frames));
        lastLookMs_ = clockMs_();
        return;
    }
    const std::uint32_t queued = output_->queuedFrames();
    if (const std::string failure = output_->failure(); !failure.empty()) {
        std::fprintf(stderr, "%s: %s; going on without sound\n", program_, failure.c_str());
        output_.reset();
        failed_ = true;
        return;
    }
    const std::uint64_t nowMs = clockMs_();
    const std::uint64_t absenceMs = nowMs - lastLookMs_;
    lastLookMs_ = nowMs;
    stats_.longestAbsenceMs = std::max(stats_.longestAbsenceMs, absenceMs);

    // What a sound server says of its queue is rough for a moment after it began.
    // The level a look leaves (what it found and the frames it brings) does not depend
    // on how often the looks come, only on how long the sound waits: the matcher keeps
    // that one where the music started it.
    // A sound server's reports of what it played may stand a little off from where the
    // music started (its own latency settling): the level they show over the first
    // moments is the one kept, so that the pitch never moves to make up for them.
    const std::size_t left = queued + frames;
    if (smoothLevel_ && nowMs < startedMs_ + kSettleMs) {
        settleSum_ += static_cast<double>(left);
        ++settleLooks_;
    } else {
        if (settleLooks_ > 0) {
            const double seen = settleSum_ / static_cast<double>(settleLooks_);
            const double meant = static_cast<double>(writtenLevel());
            if (seen > meant / 2 && seen < meant * 3 / 2)
                rate_.rebase(static_cast<std::uint32_t>(seen));
            settleLooks_ = 0;
            settleSum_ = 0;
        }
        rate_.observe(static_cast<std::uint32_t>(left), frames);
    }
    const double ratio = rate_.ratio();
    stats_.lowestRatio = std::min(stats_.lowestRatio, ratio);
    stats_.highestRatio = std::max(stats_.highestRatio, ratio);
    // The output may have run dry between looks and been filled again since. A server
    // reports a flush of ours as running dry, a look or a few later: that gap is the
    // restart's own skip, already counted in the frames dropped, or silence before the
    // first note. Its word of an underrun a look has found may come a look later too.
    const bool ranDry = output_->takeUnderflows() > 0 && nowMs >= flushNoticeUntilMs_;
    const std::size_t outFrames = resample(interleaved, frames);
    const std::int16_t* out = resampled_.data();
    // A long queue swings further with a sound server's reports (a null sink's by tens of
    // milliseconds on a loaded machine): the margin grows with the lead.
    if (queued != 0 && queued + outFrames > writtenLevel() + kHighMarginFrames + leadFrames_) {
        // Far over the target: the device took nothing for a while in the middle of the
        // run (a sound server stalled). What it has not played yet goes and the newest
        // frames take its place, as many as a look leaves: one skip, and the delay is
        // right again at once.
        // The level of late says nothing about the device's clock either.
        rate_.forgetLevel();
        startedMs_ = nowMs;
        flush(nowMs);
        const std::size_t kept = std::min<std::size_t>(recent_.size() / 2, writtenLevel());
        output_->write(recent_.end() - 2 * kept, kept);
        writtenAtLook_ = static_cast<std::uint32_t>(kept);
        stats_.framesDropped += queued + outFrames - kept;
    } else {
        // The device takes a period at once, so the queue can run dry a period before its
        // last frame is due.
        const auto lasting = [this](std::uint32_t left) {
            return left > periodFrames_ ? left - periodFrames_ : 0;
        };
        // An empty queue sooner than the frames the last look wrote could have played is
        // a report running ahead of what was heard (libpulse's time runs on through a hold
        // and stays there a while once the stream plays again), unless the output says it
        // ran dry.
        const bool drained =
            absenceMs * kFramesPerMs >= lasting(std::max(queuedAfterLook_, writtenAtLook_));
        writtenAtLook_ = 0;
        if ((queued == 0 && drained) || ranDry) {
            ++stats_.underruns;
            if (absenceMs * kFramesPerMs >= lasting(queuedAfterLook_)) ++stats_.underrunsHeldUp;
            // The server's word of it may come a look later (at the look that fills the
            // queue, right after this one): it is this gap, not another.
            flushNoticeUntilMs_ = nowMs + kFlushNoticeMs;
            // The player has heard a gap already. The queue must be back where a look leaves
            // it before the next look (the target's worth alone would not do while the queue
            // runs long: the looks come further apart than that lasts). The host makes what
            // it lacks at once (takeShortFrames): music, where silence would only make the
            // gap longer, and the sound goes on from where it stopped. Only after a look
            // whose frames the output counted, though. A server may take every look's
            // frames at once into its sink and say it ran dry, while its sink plays them as
            // ever: it reads empty whatever it is given, and frames made up at every look
            // would pile up in the sink (music: the machine racing ahead look after look;
            // silence: a gap heard at every look). Nothing is added then.
            const std::size_t level = writtenLevel();
            if (queued == 0 && outFrames < level && queuedAfterLook_ > 0)
                shortFrames_ = static_cast<std::uint32_t>(level - outFrames);
        }
        if (outFrames > 0) {
            output_->write(out, outFrames);
            writtenAtLook_ = static_cast<std::uint32_t>(outFrames);
        }
    }
    queuedAfterLook_ = output_->queuedFrames();
    if (latencyChanged_) {
        output_->setLatencyFrames(outputLatencyFrames_);
        latencyChanged_ = false;
    }
}

void AudioDevice::playOut(const std::int16_t* interleaved, std::size_t frames) {
    if (!playing()) return;
    const std::uint32_t queued = output_->queuedFrames();
    if (leadFrames_ > 0 && queued > targetFrames_ && queued <= recent_.size() / 2) {
        // The target's worth of what is queued plays; it fades at its end, and the rest
        // and the tail go: the sound ends the target after the last picture.
        const std::size_t kept = targetFrames_;
        resampled_.assign(recent_.end() - 2 * static_cast<std::ptrdiff_t>(queued),
                          recent_.end() - 2 * static_cast<std::ptrdiff_t>(queued - kept));
        AudioTail::fadeOut(resampled_);
        output_->clear();
        output_->write(resampled_.data(), kept);
    } else {
        interleaved = atVolume(interleaved, frames);
        resampled_.clear();
        rate_.resample(interleaved, frames, resampled_);
        const std::size_t outFrames = resampled_.size() / 2;
        if (outFrames > 0) output_->write(resampled_.data(), outFrames);
    }
    // Until the output has played all it holds (a device that takes a period at a time
    // has that still to play when its queue is empty), and never much longer than that
    // should take.
    const std::uint64_t startMs = clockMs_();
    const std::uint64_t mostMs =
        (output_->queuedFrames() + 2 * periodFrames_) / kFramesPerMs + kStartWaitMs / 5;
    while (output_->queuedFrames() > 0 && output_->failure().empty() &&
           clockMs_() < startMs + mostMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!smoothLevel_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(periodFrames_ / kFramesPerMs + 1));
    }
}

void AudioDevice::startPlaying() {
    // The output starts on silence, the target's worth and a period, and the music waits
    // until it takes frames: a sound server may take a while to begin a new stream, and
    // music written meanwhile would pile up in front of it.
    queueSilence(startFrames());
    waiting_ = true;
    begun_ = false;
    beganMs_ = 0;
    waitingSinceMs_ = clockMs_();
    lastLookMs_ = waitingSinceMs_;
    output_->play();
    poll();
}

std::size_t AudioDevice::writtenLevel() const {
    // The target and what a look brings: the looks come half the target apart (a device
    // that takes a period at a time takes a period at once after a look, and its level
    // then averages the target).
    // A lead adds to it one for one, as the machine runs that far ahead; the looks then
    // come further apart by half of it, so the least a look finds is above the target.
    return targetFrames_ + leadFrames_ + (smoothLevel_ ? targetFrames_ / 2 : periodFrames_);
}

bool AudioDevice::outputBegins() {
    if (!output_->started()) return false;
    begun_ = true;
    // Its reports settle from here as they do at a start in time. What piled up meanwhile
    // (a look's worth for each look since the music started) plays; far over the target,
    // the next look starts the queue again from the newest target's worth.
    rate_.forgetLevel();
    startedMs_ = clockMs_();
    settleSum_ = 0;
    settleLooks_ = 0;
    output_->takeUnderflows();  // it ran dry before it began
    return true;
}

void AudioDevice::poll() {
    if (!waiting_ || output_ == nullptr) return;
    const std::uint64_t nowMs = clockMs_();
    const bool late = nowMs >= waitingSinceMs_ + kStartWaitMs;
    begun_ = output_->started();
    if (!begun_ && !late) return;
    // A sound server's first reports of a stream that has just begun are rough: it plays
    // silence a little longer, kept at the target, until they have settled.
    if (smoothLevel_ && !late) {
        if (beganMs_ == 0) beganMs_ = nowMs;
        if (nowMs < beganMs_ + kStartSettleMs) {
            const std::uint32_t queued = output_->queuedFrames();
            if (queued < targetFrames_) queueSilence(targetFrames_ - queued);
            return;
        }
    }
    waiting_ = false;
    startMusic();
}

void AudioDevice::startMusic() {
    // The output plays the silence it started on. The music goes in behind as much of it
    // as brings the queue to where a look leaves it: the target and what the next look
    // brings, which a device that takes a period at a time takes at once (so what the
    // looks find averages the target). Silence before the first note is the only sound
    // that may be dropped or added, never music; sound held back goes in whole.
    const std::size_t held = resample(firstSound_.data(), firstSound_.size() / 2);
    const std::size_t level = writtenLevel();
    std::size_t queued = output_->queuedFrames();
    if (queued + held > level) {
        flush(clockMs_());
        queued = output_->queuedFrames();
    }
    if (queued + held < level) queueSilence(level - queued - held);
    output_->write(resampled_.data(), held);
    writtenAtLook_ = static_cast<std::uint32_t>(held);
    queuedAfterLook_ = output_->queuedFrames();
    firstSound_ = {};
    startedMs_ = clockMs_();
    settleSum_ = 0;
    settleLooks_ = 0;
    lastLookMs_ = startedMs_;
    output_->takeUnderflows();  // a server may say it ran dry before it began
}

void AudioDevice::flush(std::uint64_t nowMs) {
    output_->clear();
    flushNoticeUntilMs_ = nowMs + kFlushNoticeMs;
}

std::size_t AudioDevice::resample(const std::int16_t* interleaved, std::size_t frames) {
    resampled_.clear();
    rate_.resample(interleaved, frames, resampled_);
    const std::size_t out = resampled_.size() / 2;
    remember(resampled_.data(), out);
    stats_.framesQueued += out;
    return out;
}

void AudioDevice::remember(const std::int16_t* interleaved, std::size_t frames) {
    recent_.append(interleaved, 2 * frames);
    recent_.keepLast(2 * (writtenLevel() + kHighMarginFrames + leadFrames_));
}

void AudioDevice::queueSilence(std::size_t frames) {
    silence_.assign(2 * frames, 0);
    output_->write(silence_.data(), frames);
}

void AudioPump::pull(machine::Machine& machine, machine::Clocks now) {
    // Silence that nobody keeps is not even written out: a run with its sound off, or
    // before its first note, makes none.
    if (!captures_.wantsAudio() && (device_ == nullptr || device_->ignoresSilence()) &&
        machine.sound().passSilentAudio(now)) {
        return;
    }
    buffer_.clear();
    const std::size_t frames = machine.sound().pullAudio(now, buffer_);
    if (frames == 0) return;
    captures_.audio(buffer_.data(), frames);
    if (device_ != nullptr) device_->queue(buffer_.data(), frames);
}

void AudioPump::finish(machine::Machine& machine) {
    const machine::Clocks end = machine.now();
    pull(machine, end);
    // The tail: the devices rendered on past the program's end, 10 ms at a time.
    buffer_.clear();
    for (std::uint64_t ms = AudioTail::kBlockMs; ms <= AudioTail::kMaxTailMs;
         ms += AudioTail::kBlockMs) {
        const std::size_t before = buffer_.size();
        if (machine.sound().pullAudio(end + machine::msToClocks(ms), buffer_) == 0) break;
        const bool quiet =
            std::all_of(buffer_.begin() + static_cast<std::ptrdiff_t>(before), buffer_.end(),
                        [](std::int16_t s) {
                            return s >= -AudioTail::kQuietPeak && s <= AudioTail::kQuietPeak;
                        });
        if (quiet) break;
    }
    AudioTail::fadeOut(buffer_);
    captures_.audio(buffer_.data(), buffer_.size() / 2);
    // The capture files end at the program's end: only the sound has a tail.
    captures_.finish(end);
    if (device_ != nullptr) device_->playOut(buffer_.data(), buffer_.size() / 2);
}

void AudioTail::fadeOut(std::vector<std::int16_t>& interleaved) {
    const std::size_t frames = interleaved.size() / 2;
    const std::size_t fade = std::min<std::size_t>(frames, kFadeMs * AudioDevice::kFramesPerMs);
    std::int16_t* s = interleaved.data() + 2 * (frames - fade);
    for (std::size_t i = 0; i < fade; ++i) {
        // (1 - x)^8 from the first faded frame to 0 at the last.
        const double x = static_cast<double>(i + 1) / static_cast<double>(fade);
        const double g = std::pow(1.0 - x, 8);
        for (std::size_t c = 0; c < 2; ++c) {
            s[2 * i + c] = static_cast<std::int16_t>(std::lround(s[2 * i + c] * g));
        }
    }
}

}  // namespace hosts
