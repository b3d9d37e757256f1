#include "hosts/Audio.h"

#include <algorithm>
#include <cstdio>

namespace hosts {

AudioDevice::AudioDevice(std::uint32_t latencyMs)
    : targetFrames_(latencyMs * kFramesPerMs),
      highFrames_((latencyMs + 70) * kFramesPerMs),
      // A period is at most half the target, so that the queue never runs dry between
      // two looks that find it at its target; 1024 frames (21 ms) at most, as a sound
      // server's own buffer adds about as much again. The shorter ones are whole
      // milliseconds: a driver that times its periods in milliseconds (SDL's dummy one)
      // would otherwise run fast by more than the rate matcher takes up.
      periodFrames_(latencyMs >= 42   ? 1024
                    : latencyMs >= 20 ? 480
                                      : 240),
      rate_(targetFrames_) {}

AudioDevice::~AudioDevice() {
    close();
}

bool AudioDevice::open(const char* program, std::string&) {
    // SDL's audio starts with the first sound, not here: finding the sound server takes
    // tens of milliseconds that a run without music need not pay.
    program_ = program;
    started_ = true;
    return true;
}

bool AudioDevice::openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "%s: no audio device (%s); going on without sound\n", program_,
                     SDL_GetError());
        return false;
    }
    audioStarted_ = true;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(machine::sound::kSampleRateHz);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(periodFrames_);
    SDL_AudioSpec have{};
    // SDL converts to whatever the device takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        std::fprintf(stderr, "%s: no audio device (%s); going on without sound\n", program_,
                     SDL_GetError());
        return false;
    }
    rate_ = RateMatcher(targetFrames_);
    consumingSince_ms_ = 0;
    // Paused until the held-back sound is queued.
    return true;
}

void AudioDevice::close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    firstSound_ = {};
    recent_.clear();
    if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioStarted_ = false;
    started_ = false;
}

