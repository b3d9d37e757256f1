/*
 * Opens C streams by wide path, finds the folder of the running program and names program files as
 * Windows does.
 */
#include "platform/Files.h"

#include <windows.h>

#include "platform/windows/Text.h"

namespace platform {

// No file size limit stops a Windows program.
void failWritesPastSizeLimit() {}

std::FILE* openStdioFile(const std::filesystem::path& path, const char* mode) {
    return _wfopen(path.c_str(), wideText(mode).c_str());
}

std::filesystem::path ownProgramFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        // A full buffer means the name was cut off, so the loop doubles it, 260 to 520 and so on,
        // until there is room to spare.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

std::string programFileName(const std::string& name) {
    return name + ".exe";
}

}  // namespace platform
