/*
 * Takes a program from its arguments to its exit code. runHost reads the options, answers those
 * that need no run, prepares the machine's configuration and sound, and then drives the program on
 * a window or a headless host. Both ways end in runOnHost, which is handed a callback that calls
 * runProgram. The configuration has to be complete before that, so each step that changes it comes
 * earlier.
 */
#include "hosts/Run.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <utility>

#include "data/Assets.h"
#include "hosts/MessageText.h"
#include "hosts/ProgramSettings.h"
#include "hosts/core/Audio.h"
#include "hosts/core/HeadlessHost.h"
#include "hosts/core/RunSetup.h"
#include "hosts/core/Signals.h"
#include "hosts/core/SoundFontGain.h"
#include "hosts/core/SoundFontSearch.h"
#include "hosts/window/AudioOutputs.h"
#include "hosts/window/FailureBox.h"
#include "hosts/window/MidiPort.h"
#include "hosts/window/WindowHost.h"
#include "machine/FileSystem.h"
#include "machine/Machine.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "soundfont/GmSynth.h"

namespace hosts {

namespace {

// --audio-stats: what the audio queue went through.
void printAudioStats(const char* program, const AudioDevice::Stats& stats) {
    // The ratios are printed as their distance from 1 in per cent: 1.005 shows as +0.50.
    std::fprintf(
        stderr,
        "%s: audio: %llu frames queued, %llu underruns (%llu held up), %llu frames "
        "dropped, rate %+.2f..%+.2f %%, longest absence %llu ms, ran long by up to %llu ms\n",
        program, static_cast<unsigned long long>(stats.framesQueued),
        static_cast<unsigned long long>(stats.underruns),
        static_cast<unsigned long long>(stats.underrunsHeldUp),
        static_cast<unsigned long long>(stats.framesDropped), 100 * (stats.lowestRatio - 1),
        100 * (stats.highestRatio - 1), static_cast<unsigned long long>(stats.longestAbsenceMs),
        static_cast<unsigned long long>(stats.longestLeadMs));
}

// Runs the program in a window. A window or an input recording that cannot be opened ends the
// start, but a missing audio device costs one line on stderr and the run goes on.
int runWindow(const RunOptions& run, RunSetup& setup, const Build& build) {
    const HostOptions& options = run.options;
    WindowHost host(options, *setup.captures);
    if (const Result<> opened = host.open(build.name); !opened)
        return sayStartFailure(build.name, "cannot open a window: " + opened.error().message);
    // A gamepad plugged in at the start is the machine's stick A from the start.
    if (host.gamepadAttached()) setup.config.stickA = true;
    InputRecorder recorder;
    // The recorder is given the configuration, so this has to come after the gamepad has settled
    // stickA.
    if (options.recordInput) {
        if (const Result<> opened = recorder.open(*options.recordInput, setup.config); !opened) {
            return sayStartFailure(
                build.name, "--record-input: cannot write " +
                                quotedText(platform::utf8FromPath(*options.recordInput)) + ": " +
                                opened.error().message);
        }
        host.setRecorder(&recorder);
    }
    // Made even with --no-audio, because runOnHost and the statistics below use it; it is then
    // just not opened.
    AudioDevice audio(options.audioLatencyMs,
                      desktopAudioOutputs(build.name, options.audioLatencyMs));
    audio.setVolume(options.volumePercent);
    if (!options.noAudio) {
        if (const Result<> opened = audio.open(build.name); !opened)
            std::fprintf(stderr, "%s: no audio device: %s\n", build.name,
                         opened.error().message.c_str());
    }
    return runOnHost(
        host, setup, &audio, build.name,
        [&](machine::Machine& machine) {
            return runProgram(machine, build, [&](const std::string& line) {
                return sayWindowFailure(build.name, line);
            });
        },
        [&] {
            // A window still at the size it opened with leaves the settings file untouched.
            if (const auto size = host.windowedSize(); size && size != host.openedSize())
                saveWindowSize(build.name, run.settings, *size);
            if (options.audioStats) printAudioStats(build.name, audio.stats());
        });
}

}  // namespace

int runHost(int argc, char** argv, const Build& build) {
    // Both calls come before the first output, so that even a bad option is reported under them.
    platform::failWritesPastSizeLimit();
    platform::useParentConsole();
    const Result<RunOptions> read =
        readRunOptions(build.name, platform::programArguments(argc, argv));
    // Without options it is not known whether the run is headless, so `fail`, which depends on
    // that, cannot be used yet.
    if (!read) return sayStartFailure(build.name, read.error().message);
    const HostOptions& options = read->options;
    // A start that fails says why in one line; a headless run (tests, automation) in no box.
    const auto fail = [&](const std::string& line) {
        return sayStartFailure(build.name, line, !options.headless);
    };
    if (options.help) {
        std::cout << hostOptionsHelp(build.name);
        return 0;
    }
    if (options.version) {
        std::cout << build.name << " " << FRONTEND_VERSION << "\n";
        return 0;
    }
    // This, the help and the version return before setUpRun, and so does --write-settings below:
    // none of them needs a machine.
    if (options.listMidiPorts) return printMidiPorts(build.name);
    if (options.recordInput && options.headless)
        return fail("--record-input records a window run, not --headless");
    if (options.writeSettings)
        return writeProgramSettings(build.name, read->settings, read->commandLine,
                                    SettingUser::frontEnd);

    Result<RunSetup> setup = setUpRun(options);
    if (!setup) return fail(setup.error().message);
    machine::MachineConfig& config = setup->config;
    // The display comes from the build, not from an option, and is set before the configuration
    // goes to the sound setup.
    config.display = build.display;
    // This and the SoundFont objects below stand in runHost's own scope, so they last until the
    // host has finished.
    MidiPort midiPort;
    configureSound(options, config, midiPort, build.name);
    SoundFontMessages soundFontMessages(build.name);
    SoundFontGains soundFontGains(
        SoundFontGains::defaultCacheFile(),
        SoundFontGains::songMeasure(data::menuSong(), &soundfont::GmSynth::renderSong));
    // The messages must know the gains before configureSoundFont is given them.
    soundFontMessages.setGains(&soundFontGains);
    configureSoundFont(options.soundFont,
                       {&soundfont::GmSynth::make, &soundfont::GmSynth::libraryDefaultSoundFont},
                       config, soundFontMessages);

    // Installed once for both kinds of run, before either host exists.
    installStopSignals();

    if (!options.headless) return runWindow(*read, *setup, build);
    // The script moves into the host, so setup->script must not be read after this; the rest of
    // the setup still goes to runOnHost.
    HeadlessHost host(std::move(setup->script), *setup->captures, options.maxTimeMs);
    // A headless run has no audio device, and its failures go to standard error because runProgram
    // gets no other way to say them.
    return runOnHost(host, *setup, nullptr, build.name,
                     [&](machine::Machine& machine) { return runProgram(machine, build); });
}

}  // namespace hosts
