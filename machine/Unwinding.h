// The two things that unwind the program's stack out of a machine operation: an
// orderly stop the host asked for, and DOS terminate. Both are caught by name (the
// program's shut-down path, the host's start); they derive from std::exception only so
// that nothing unwinds that is not one.
#pragma once

#include <exception>

namespace machine {

// Thrown by a machine operation of the main program once the host has asked for an
// orderly stop (window closed, a signal, a break key). The program catches it and takes
// its normal shut-down path.
struct StopRequested : std::exception {
    const char* what() const noexcept override { return "stop requested"; }
};

// Thrown by DOS terminate; carries the process's exit code to the host.
struct ProgramExit : std::exception {
    explicit ProgramExit(int exitCode) : code(exitCode) {}
    const char* what() const noexcept override { return "program exit"; }
    int code = 0;
};

}  // namespace machine
