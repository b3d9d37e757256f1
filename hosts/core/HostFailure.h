// A host that cannot go on, and the run has changed nothing yet (no window could be
// shown for its first picture): thrown out of a host callback, it passes through the
// machine and the program, whose shut-down never runs, so param.dat and score.dat stay
// as they were. The program has only read them by then. The program's run catches it
// and ends with the failure's exit code (runProgram).
#pragma once

#include <stdexcept>

namespace hosts {

struct HostFailure : std::runtime_error {
    // One line, without the program's name.
    using std::runtime_error::runtime_error;
};

}  // namespace hosts
