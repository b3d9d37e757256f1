/*
 * Prints a program's failure line on standard error and supplies its exit code.
 */
#include "platform/Console.h"

#include <cstdio>

#include "platform/Result.h"

namespace platform {

int sayFailure(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    std::fflush(stderr);
    return kFailureExit;
}

}  // namespace platform
