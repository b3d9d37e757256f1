#include "hosts/Audio.h"

#include <algorithm>
#include <cstdio>

namespace hosts {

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
    want.samples = static_cast<Uint16>(kPeriodFrames);
    SDL_AudioSpec have{};
    // SDL converts to whatever the device takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        std::fprintf(stderr, "%s: no audio device (%s); going on without sound\n", program_,
                     SDL_GetError());
        return false;
    }
    rate_ = RateMatcher(kTargetQueuedFrames);
    consumingSince_ms_ = 0;
    // Paused until the next look: what the host does between the first sound and then
    // (opening the window, at the start of the intro) cannot drain a queue just begun.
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
        if (std::all_of(interleaved, end, [](std::int16_t s) { return s == 0; })) return;
        if (!openDevice()) {
            failed_ = true;
            return;
        }
        // The first sound waits for the next look: what the host does until then
        // (opening the window at the start of the intro) cannot drain a queue that has
        // only just begun. It starts with its first sample that is not silence.
        const auto first = std::find_if(interleaved, end, [](std::int16_t s) { return s != 0; });
        firstSound_.assign(interleaved + (first - interleaved) / 2 * 2, end);
        return;
    }
    if (!firstSound_.empty()) {
        startPlaying(interleaved, frames);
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
    if (queued != 0 && (queued + outFrames > kHighQueuedFrames ||
                        (startsTaking && queued > kTargetQueuedFrames + kPeriodFrames))) {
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
                queuedAfterLook_ > kPeriodFrames ? queuedAfterLook_ - kPeriodFrames : 0;
            if (absence_ms * 48 >= lasted) ++stats_.underrunsHeldUp;
            // The player has heard a gap already: silence brings the queue back to its
            // target at once, so that the sound comes back whole and not in bursts.
            if (outFrames < kTargetQueuedFrames) queueSilence(kTargetQueuedFrames - outFrames);
        }
        if (outFrames > 0) {
            SDL_QueueAudio(device_, out, static_cast<Uint32>(outFrames * kFrameBytes));
        }
    }
    queuedAfterLook_ = SDL_GetQueuedAudioSize(device_) / kFrameBytes;
}

void AudioDevice::startPlaying(const std::int16_t* interleaved, std::size_t frames) {
    // The queue starts half a period above the target: the device takes a period at a
    // time, so what the looks find then averages the target. Sound held back over a
    // stall of the host goes in whole, in place of the silence.
    resampled_.clear();
    rate_.resample(firstSound_.data(), firstSound_.size() / 2, resampled_);
    rate_.resample(interleaved, frames, resampled_);
    const std::size_t held = resampled_.size() / 2;
    const std::size_t level = kTargetQueuedFrames + kPeriodFrames / 2;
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
    const std::size_t keep = 2 * static_cast<std::size_t>(kTargetQueuedFrames);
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
