/*
 * Gives the rest of the program its arguments without the program name, and environment values in
 * which unset and empty stay distinct.
 */
#include <cstdlib>

#include "platform/Text.h"

namespace platform {

std::vector<std::string> programArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace platform
