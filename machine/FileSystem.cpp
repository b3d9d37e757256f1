#include "machine/FileSystem.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace machine {

namespace {

class ReadFile : public OpenFile {
  public:
    explicit ReadFile(int fd) : fd_(fd) {}
    ~ReadFile() override { close(); }
    std::optional<std::size_t> read(std::span<std::uint8_t> buffer) override {
        std::size_t total = 0;
        while (total < buffer.size()) {
            const ssize_t n = ::read(fd_, buffer.data() + total, buffer.size() - total);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            total += static_cast<std::size_t>(n);
        }
        return total;
    }
    std::optional<std::size_t> write(std::span<const std::uint8_t>) override {
        return std::nullopt;
    }
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// Written to a temporary file beside the target, which takes the target's place when
// the file is closed.
class ReplacingFile : public OpenFile {
  public:
    ReplacingFile(int fd, std::filesystem::path temporary, std::filesystem::path target)
        : fd_(fd), temporary_(std::move(temporary)), target_(std::move(target)) {}
    ~ReplacingFile() override { close(); }
    std::optional<std::size_t> read(std::span<std::uint8_t>) override { return std::nullopt; }
    std::optional<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        std::size_t total = 0;
        while (total < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + total, bytes.size() - total);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failed_ = true;
                return std::nullopt;
            }
            total += static_cast<std::size_t>(n);
        }
        return total;
    }
    void close() override {
        if (fd_ < 0) return;
        if (::fsync(fd_) != 0) failed_ = true;
        if (::close(fd_) != 0) failed_ = true;
        fd_ = -1;
        std::error_code error;
        if (!failed_) std::filesystem::rename(temporary_, target_, error);
        if (failed_ || error) std::filesystem::remove(temporary_, error);
    }

  private:
    int fd_;
    bool failed_ = false;
    std::filesystem::path temporary_, target_;
};

std::string temporaryPrefix(const std::string& name) {
    return "." + name + ".new-";
}

// A process killed between writing a file and renaming it leaves its temporary file
// behind; the next one to write that file clears those whose writer no longer runs.
void removeStaleTemporaries(const std::filesystem::path& directory, const std::string& name) {
    const std::string prefix = temporaryPrefix(name);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string file = entry.path().filename().string();
        if (file.size() <= prefix.size() || file.compare(0, prefix.size(), prefix) != 0) continue;
        const char* digits = file.data() + prefix.size();
        const char* end = file.data() + file.size();
        pid_t pid = 0;
        const auto [last, failure] = std::from_chars(digits, end, pid);
        if (failure != std::errc{} || last != end || pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
    }
}

}  // namespace

bool HostFileSystem::isPlainName(const std::string& name) {
    if (name.empty() || name.size() > 12 || name == "." || name == "..") return false;
    for (const char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    }
    return true;
}

std::unique_ptr<OpenFile> HostFileSystem::openRead(const std::string& name) {
    if (!isPlainName(name)) return nullptr;
    const int fd = ::open((directory_ / name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<ReadFile>(fd);
}

std::unique_ptr<OpenFile> HostFileSystem::create(const std::string& name) {
    if (!isPlainName(name)) return nullptr;
    const std::filesystem::path target = directory_ / name;
    std::error_code error;
    if (std::filesystem::is_directory(target, error)) return nullptr;
    removeStaleTemporaries(directory_, name);
    // A name of our own beside the target: the same directory, so the rename is atomic.
    const std::filesystem::path temporary =
        directory_ / (temporaryPrefix(name) + std::to_string(::getpid()));
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return nullptr;
    return std::make_unique<ReplacingFile>(fd, temporary, target);
}

}  // namespace machine