void AudioDevice::queue(const std::int16_t* interleaved, std::size_t frames) {
    if (!started_ || failed_) return;
    if (device_ == 0) {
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
    const std::uint32_t queued = SDL_GetQueuedAudioSize(device_) / kFrameBytes;
    const std::uint64_t now_ms = SDL_GetTicks64();
    const std::uint64_t absence_ms = now_ms - lastLook_ms_;
    lastLook_ms_ = now_ms;
    stats_.longestAbsence_ms = std::max(stats_.longestAbsence_ms, absence_ms);

    // A sound server may take a while to start taking frames, and then takes them in
    // bursts while it fills its own buffers: until half a second after the first, the
    // level says nothing about its clock.
    bool startsTaking = false;
    if (consumingSince_ms_ == 0 && queued < queuedAfterLook_) {
        consumingSince_ms_ = now_ms;
        startsTaking = true;
    }
    if (consumingSince_ms_ != 0 && now_ms - consumingSince_ms_ >= 500) {
        rate_.observe(queued, frames);
    }
    const double ratio = rate_.ratio();
    stats_.lowestRatio = std::min(stats_.lowestRatio, ratio);
    stats_.highestRatio = std::max(stats_.highestRatio, ratio);
    resampled_.clear();
    rate_.resample(interleaved, frames, resampled_);
    const std::int16_t* out = resampled_.data();
    const std::size_t outFrames = resampled_.size() / 2;

    remember(out, outFrames);
    stats_.framesQueued += outFrames;
    if (queued != 0 && (queued + outFrames > highFrames_ ||
                        (startsTaking && queued > targetFrames_ + periodFrames_))) {
        // Far over the target, or over it when the device begins to take frames: the
        // device took nothing for a while (a sound server starting its stream) or the
        // sound caught up after a gap. What it has not played yet goes and the newest
        // target's worth takes its place: one skip, and the delay is right again at once.
        // The level of late says nothing about the device's clock either.
        rate_.forgetLevel();
        consumingSince_ms_ = 0;
        SDL_ClearQueuedAudio(device_);
        const std::size_t kept = recent_.size() / 2;
        SDL_QueueAudio(device_, recent_.data(), static_cast<Uint32>(kept * kFrameBytes));
        stats_.framesDropped += queued + outFrames - kept;
    } else {
        if (queued == 0) {
            ++stats_.underruns;
            // The device takes a period at once, so the queue can run dry a period
            // before its last frame is due.
            const std::uint32_t lasted =
                queuedAfterLook_ > periodFrames_ ? queuedAfterLook_ - periodFrames_ : 0;
            if (absence_ms * kFramesPerMs >= lasted) ++stats_.underrunsHeldUp;
            // The player has heard a gap already: silence brings the queue back to its
            // target at once, so that the sound comes back whole and not in bursts.
            if (outFrames < targetFrames_) queueSilence(targetFrames_ - outFrames);
        }
        if (outFrames > 0) {
            SDL_QueueAudio(device_, out, static_cast<Uint32>(outFrames * kFrameBytes));
        }
    }
    queuedAfterLook_ = SDL_GetQueuedAudioSize(device_) / kFrameBytes;
}

void AudioDevice::startPlaying() {
    // The queue starts a period above the target: the device takes its first period at
    // once, and the looks come when the sound they bring is due, so what they find
    // then averages the target. Sound held back goes in whole, in place of the silence.
    resampled_.clear();
    rate_.resample(firstSound_.data(), firstSound_.size() / 2, resampled_);
    const std::size_t held = resampled_.size() / 2;
    const std::size_t level = startFrames();
    if (held < level) queueSilence(level - held);
    SDL_QueueAudio(device_, resampled_.data(), static_cast<Uint32>(held * kFrameBytes));
    remember(resampled_.data(), held);
    stats_.framesQueued += held;
    queuedAfterLook_ = static_cast<std::uint32_t>(std::max(held, level));
    firstSound_ = {};
    lastLook_ms_ = SDL_GetTicks64();
    SDL_PauseAudioDevice(device_, 0);
}

void AudioDevice::remember(const std::int16_t* interleaved, std::size_t frames) {
    recent_.insert(recent_.end(), interleaved, interleaved + 2 * frames);
    const std::size_t keep = 2 * static_cast<std::size_t>(targetFrames_);
    if (recent_.size() > keep) recent_.erase(recent_.begin(), recent_.end() - keep);
}

void AudioDevice::queueSilence(std::size_t frames) {
    silence_.assign(2 * frames, 0);
    SDL_QueueAudio(device_, silence_.data(), static_cast<Uint32>(frames * kFrameBytes));
}

void AudioPump::pull(machine::Machine& machine, machine::Clocks now) {
    buffer_.clear();
    const std::size_t frames = machine.sound().pullAudio(now, buffer_);
    if (frames == 0) return;
    captures_.audio(buffer_.data(), frames);
    if (device_ != nullptr) device_->queue(buffer_.data(), frames);
}

void AudioPump::finish(machine::Machine& machine) {
    buffer_.clear();
    const std::size_t frames = machine.sound().pullAudio(machine.now(), buffer_);
    captures_.audio(buffer_.data(), frames);
    captures_.finish(machine.now());
}

}  // namespace hosts

namespace hosts {

void configureSound(const HostOptions& options, machine::MachineConfig& config, AlsaMidiPort& port,
                    const char* program) {
    if (!options.midiPort) {
        // Where the system has a MIDI output of its own (Windows), the MPU-401 plays on
        // it; where it has none, the MPU-401 counts as absent.
        const std::optional<std::string> fallback = AlsaMidiPort::defaultAddress();
        if (!fallback) return;
        config.midiOutput = machine::MidiOutput::port;
        std::string ignored;
        if (!fallback->empty() && port.open(*fallback, ignored)) config.midiPort = &port;
        return;
    }
    config.midiOutput = machine::MidiOutput::port;
    std::string error;
    if (port.open(*options.midiPort, error)) {
        config.midiPort = &port;
    } else {
        std::fprintf(stderr, "%s: no MIDI port: %s\n", program, error.c_str());
    }
}

int printMidiPorts(const char* program) {
    std::vector<AlsaMidiPort::PortInfo> ports;
    std::string error;
    if (!AlsaMidiPort::listPorts(ports, error)) {
        std::fprintf(stderr, "%s: cannot list the MIDI ports: %s\n", program, error.c_str());
        return 2;  // as every host failure: 1 would be a player's stop
    }
    for (const auto& p : ports) {
        std::printf("%-8s %s: %s\n", p.address.c_str(), p.client.c_str(), p.port.c_str());
    }
    return 0;
}

}  // namespace hosts
