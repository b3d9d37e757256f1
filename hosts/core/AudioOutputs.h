// The outputs a host's audio device may play through, by name, tried in the host's order:
// the first that opens plays the queue. None at all (a build without any, or none that
// opens) is the null output: the run goes on without sound.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/core/Audio.h"
#include "hosts/core/AudioOutput.h"

namespace hosts {

// Why one output did not open.
struct AudioOutputRefusal {
    enum class Kind {
        absent,   // nothing of it here (no server, not asked for): unsaid, the next one tried
        refused,  // it is there and said no: said, the next one tried
        stop,     // trying any other would only hold the run up: no sound, `message` says why
    };
    Kind kind = Kind::absent;
    std::string message;
};
using AudioOutputAttempt = Result<std::unique_ptr<AudioOutput>, AudioOutputRefusal>;

struct AudioOutputKind {
    const char* name;     // "pulseaudio", "sdl", "webaudio"
    const char* shownAs;  // in a message: "SDL's audio"
    std::function<AudioOutputAttempt(std::uint32_t periodFrames)> open;
};

// The opener that tries `kinds` in turn. Refusals before the one that opened are said in
// one line with the program's name; when none opens, the error names every refusal.
AudioOutputOpener firstAudioOutput(std::vector<AudioOutputKind> kinds, const char* program);

}  // namespace hosts
