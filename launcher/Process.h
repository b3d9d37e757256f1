// Runs a program and waits for it, without a shell: the arguments reach it as given.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

// The exit code, or nothing when the program could not be started or did not exit
// normally (killed by a signal: then `signal` holds it).
struct Outcome {
    std::optional<int> code;
    int signal = 0;
    std::string error;         // why it could not be started
    bool folderError = false;  // the error is the folder's, not the program's
};

// The program starts in `directory` with every signal at its default disposition and
// none blocked, whatever the launcher itself ignores or blocks.
Outcome runProgram(const std::vector<std::string>& argv, const std::filesystem::path& directory);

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
// system's search (PATH). False with the reason when the current folder is not known.
bool fromCurrentFolder(std::string& program, std::string& error);

}  // namespace launcher
