/*
 * Plays 16-bit stereo through SDL's queued audio, without a callback. The device opens paused, so
 * the caller writes frames first and then calls play(). The queue kept by SDL is the only record
 * of what is still to be played, and its size in bytes is converted to frames on request.
 */
#include <SDL.h>

#include "hosts/core/AudioOutput.h"
#include "machine/audio/Mixer.h"

namespace hosts {

namespace {

class SdlOutput final : public AudioOutput {
  public:
    explicit SdlOutput(std::uint32_t periodFrames) : periodFrames_(periodFrames) {}
    ~SdlOutput() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        // Set as soon as the subsystem is up, so a device that then fails to open still gets the
        // matching quit.
        if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    Result<> open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Error{SDL_GetError()};
        started_ = true;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(machine::audio::kSampleRateHz);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(periodFrames_);
        SDL_AudioSpec have{};
        // SDL converts to whatever the device takes; paused until the first frames are in.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) return Error{SDL_GetError()};
        return Ok{};
    }

    // A frame is two channels of two bytes: 4096 queued bytes are 1024 frames.
    std::uint32_t queuedFrames() override { return SDL_GetQueuedAudioSize(device_) / kFrameBytes; }
    void write(const std::int16_t* interleaved, std::size_t frames) override {
        SDL_QueueAudio(device_, interleaved, static_cast<Uint32>(frames * kFrameBytes));
    }
    void clear() override { SDL_ClearQueuedAudio(device_); }
    void play() override { SDL_PauseAudioDevice(device_, 0); }
    std::uint32_t periodFrames() const override { return periodFrames_; }
    // SDL's dummy and disk drivers play on no sound card, so no card's clock paces them. An
    // unknown driver counts as a card.
    bool soundCardClock() const override {
        const char* driver = SDL_GetCurrentAudioDriver();
        return driver == nullptr ||
               (SDL_strcasecmp(driver, "dummy") != 0 && SDL_strcasecmp(driver, "disk") != 0);
    }
    std::string failure() override { return {}; }

  private:
    static constexpr std::uint32_t kFrameBytes = 4;
    std::uint32_t periodFrames_;
    bool started_ = false;
    SDL_AudioDeviceID device_ = 0;
};

}  // namespace

Result<std::unique_ptr<AudioOutput>> openSdlOutput(std::uint32_t periodFrames) {
    auto output = std::make_unique<SdlOutput>(periodFrames);
    if (Result<> opened = output->open(); !opened) return opened.error();
    return std::unique_ptr<AudioOutput>(std::move(output));
}

}  // namespace hosts
