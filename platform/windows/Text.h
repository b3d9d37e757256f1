// Windows' own texts: UTF-16 for the system's calls, one line for its errors.
#pragma once

#include <string>

namespace platform {

std::wstring wideText(const std::string& utf8);
std::string utf8Text(const std::wstring& wide);
// The system's message for an error code (GetLastError), on one line without its full stop.
std::string systemError(unsigned long code);

}  // namespace platform
