// The start of both programs: host options, the machine, the program, the exit code.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "machine/MachineConfig.h"
#include "machine/MachineFwd.h"
#include "video/Screen.h"

namespace hosts {

struct Build {
    const char* name;  // frontend_ega or frontend_cga
    machine::DisplayKind display;
    std::function<std::unique_ptr<video::Screen>(machine::Pc&)> makeScreen;
};

// The program's start on the host this build has (the desktop's, or a web page's).
int runHost(int argc, char** argv, const Build& build);

// The program on a machine a host drives: its exit code, or the failure's where the host
// cannot go on (HostFailure), its line said by `sayFailure` (without the program's name),
// which gives that code; by default platform::sayFailure, on standard error.
using FailureSay = std::function<int(const std::string& line)>;
int runProgram(machine::Pc& machine, const Build& build, const FailureSay& sayFailure = {});

}  // namespace hosts
