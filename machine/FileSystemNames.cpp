#include "machine/FileSystemNames.h"

#include <string>

#include "machine/FileSystem.h"

namespace machine {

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

fs::path dosSpelling(const fs::path& directory, const fs::path& name) {
    const fs::path::string_type& wanted = name.native();
    fs::path::string_type found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        const fs::path file = entry.path().filename();
        const fs::path::string_type& spelling = file.native();
        if (spelling == wanted) return name;
        if (sameIgnoringCase(spelling, wanted) && (found.empty() || spelling < found))
            found = spelling;
    }
    return found.empty() ? name : fs::path(found);
}

bool HostFileSystem::isPlainName(const std::string& name) {
    if (name.empty() || name.size() > 12 || name == "." || name == "..") return false;
    for (const char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    }
    return true;
}

}  // namespace machine
