// The game folder as the launcher sees it: the first-start param.dat an installed launcher
// gives a folder of the player's own, and what a play left in param.dat.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace launcher {

// PREFIX/share/games/orbalon-frontend/NAME for a launcher in PREFIX/bin (or PREFIX/games);
// none when it is not there (a launcher in its build tree).
std::optional<std::filesystem::path> installedFile(const std::filesystem::path& binFolder,
                                                   const char* name);

// Makes the folder with its parents and, when it has no param.dat in any spelling, puts a
// copy of `firstStart` there (whole or not at all).
platform::Result<> prepareGameFolder(const std::filesystem::path& folder,
                                     const std::filesystem::path& firstStart);

// The bytes of the folder's param.dat (in whatever spelling it has); nothing when there
// is none or it cannot be read.
std::optional<std::vector<char>> paramBytes(const std::filesystem::path& folder);

// After a play: when param.dat still holds `choice`, the front-end's own 4-byte record,
// the game left no record (DOSBox closed, a game that never started). Read as the game's,
// it would give a made-up score with other devices, so it is replaced by the game's
// layout with first start 0, score 0 and the choice's input device and sound. The error
// is why a param.dat the game left no record in could not be replaced.
enum class PlayRecord { written, noneLeft };
platform::Result<PlayRecord> guardPlayRecord(const std::filesystem::path& folder,
                                             const std::vector<char>& choice);

}  // namespace launcher
