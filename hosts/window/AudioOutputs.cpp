#include "hosts/window/AudioOutputs.h"

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/core/AudioOutputs.h"

namespace hosts {

namespace {

// PulseAudio is written to directly unless SDL_AUDIODRIVER asks for another driver first.
[[maybe_unused]] bool pulseWanted() {
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    if (asked == nullptr || *asked == '\0') return true;
    const std::string list = asked;
    return SDL_strcasecmp(list.substr(0, list.find(',')).c_str(), "pulseaudio") == 0;
}

[[maybe_unused]] AudioOutputKind pulseOutput(const char* program, std::uint32_t latencyMs) {
    return {"pulseaudio", "PulseAudio", [=](std::uint32_t) -> AudioOutputAttempt {
                if (!pulseWanted()) return AudioOutputRefusal{};
                auto opened = openPulseOutput(program, latencyMs);
                if (opened) return std::move(*opened);
                switch (opened.error().refusal) {
                    case PulseRefusal::noAnswer:
                        // A server that listens and does not answer would hold up SDL's
                        // driver for it, and ALSA's default device that leads to it, for far
                        // longer.
                        return AudioOutputRefusal{AudioOutputRefusal::Kind::stop,
                                                  opened.error().message};
                    case PulseRefusal::failed:
                        return AudioOutputRefusal{AudioOutputRefusal::Kind::refused,
                                                  opened.error().message};
                    case PulseRefusal::noServer:
                        break;
                }
                // No server at all (another sound system, or none) goes unsaid: SDL finds
                // what there is.
                return AudioOutputRefusal{};
            }};
}

AudioOutputKind sdlOutput() {
    return {
        "sdl", "SDL's audio", [](std::uint32_t periodFrames) -> AudioOutputAttempt {
            auto opened = openSdlOutput(periodFrames);
            if (opened) return std::move(*opened);
            return AudioOutputRefusal{AudioOutputRefusal::Kind::refused, opened.error().message};
        }};
}

}  // namespace

AudioOutputOpener desktopAudioOutputs(const char* program,
                                      [[maybe_unused]] std::uint32_t latencyMs) {
    std::vector<AudioOutputKind> kinds;
#ifdef FRONTEND_HAVE_PULSE
    kinds.push_back(pulseOutput(program, latencyMs));
#endif
    kinds.push_back(sdlOutput());
    return firstAudioOutput(std::move(kinds), program);
}

}  // namespace hosts
