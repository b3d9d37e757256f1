/*
 * Checks a DOS name by its length and characters alone, before openRead and create join it to the
 * folder.
 */
#include <string>

#include "machine/FileSystem.h"

namespace machine {

bool HostFileSystem::isPlainName(const std::string& name) {
    if (name.empty() || name.size() > 12 || name == "." || name == "..") return false;
    for (const char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    }
    return true;
}

}  // namespace machine
