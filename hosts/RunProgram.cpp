#include <cstdio>

#include "frontend/Program.h"
#include "hosts/Run.h"
#include "hosts/core/HostFailure.h"
#include "hosts/core/RunSetup.h"
#include "machine/Pc.h"
#include "machine/Unwinding.h"

namespace hosts {

int runProgram(machine::Pc& machine, const Build& build, const FailureSay& sayFailure) {
    const std::unique_ptr<video::Screen> screen = build.makeScreen(machine);
    auto program = std::make_unique<frontend::Program>(machine, *screen);
    try {
        program->runFrontEnd();
    } catch (const machine::ProgramExit& exit) {
        return exit.code;
    } catch (const HostFailure& failure) {
        if (sayFailure)
            sayFailure(failure.message);
        else
            std::fprintf(stderr, "%s: %s\n", build.name, failure.message.c_str());
        return kHostFailure;
    }
}

}  // namespace hosts
