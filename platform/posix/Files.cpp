#include "platform/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// The temporary file, written and on the disk; false with `error` (and no file left).
bool writeTemporary(const std::filesystem::path& temporary, std::span<const char> bytes,
                    std::string& error) {
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = temporary.string() + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const int writeErrno = errno;
    const bool written = done == bytes.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written) {
        error = temporary.string() + ": " + std::strerror(written ? errno : writeErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool replaceFile(const std::filesystem::path& path, std::span<const char> bytes,
                 std::string& error) {
    const std::filesystem::path temporary = path.string() + ".new";
    if (!writeTemporary(temporary, bytes, error)) return false;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path.string() + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool createFileOnce(const std::filesystem::path& path, std::span<const char> bytes,
                    std::string& error) {
    const std::filesystem::path temporary =
        path.parent_path() / ("." + path.filename().string() + ".first-start");
    if (!writeTemporary(temporary, bytes, error)) return false;
    // A link fails rather than replace a file that came meanwhile.
    const bool linked = ::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST;
    const int linkErrno = errno;
    ::unlink(temporary.c_str());
    if (!linked) error = path.string() + ": " + std::strerror(linkErrno);
    return linked;
}

std::FILE* openStdioFile(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool moveOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::filesystem::path ownProgramFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

std::string programFileName(const std::string& name) {
    return name;
}

}  // namespace platform
