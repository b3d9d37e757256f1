// The outputs the window host's audio device may play through, in the order they are
// tried: a PulseAudio server written to directly, else SDL's audio device.
#pragma once

#include <cstdint>

#include "hosts/core/Audio.h"

namespace hosts {

// PulseAudio first (where the program was built with it and SDL_AUDIODRIVER names no
// other driver first), then SDL's audio, which finds whatever sound system there is.
AudioOutputOpener desktopAudioOutputs(const char* program, std::uint32_t latencyMs);

}  // namespace hosts
