/*
 * Runs the front-end on a machine and turns the exception that ends it into an exit code.
 */
#include "frontend/Program.h"
#include "hosts/Run.h"
#include "hosts/core/HostFailure.h"
#include "machine/Pc.h"
#include "machine/Unwinding.h"
#include "platform/Console.h"

namespace hosts {

int runProgram(machine::Pc& machine, const Build& build, const FailureSay& sayFailure) {
    // Made before the program, which is given *screen, and so destroyed after it, also when an
    // exception ends the run.
    const std::unique_ptr<video::Screen> screen = build.makeScreen(machine);
    auto program = std::make_unique<frontend::Program>(machine, *screen);
    try {
        program->runFrontEnd();
    } catch (const machine::ProgramExit& exit) {
        return exit.code;
    } catch (const HostFailure& failure) {
        return sayFailure ? sayFailure(failure.what())
                          : platform::sayFailure(build.name, failure.what());
    }
}

}  // namespace hosts
