// The start of both programs: host options, the machine, the program, the exit code.
#pragma once

#include <functional>
#include <memory>

#include "machine/Machine.h"
#include "video/Screen.h"

namespace hosts {

struct Build {
    const char* name;  // frontend_ega or frontend_cga
    machine::DisplayKind display;
    std::function<std::unique_ptr<video::Screen>(machine::Machine&)> makeScreen;
};

int runHost(int argc, char** argv, const Build& build);

}  // namespace hosts
