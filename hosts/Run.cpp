#include "hosts/Run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string>
#include <utility>

#include <SDL.h>

#include "frontend/Program.h"
#include "hosts/ProgramSettings.h"
#include "hosts/core/Audio.h"
#include "hosts/core/Captures.h"
#include "hosts/core/HeadlessHost.h"
#include "hosts/core/HostFailure.h"
#include "hosts/core/HostOptions.h"
#include "hosts/core/Result.h"
#include "hosts/core/Script.h"
#include "hosts/core/Signals.h"
#include "hosts/core/SoundFontSearch.h"
#include "hosts/window/AudioOutputs.h"
#include "hosts/window/MidiPort.h"
#include "hosts/window/WindowHost.h"

namespace hosts {

namespace {

// The host could not do what was asked. When that is known before the program starts (a
// bad option or script, captures or a recording that cannot be written, no window for the
// first picture), nothing else happened: param.dat and score.dat are as they were.
constexpr int kHostFailure = 2;

int runProgram(machine::Machine& machine, const Build& build) {
    const std::unique_ptr<video::Screen> screen = build.makeScreen(machine);
    auto program = std::make_unique<frontend::Program>(machine, *screen);
    try {
        program->runFrontEnd();
    } catch (const machine::ProgramExit& exit) {
        return exit.code;
    } catch (const HostFailure& failure) {
        std::fprintf(stderr, "%s: %s\n", build.name, failure.message.c_str());
        return kHostFailure;
    }
}

// The whole file, or why it cannot be read.
Result<std::string> readScriptFile(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
        return Error{"--script " + file.string() + " is a folder, not a script"};
    }
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    std::string text;
    char buffer[1 << 16];
    while (in && in.read(buffer, sizeof buffer).gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (!in.is_open() || in.bad()) {
        const int why = errno;
        return Error{"cannot read the script " + file.string() + ": " +
                     (why != 0 ? std::strerror(why) : "read error")};
    }
    return text;
}

// What the run could not write (captures, the recorded input) is said once each at the
// end, and the exit code says it too.
int withWriteFailures(int code, const char* program,
                      std::initializer_list<std::pair<const char*, std::string>> failures) {
    for (const auto& [option, failure] : failures) {
        if (failure.empty()) continue;
        std::fprintf(stderr, "%s: %s: %s\n", program, option, failure.c_str());
        code = kHostFailure;
    }
    return code;
}

}  // namespace

int runHost(int argc, char** argv, const Build& build) {
    // main() is the program's own, not SDL's (which would make a program without a console).
    SDL_SetMainReady();
    // The settings file's keys go first, so the command line takes their place.
    const std::vector<std::string> commandLine(argv + 1, argv + argc);
    const ProgramSettings settings = loadProgramSettings(build.name, SettingUser::frontEnd);
    const Result<HostOptions> parsed =
        parseHostOptions(withSettings(settings, SettingUser::frontEnd, commandLine));
    if (!parsed) {
        std::fprintf(stderr, "%s: %s\n", build.name, parsed.error().message.c_str());
        return kHostFailure;
    }
    const HostOptions& options = *parsed;
    if (options.help) {
        std::cout << hostOptionsHelp(build.name);
        return 0;
    }
    if (options.listMidiPorts) return printMidiPorts(build.name);
    if (options.recordInput && options.headless) {
        std::fprintf(stderr, "%s: --record-input records a window run, not --headless\n",
                     build.name);
        return kHostFailure;
    }
    if (options.writeSettings)
        return writeProgramSettings(build.name, settings, commandLine, SettingUser::frontEnd);

    Script script;
    if (options.script) {
        const Result<std::string> text = readScriptFile(*options.script);
        if (!text) {
            std::fprintf(stderr, "%s: %s\n", build.name, text.error().message.c_str());
            return kHostFailure;
        }
        auto parsedScript = parseScript(*text);
        if (!parsedScript) {
            const ScriptError& error = parsedScript.error();
            std::fprintf(stderr, "%s: %s:%d: %s\n", build.name, options.script->string().c_str(),
                         error.line, error.message.c_str());
            return kHostFailure;
        }
        script = std::move(*parsedScript);
    }
    if (!options.headless && !script.events.empty()) {
        std::fprintf(stderr, "%s: --script needs --headless\n", build.name);
        return kHostFailure;
    }

    if (options.directory) {
        std::error_code error;
        if (!std::filesystem::is_directory(*options.directory, error)) {
            std::fprintf(stderr, "%s: --dir %s: %s\n", build.name,
                         options.directory->string().c_str(),
                         error ? error.message().c_str() : "not a folder");
            return kHostFailure;
        }
    }

    machine::MachineConfig config;
    config.display = build.display;
    if (options.directory) config.directory = *options.directory;
    // One front-end per game folder: a second one would overwrite what the first keeps.
    const machine::FolderLockAttempt folderLock = machine::lockHostFolder(config.directory);
    if (folderLock.result == machine::FolderLockAttempt::Result::inUse) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::absolute(config.directory, error);
        std::fprintf(stderr, "%s: the game folder %s is in use by another front-end\n", build.name,
                     (error ? config.directory : folder).string().c_str());
        return kHostFailure;
    }
    script.devices.applyTo(config);
    Captures captures(options.capture);
    SoundCaptures soundCaptures(options.capture, !options.noAudio);
    // The first of the capture files that could not be written.
    const auto captureFailure = [&] {
        return captures.failure().empty() ? soundCaptures.failure() : captures.failure();
    };
    if (!captureFailure().empty()) {
        std::fprintf(stderr, "%s: --capture: %s\n", build.name, captureFailure().c_str());
        return kHostFailure;
    }
    MidiPort midiPort;
    configureSound(options, config, midiPort, build.name);
    SoundFontMessages soundFontMessages(build.name);
    configureSoundFont(options.soundFont, config, soundFontMessages);

