// From the command line and the settings file to what a run needs before any host opens:
// the options, the script, the machine's configuration, the game folder's lock and the
// captures; and the run's tail, the same on every host: the machine made, the program run
// on it, the last sound out, what could not be written said.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/ProgramSettings.h"
#include "hosts/core/Audio.h"
#include "hosts/core/Captures.h"
#include "hosts/core/Host.h"
#include "hosts/core/HostOptions.h"
#include "hosts/core/Result.h"
#include "hosts/core/Script.h"
#include "hosts/core/SoundCaptures.h"
#include "machine/FileSystem.h"
#include "machine/MachineConfig.h"

namespace hosts {

// The options of a run: the settings file's keys first, so the command line takes their
// place.
struct RunOptions {
    ProgramSettings settings;
    std::vector<std::string> commandLine;
    HostOptions options;
};
Result<RunOptions> readRunOptions(const char* program, std::vector<std::string> commandLine);

// What the options make of the run: its script read and parsed, the game folder checked
// and locked, the machine's configuration, the capture files made.
struct RunSetup {
    Script script;
    machine::MachineConfig config;
    machine::FolderLockAttempt folderLock;  // held for the whole run
    // The game folder's files, which say what could not be saved.
    std::unique_ptr<machine::HostFileSystem> gameFiles;
    std::unique_ptr<Captures> captures;
    std::unique_ptr<SoundCaptures> soundCaptures;

    // The first of the capture files that could not be written.
    std::string captureFailure() const {
        return captures->failure().empty() ? soundCaptures->failure() : captures->failure();
    }
};
Result<RunSetup> setUpRun(const HostOptions& options);

// Runs the program on the machine made for `host`; its exit code, or kFailureExit when
// the run could not write what it was asked to or could not save param.dat (each said
// once, with the program's name). A score.dat that could not be saved is said, and the
// exit code stays the program's. A host failure known before the program starts (a bad
// option or script, captures or a recording that cannot be written, no window for the
// first picture) ends the start with kFailureExit too, and nothing else happened:
// param.dat and score.dat are as they were.
// `audio` is the host's audio device, or null; `afterProgram` runs once the host has
// finished, before the failures are said.
using ProgramRun = std::function<int(machine::Machine&)>;
int runOnHost(Host& host, RunSetup& setup, AudioDevice* audio, const char* program,
              const ProgramRun& runProgram, const std::function<void()>& afterProgram = {});

}  // namespace hosts
