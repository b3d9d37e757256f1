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
    std::string error;
};

Outcome runProgram(const std::vector<std::string>& argv, const std::filesystem::path& directory);

}  // namespace launcher
