/*
 * Finds the files that a DOS name stands for by comparing it with the folder's entries, ASCII case
 * aside. dosSpellings scans and sorts the matches; dosSpelling picks one of them, and
 * checkGameFileSpellings reports an error when a game file has several. No result is kept, so each
 * call reads the folder again.
 */
#include "platform/GameFileNames.h"

#include <algorithm>

#include "platform/Text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Either system's own characters: char on POSIX systems, wchar_t on Windows.
template <typename Char>
Char lowerAscii(Char c) {
    return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

bool sameIgnoringCase(const fs::path::string_type& a, const fs::path::string_type& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace

std::vector<fs::path> dosSpellings(const fs::path& directory, const fs::path& name) {
    std::vector<fs::path> found;
    std::error_code error;
    // A folder that cannot be opened sets `error` and gives an empty range, which then looks like
    // no match.
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        const fs::path file = entry.path().filename();
        if (sameIgnoringCase(file.native(), name.native())) found.push_back(file);
    }
    // Directory order is unspecified; sorting makes the pick below repeatable.
    std::sort(found.begin(), found.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return found;
}

fs::path dosSpelling(const fs::path& directory, const fs::path& name) {
    const std::vector<fs::path> found = dosSpellings(directory, name);
    // With PARAM.DAT and param.dat present, param.dat returns itself, but Param.dat gets
    // PARAM.DAT, since 'P' sorts before 'p'.
    if (found.empty() || std::find(found.begin(), found.end(), name) != found.end()) return name;
    return found.front();
}

Result<> checkGameFileSpellings(const fs::path& directory) {
    for (const char* name : {"param.dat", "score.dat"}) {
        const std::vector<fs::path> found = dosSpellings(directory, name);
        if (found.size() < 2) continue;
        std::error_code error;
        const fs::path folder = fs::absolute(directory, error);
        return Error{"the game folder " + utf8FromPath(error ? directory : folder) +
                     " holds both " + utf8FromPath(found[0]) + " and " + utf8FromPath(found[1]) +
                     ", which a DOS program takes for one file; keep one of them"};
    }
    return Ok{};
}

}  // namespace platform
