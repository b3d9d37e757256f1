#include "hosts/window/AudioOutputs.h"

#include <SDL.h>

#include <cstdio>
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

AudioOutputOpener desktopAudioOutputs(const char* program,
                                      [[maybe_unused]] std::uint32_t latencyMs) {
    return [=](std::uint32_t periodFrames) -> Result<std::unique_ptr<AudioOutput>> {
        // What PulseAudio said, when it is worth saying: one line in all for the start.
        std::string pulseError;
#ifdef FRONTEND_HAVE_PULSE
        if (pulseWanted()) {
            PulseRefusal refusal = PulseRefusal::noServer;
            std::string error;
            if (auto pulse = openPulseOutput(program, latencyMs, error, refusal)) return pulse;
            // A server that listens and does not answer would hold up SDL's driver for
            // it, and ALSA's default device that leads to it, for far longer: silence.
            if (refusal == PulseRefusal::noAnswer) return Error{error};
            // No server at all (another sound system, or none) goes unsaid: SDL finds
            // what there is.
            if (refusal == PulseRefusal::failed) pulseError = error;
        }
#endif
        std::string error;
        auto output = openSdlOutput(periodFrames, error);
        if (!output) {
            if (!pulseError.empty()) error = pulseError + "; " + error;
            return Error{"no audio device (" + error + ")"};
        }
        if (!pulseError.empty()) {
            std::fprintf(stderr, "%s: %s; the sound goes through SDL's audio\n", program,
                         pulseError.c_str());
        }
        return output;
    };
}

}  // namespace hosts
