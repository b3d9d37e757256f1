// Runs a program and waits for it, without a shell: the arguments reach it as given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace launcher {

// How a program that ran ended: its exit code, or nothing when it did not exit normally
// (killed by a signal: then `signal` holds it).
struct Ended {
    std::optional<int> code;
    int signal = 0;
};
// Why a program could not be started (or waited for).
struct NotRun {
    std::string message;
    bool folder = false;  // the folder could not be entered: the program was not tried
};

// The program starts in `directory` with every signal at its default disposition and
// none blocked, whatever the launcher itself ignores or blocks.
platform::Result<Ended, NotRun> runProgram(const std::vector<std::string>& argv,
                                           const std::filesystem::path& directory);

// "SIGINT (Interrupt)".
std::string signalName(int signal);

// From now on a stop signal (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C and Ctrl-Break)
// is noted and passed on to the program runProgram runs, which then stops in order while
// the launcher waits for it. A signal the system sent to the whole process group (a
// Ctrl-C typed in the terminal, a terminal that closed) has reached that program already
// and is not sent again.
void catchStopSignals();
// The stop signal caught, or 0.
int stopSignal();

// A program named with a folder in its name ("./game", "bin/game") as the launcher's
// current folder means it, whatever folder it is started in; a bare name is left to the
// system's search (PATH). The program as it is then named, or why not when the current
// folder is not known.
platform::Result<std::string> fromCurrentFolder(const std::string& program);

}  // namespace launcher
