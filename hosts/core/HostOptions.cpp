/*
 * Turns the command line into a HostOptions and builds the help text that describes it. Parsing is
 * one pass from left to right over a struct that starts with the defaults; the first argument that
 * is unknown or has a bad value ends it with an Error, and nothing parsed so far is returned. The
 * help text is put together from fixed text and a few pieces chosen per system.
 */
#include "hosts/core/HostOptions.h"

#include <charconv>
#include <string>
#include <string_view>

#include "hosts/MessageText.h"
#include "platform/Text.h"

namespace hosts {

// Options are matched whole, so --volume=80 is unknown. A repeated option overwrites the earlier
// one. --help does not end the pass: a bad option after it still gives an Error.
Result<HostOptions> parseHostOptions(const std::vector<std::string>& arguments) {
    HostOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // This refers to the element, not to the index, so it still names the option after value()
        // has moved i on.
        const std::string& arg = arguments[i];
        // Takes the next argument and moves i onto it, so that the loop does not read it as an
        // option. With --volume 80 --headless, i goes from 0 to 1 here and the loop goes on at 2.
        // The next argument is taken whatever it looks like, even if it starts with dashes; at the
        // end of the list there is none and i stays.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--audio-stats") {
            options.audioStats = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--square-pixels") {
            options.squarePixels = true;
        } else if (arg == "--integer-scale") {
            options.integerScale = true;
        } else if (arg == "--no-audio") {
            options.noAudio = true;
        } else if (arg == "--no-fullscreen" || arg == "--no-square-pixels" ||
                   arg == "--no-integer-scale") {
            // These take back a setting of the settings file.
            if (arg == "--no-fullscreen") options.fullscreen = false;
            // The order on the command line decides: --square-pixels --no-square-pixels leaves
            // false, the other way round leaves true.
            if (arg == "--no-square-pixels") options.squarePixels = false;
            if (arg == "--no-integer-scale") options.integerScale = false;
        } else if (arg == "--write-settings") {
            options.writeSettings = true;
        } else if (arg == "--window-size") {
            const auto v = value();
            // A missing value and one that does not parse both end as nullopt, and so share one
            // message.
            options.windowSize = v ? parseWindowSize(*v) : std::nullopt;
            if (!options.windowSize) return Error{"--window-size takes WIDTHxHEIGHT"};
        } else if (arg == "--list-midi-ports") {
            options.listMidiPorts = true;
        } else if (arg == "--audio-latency") {
            const auto v = value();
            std::uint32_t ms = 0;
            // Null when there is no value; the conditions below test v first, so the null is never
            // used.
            const char* end = v ? v->data() + v->size() : nullptr;
            // from_chars stops at the first character that is no digit, so comparing its end with
            // the end of the text refuses 50ms. A number too large for 32 bits leaves ms at 0,
            // which the lower limit refuses.
            if (!v || std::from_chars(v->data(), end, ms).ptr != end || v->empty() ||
                ms < kLeastAudioLatencyMs || ms > kMostAudioLatencyMs) {
                // The limits are written out here and in the help text, so both must change along
                // with kLeastAudioLatencyMs and kMostAudioLatencyMs.
                return Error{"--audio-latency takes a number of milliseconds, 20 to 500"};
            }
            options.audioLatencyMs = ms;
        } else if (arg == "--volume") {
            const auto v = value();
            std::uint32_t percent = 0;
            const char* end = v ? v->data() + v->size() : nullptr;
            // The test for empty text is needed: from_chars would stop at once, which is also the
            // end, and percent would pass as 0. Text such as 80% stops before its end and is
            // refused.
            if (!v || v->empty() || std::from_chars(v->data(), end, percent).ptr != end ||
                percent > kMostVolumePercent) {
                return Error{"--volume takes a number of per cent, 0 to 100"};
            }
            options.volumePercent = percent;
        } else if (arg == "--midi-port" || arg == "--soundfont") {
            const auto v = value();
            if (!v) return Error{arg + " needs a value"};
            if (v->empty()) return Error{arg + " needs a value, not ''"};
            // The port stays text as it was given; whether it names a port is not checked here.
            if (arg == "--midi-port") options.midiPort = *v;
            if (arg == "--soundfont") options.soundFont = platform::pathFromUtf8(*v);
        } else if (arg == "--script" || arg == "--capture" || arg == "--dir" ||
                   arg == "--max-time" || arg == "--record-input") {
            // These five take their value in the same way, and the tests below then pick the field
            // it goes to.
            const auto v = value();
            if (!v) return Error{arg + " needs a value"};
            // An empty path would be the current folder (or a script, a recording named
            // nothing): never what was meant.
            if (v->empty() && arg != "--max-time") return Error{arg + " needs a path, not ''"};
            if (arg == "--script") options.script = platform::pathFromUtf8(*v);
            if (arg == "--capture") options.capture = platform::pathFromUtf8(*v);
            if (arg == "--dir") options.directory = platform::pathFromUtf8(*v);
            if (arg == "--record-input") options.recordInput = platform::pathFromUtf8(*v);
            if (arg == "--max-time") {
                std::uint64_t ms = 0;
                const auto [end, error] = std::from_chars(v->data(), v->data() + v->size(), ms);
                // Here the error code counts too: it refuses a number too large for 64 bits and an
                // empty value, which the path test above lets through. 0 is accepted.
                if (error != std::errc{} || end != v->data() + v->size()) {
                    return Error{"--max-time takes a number of milliseconds"};
                }
                options.maxTimeMs = ms;
            }
        } else {
            // A stray value without its option, such as a lone 80, ends here as well.
            return Error{"unknown option '" + messageText(arg) + "' (see --help)"};
        }
    }
    // Options are not checked against each other: --headless together with --window-size parses
    // without an Error.
    return options;
}

