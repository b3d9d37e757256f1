/*
 * Serves the system-dependent calls of Files.h through signal, fopen and /proc.
 */
#include "platform/Files.h"

#include <csignal>

namespace platform {

void failWritesPastSizeLimit() {
    // Once the signal is ignored, such a write returns EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
}

std::FILE* openStdioFile(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

std::filesystem::path ownProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without a readable /proc link the folder is empty.
    return error ? std::filesystem::path() : self.parent_path();
}

std::string programFileName(const std::string& name) {
    return name;
}

}  // namespace platform
