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

// From now on a Ctrl-C (SIGINT; on Windows Ctrl-C and Ctrl-Break) only sets a flag.
void catchInterrupt();
bool interrupted();

}  // namespace launcher
