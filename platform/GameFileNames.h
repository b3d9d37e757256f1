// How DOS names reach the game folder, the same on every system: a name matches an
// existing file whatever the case of its ASCII letters, as on a DOS disk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace platform {

// Among the folder's entries, the one DOS would take for `name`: the name itself when it
// is there, otherwise the first spelling (in byte order) that differs from it only in the
// case of its ASCII letters (DOS upper-cases nothing else), otherwise the name as given,
// for a new file.
std::filesystem::path dosSpelling(const std::filesystem::path& directory,
                                  const std::filesystem::path& name);

// Every entry of the folder that DOS would take for `name`, in byte order.
std::vector<std::filesystem::path> dosSpellings(const std::filesystem::path& directory,
                                                const std::filesystem::path& name);

// A game folder that holds two spellings of param.dat or of score.dat is never safe to
// play in (the front-end and a DOS game could each take another one): the error says so
// in a line naming both files, without the program's name.
Result<> checkGameFileSpellings(const std::filesystem::path& directory);

}  // namespace platform
