// One Windows command line from separate arguments, quoted so that the C runtime (and
// CommandLineToArgvW) of the program started splits it back into the same arguments.
#pragma once

#include <string>
#include <vector>

namespace platform {

std::wstring commandLine(const std::vector<std::string>& arguments);

}  // namespace platform
