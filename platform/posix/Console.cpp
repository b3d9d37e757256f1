/*
 * Asks isatty whether standard error is a terminal; useParentConsole does nothing.
 */
#include "platform/Console.h"

#include <unistd.h>

namespace platform {

void useParentConsole() {}

bool errorsReachATerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace platform