namespace {

// The lines that differ between the systems: Windows has no SoundFont synthesizer, its
// MIDI outputs are numbered, and its settings live in the application data.
#ifdef _WIN32
constexpr std::string_view kSoundHelp =
    R"(  --midi-port N      send the MPU-401's MIDI output to Windows' MIDI output N instead of
                     the first one
  --list-midi-ports  list Windows' MIDI outputs by number, and exit
)";
// Follows "Settings: " in the help and has no newline at its end, because the text goes on with a
// comma.
constexpr std::string_view kSettingsPlace =
    "%APPDATA%\\orbalon-frontend\\settings\n"
    "(or $XDG_CONFIG_HOME/orbalon-frontend/settings when that is set)";
// These are the names of the settings for sound on this system, and so soundfont is left out.
constexpr std::string_view kSoundKeys = "midi-port, audio-latency, volume";
#else
// Goes between --no-audio and --audio-latency in the help. It ends with a newline so that the next
// option starts on its own line, and its columns are lined up by hand with theirs.
constexpr std::string_view kSoundHelp =
    R"(  --soundfont FILE   the General MIDI synthesizer's SoundFont (default: the synthesizer's
                     own default, /usr/share/sounds/sf3/default-GM.sf3, default-GM.sf2,
                     TimGM6mb.sf2 or FluidR3_GM.sf2 in /usr/share/sounds/sf2, then the
                     first *.sf2 or *.sf3 in /usr/share/soundfonts, ~/.local/share/soundfonts)
  --midi-port C:P    send the MPU-401's MIDI output to this ALSA sequencer port instead
  --list-midi-ports  list the ALSA sequencer ports that take MIDI, and exit
)";
constexpr std::string_view kSettingsPlace =
    "$XDG_CONFIG_HOME/orbalon-frontend/settings (else ~/.config/...)";
constexpr std::string_view kSoundKeys = "soundfont, midi-port, audio-latency, volume";
#endif

}  // namespace

// The raw strings are printed as they are typed, so their line breaks and spaces are the layout.
// Defaults such as 600000 ms, 50 ms and 100 per cent are typed in as well and must follow the
// initial values in HostOptions.
std::string hostOptionsHelp(const std::string& program) {
    return "Usage: " + program + R"( [host options]

Runs the front-end in the game folder: reads param.dat and score.dat there, shows the
intro or the high-score table, then the selection screen, and writes both files back.
Exit code 0: a character was chosen (go on to the game); 1: stop; 2: the host could not
do what was asked (said on standard error; when it could not start, nothing was touched).

Host options:
  --headless         no window and no audio; virtual time runs as fast as it can
  --script FILE      input events to replay (keys, mouse, sticks, shots, close)
  --capture DIR      write frames/NNNNNN.png and frames.csv for every change of the screen,
                     and the sound: audio.wav, opl.dro, midi.mid, speaker.csv
  --max-time MS      headless: close the window at this virtual time (default 600000)
  --dir DIR          the game folder (default: the current directory)
  --record-input FILE  write every input event of a window run, at its virtual time,
                     as a script that --headless --script FILE replays exactly
  --fullscreen       start in fullscreen
  --square-pixels    show pixels square instead of at the 4:3 aspect of the monitor
  --integer-scale    scale by whole multiples only
  --no-audio         no audio device, and no audio.wav among the captures
)" + std::string(kSoundHelp) +
           R"(  --audio-latency MS how long sound is queued ahead of what is heard, 20 to 500
                     (default 50); less costs more processor time and risks gaps
  --volume PERCENT   the sound's volume, 0 to 100 (default 100)
  --audio-stats      at the end, print what the audio queue went through (frames,
                     underruns and those after the process was held up, frames
                     dropped, the rate matcher's range, the longest absence,
                     the most the queue ran long while the player waited)
  --window-size WxH  open the window at this size
  --no-fullscreen    start in a window, whatever the settings file says
  --no-square-pixels   the 4:3 aspect, whatever the settings file says
  --no-integer-scale   scale to any size, whatever the settings file says
  --write-settings   write the settings file with the settings of this command line
                     (and those of the file it replaces), and exit
  --version          the program's version, and exit
  --help             this text

Settings: )" +
           std::string(kSettingsPlace) + R"(, one
'key = value' a line; keys fullscreen, integer-scale, square-pixels, window-size,
)" + std::string(kSoundKeys) +
           R"(, as the options of the same name; an option given here wins.
The window writes its last size there when the player changed it.
)";
}

}  // namespace hosts
