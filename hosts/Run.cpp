#include "hosts/Run.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "frontend/Program.h"
#include "hosts/Audio.h"
#include "hosts/AudioMidiPort.h"
#include "hosts/Captures.h"
#include "hosts/HeadlessHost.h"
#include "hosts/HostOptions.h"
#include "hosts/Script.h"
#include "hosts/Signals.h"
#include "hosts/WindowHost.h"

namespace hosts {

namespace {

constexpr int kUsageError = 2;

int runProgram(machine::Machine& machine, const Build& build) {
    const std::unique_ptr<video::Screen> screen = build.makeScreen(machine);
    auto program = std::make_unique<frontend::Program>(machine, *screen);
    try {
        program->runFrontEnd();
    } catch (const machine::ProgramExit& exit) {
        return exit.code;
    }
}

}  // namespace

int runHost(int argc, char** argv, const Build& build) {
    const OptionsResult parsed = parseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::fprintf(stderr, "%s: %s\n", build.name, parsed.error.c_str());
        return kUsageError;
    }
    const HostOptions& options = *parsed.options;
    if (options.help) {
        std::cout << hostOptionsHelp(build.name);
        return 0;
    }
    if (options.listMidiPorts) return printMidiPorts(build.name);

    Script script;
    if (options.script) {
        std::ifstream in(*options.script, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read script %s\n", build.name,
                         options.script->c_str());
            return kUsageError;
        }
        std::ostringstream text;
        text << in.rdbuf();
        ScriptError error;
        auto parsedScript = parseScript(text.str(), error);
        if (!parsedScript) {
            std::fprintf(stderr, "%s: %s:%d: %s\n", build.name, options.script->c_str(), error.line,
                         error.message.c_str());
            return kUsageError;
        }
        script = std::move(*parsedScript);
    }

    machine::MachineConfig config;
    config.display = build.display;
    if (options.directory) config.directory = *options.directory;
    script.devices.applyTo(config);
    AlsaMidiPort midiPort;
    configureSound(options, config, midiPort, build.name);
    SoundCaptures soundCaptures(options.capture, !options.noAudio);

    installStopSignals();
    Captures captures(options.capture);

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
        return code;
    }

    if (!script.events.empty()) {
        std::fprintf(stderr, "%s: --script needs --headless\n", build.name);
        return kUsageError;
    }
    WindowHost host(options, captures);
    if (!host.open(build.name)) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", build.name, host.error().c_str());
        return 1;
    }
    // A gamepad plugged in at the start is the machine's stick A from the start.
    if (host.gamepadAttached()) config.stickA = true;
    InputRecorder recorder;
    if (options.recordInput) {
        if (!recorder.open(*options.recordInput, config)) {
            std::fprintf(stderr, "%s: cannot write %s\n", build.name, options.recordInput->c_str());
            return kUsageError;
        }
        host.setRecorder(&recorder);
    }
    AudioDevice audio(options.audioLatencyMs);
    std::string audioError;
    if (!options.noAudio && !audio.open(build.name, audioError)) {
        std::fprintf(stderr, "%s: no audio device: %s\n", build.name, audioError.c_str());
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
                     static_cast<unsigned long long>(stats.longestAbsence_ms));
    }
    return code;
}

}  // namespace hosts
