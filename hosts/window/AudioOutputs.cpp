#include "hosts/window/AudioOutputs.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

namespace hosts {

namespace {

// PulseAudio is written to directly unless SDL_AUDIODRIVER asks for another driver first.
[[maybe_unused]] bool pulseWanted() {
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    if (asked == nullptr || *asked == '\0') return true;
    const std::string list = asked;
    return SDL_strcasecmp(list.substr(0, list.find(',')).c_str(), "pulseaudio") == 0;
}

}  // namespace

AudioOutputOpener desktopAudioOutputs([[maybe_unused]] const char* program,
                                      [[maybe_unused]] std::uint32_t latencyMs) {
    return [=](std::uint32_t periodFrames, std::string& error) -> std::unique_ptr<AudioOutput> {
#ifdef FRONTEND_HAVE_PULSE
        // Without a server (another sound system, or none) SDL finds what there is.
        if (pulseWanted()) {
            if (auto pulse = openPulseOutput(program, latencyMs, error)) return pulse;
        }
#endif
        return openSdlOutput(periodFrames, error);
    };
}

}  // namespace hosts