    installStopSignals();

    if (options.headless) {
        HeadlessHost host(std::move(script), captures, options.maxTimeMs);
        config.synthesizeAudio = soundCaptures.wantsAudio();
        AudioPump pump(soundCaptures, nullptr);
        host.setSound(&pump);
        machine::Machine machine(config, &host);
        host.attach(machine);
        soundCaptures.attach(machine);
        const int code = runProgram(machine, build);
        pump.finish(machine);
        return withWriteFailures(code, build.name, {{"--capture", captureFailure()}});
    }

    WindowHost host(options, captures);
    if (const Result<> opened = host.open(build.name); !opened) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", build.name,
                     opened.error().message.c_str());
        return kHostFailure;
    }
    // A gamepad plugged in at the start is the machine's stick A from the start.
    if (host.gamepadAttached()) config.stickA = true;
    InputRecorder recorder;
    if (options.recordInput) {
        if (const Result<> opened = recorder.open(*options.recordInput, config); !opened) {
            std::fprintf(stderr, "%s: --record-input: cannot write %s: %s\n", build.name,
                         options.recordInput->string().c_str(), opened.error().message.c_str());
            return kHostFailure;
        }
        host.setRecorder(&recorder);
    }
    AudioDevice audio(options.audioLatencyMs,
                      desktopAudioOutputs(build.name, options.audioLatencyMs));
    if (!options.noAudio) {
        if (const Result<> opened = audio.open(build.name); !opened)
            std::fprintf(stderr, "%s: no audio device: %s\n", build.name,
                         opened.error().message.c_str());
    }
    config.synthesizeAudio = audio.isOpen() || soundCaptures.wantsAudio();
    AudioPump pump(soundCaptures, audio.isOpen() ? &audio : nullptr);
    host.setSound(&pump);
    machine::Machine machine(config, &host);
    host.attach(machine);
    soundCaptures.attach(machine);
    const int code = runProgram(machine, build);
    pump.finish(machine);
    recorder.close();
    if (const auto size = host.windowedSize(); size && size != host.openedSize())
        saveWindowSize(build.name, settings, *size);
    if (options.audioStats) {
        const AudioDevice::Stats& stats = audio.stats();
        std::fprintf(stderr,
                     "%s: audio: %llu frames queued, %llu underruns (%llu held up), %llu frames "
                     "dropped, rate %+.2f..%+.2f %%, longest absence %llu ms\n",
                     build.name, static_cast<unsigned long long>(stats.framesQueued),
                     static_cast<unsigned long long>(stats.underruns),
                     static_cast<unsigned long long>(stats.underrunsHeldUp),
                     static_cast<unsigned long long>(stats.framesDropped),
                     100 * (stats.lowestRatio - 1), 100 * (stats.highestRatio - 1),
                     static_cast<unsigned long long>(stats.longestAbsenceMs));
    }
    const std::string recorded =
        recorder.failure().empty()
            ? std::string()
            : "cannot write " + options.recordInput->string() + ": " + recorder.failure();
    return withWriteFailures(code, build.name,
                             {{"--capture", captureFailure()}, {"--record-input", recorded}});
}

}  // namespace hosts
