// How DOS names reach the game folder, the same on every system the host runs on.
#pragma once

#include <filesystem>

namespace machine {

// Among the folder's entries, the one DOS would take for `name`: the name itself when it
// is there, otherwise the first spelling (in byte order) that differs from it only in the
// case of its ASCII letters (DOS upper-cases nothing else), otherwise the name as given,
// for a new file.
std::filesystem::path dosSpelling(const std::filesystem::path& directory,
                                  const std::filesystem::path& name);

}  // namespace machine
