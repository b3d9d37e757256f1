// Text that crosses between the programs and the system: paths, the command line, the
// environment. Inside the programs every text is UTF-8. A path is made from it and said
// in it only here, because Windows' std::filesystem reads and writes a narrow string in
// a code page of its own (é in UTF-8 would become two characters), whatever the
// program's manifest says; std::u8string is UTF-8 on every system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8FromPath(const std::filesystem::path& path);

// The program's arguments after its own name, in UTF-8 (on Windows from the wide
// command line, which holds every character the narrow one may not).
std::vector<std::string> programArguments(int argc, char** argv);

// An environment variable's value in UTF-8; none when it is not set.
std::optional<std::string> environmentValue(const char* name);

}  // namespace platform
