// A host that cannot go on, and the run has changed nothing yet (no window could be
// shown for its first picture): thrown out of a host callback, it passes through the
// machine and the program, whose shut-down never runs, so param.dat and score.dat stay
// as they were. The program has only read them by then.
#pragma once

#include <string>

namespace hosts {

struct HostFailure {
    std::string message;  // one line, without the program's name
};

}  // namespace hosts
