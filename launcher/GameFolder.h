// The game folder of an installed launcher started without one: a folder of the player's
// own, which gets the first-start param.dat that is installed with the programs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace launcher {

// PREFIX/share/orbalon-frontend/param.dat for a launcher in PREFIX/bin; none when it is
// not there (a launcher in its build tree).
std::optional<std::filesystem::path> installedFirstStart(const std::filesystem::path& binFolder);

// Makes the folder with its parents and, when it has no param.dat, puts a copy of
// `firstStart` there (whole or not at all). False with the reason in `error`.
bool prepareGameFolder(const std::filesystem::path& folder, const std::filesystem::path& firstStart,
                       std::string& error);

}  // namespace launcher
