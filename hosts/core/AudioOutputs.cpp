/*
 * Builds a closure that walks a list of output kinds at each call and turns their own refusal type
 * into the plain Error an AudioOutputOpener returns.
 */
#include "hosts/core/AudioOutputs.h"

#include <cstdio>

namespace hosts {

AudioOutputOpener firstAudioOutput(std::vector<AudioOutputKind> kinds, const char* program) {
    // The closure owns the list, but `program` stays a bare pointer: its string must outlive the
    // opener.
    return [kinds = std::move(kinds),
            program](std::uint32_t periodFrames) -> Result<std::unique_ptr<AudioOutput>> {
        // What the outputs that said no said: one line in all for the start.
        std::string refusals;
        for (const AudioOutputKind& kind : kinds) {
            AudioOutputAttempt attempt = kind.open(periodFrames);
            if (attempt) {
                if (!refusals.empty()) {
                    std::fprintf(stderr, "%s: %s; the sound goes through %s\n", program,
                                 refusals.c_str(), kind.shownAs);
                }
                return std::move(*attempt);
            }
            switch (attempt.error().kind) {
                case AudioOutputRefusal::Kind::stop:
                    // Ends the search with this message alone; refusals gathered from earlier
                    // kinds are dropped.
                    return Error{attempt.error().message};
                case AudioOutputRefusal::Kind::refused:
                    refusals += (refusals.empty() ? "" : "; ") + attempt.error().message;
                    break;
                case AudioOutputRefusal::Kind::absent:
                    break;
            }
        }
        // Still empty when no kind was listed or all were absent; refusals "a" and "b" give "no
        // audio device (a; b)".
        if (refusals.empty()) refusals = "this host has none";
        return Error{"no audio device (" + refusals + ")"};
    };
}

}  // namespace hosts
