#include "machine/FileSystem.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/GameFileNames.h"

namespace machine {

namespace {

namespace fs = std::filesystem;

bool writeAll(int fd, std::span<const std::uint8_t> bytes, off_t offset) {
    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + total, bytes.size() - total,
                                   offset + static_cast<off_t>(total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        total += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::size_t> readAll(int fd, std::span<std::uint8_t> buffer) {
    std::size_t total = 0;
    while (total < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + total, buffer.size() - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

class ReadFile : public OpenFile {
  public:
    explicit ReadFile(int fd) : fd_(fd) {}
    ~ReadFile() override { close(); }
    std::optional<std::size_t> read(std::span<std::uint8_t> buffer) override {
        return readAll(fd_, buffer);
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

// The rename is on the disk only once the folder is.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Written to a temporary file beside the target, which takes the target's place when
// the file is closed.
class ReplacingFile : public OpenFile {
  public:
    ReplacingFile(int fd, fs::path temporary, fs::path target)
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
        if (!failed_ && ::rename(temporary_.c_str(), target_.c_str()) == 0) {
            syncFolder(target_.parent_path());
            return;
        }
        ::unlink(temporary_.c_str());
    }

  private:
    int fd_;
    bool failed_ = false;
    fs::path temporary_, target_;
};

// The file itself rewritten, for a folder that takes no new file. The bytes are kept until
// the file is closed and then written over the old ones in one go; when that fails, the
// old bytes are put back as far as the disk allows.
class RewrittenFile : public OpenFile {
  public:
    explicit RewrittenFile(int fd) : fd_(fd) {}
    ~RewrittenFile() override { close(); }
    std::optional<std::size_t> read(std::span<std::uint8_t>) override { return std::nullopt; }
    std::optional<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return bytes.size();
    }
    void close() override {
        if (fd_ < 0) return;
        rewrite();
        ::close(fd_);
        fd_ = -1;
    }

  private:
    void rewrite() {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return;
        std::vector<std::uint8_t> old(static_cast<std::size_t>(st.st_size));
        if (::lseek(fd_, 0, SEEK_SET) != 0) return;
        const auto count = readAll(fd_, old);
        if (!count || *count != old.size()) return;
        const auto newSize = static_cast<off_t>(bytes_.size());
        // Room for a longer file first, so that a full disk changes nothing.
        if (newSize > st.st_size && ::posix_fallocate(fd_, 0, newSize) != 0) {
            if (::ftruncate(fd_, st.st_size) != 0) {
            }
            return;
        }
        if (writeAll(fd_, bytes_, 0) && ::ftruncate(fd_, newSize) == 0 && ::fsync(fd_) == 0) {
            return;
        }
        if (writeAll(fd_, old, 0) && ::ftruncate(fd_, st.st_size) == 0) ::fsync(fd_);
    }

    int fd_;
    std::vector<std::uint8_t> bytes_;
};

class HostFolderLock : public FolderLock {
  public:
    explicit HostFolderLock(int fd) : fd_(fd) {}
    ~HostFolderLock() override { ::close(fd_); }

  private:
    int fd_;
};

std::string temporaryPrefix(const std::string& name) {
    return "." + name + ".new-";
}

// A process killed between writing a file and renaming it leaves its temporary file
// behind; the next one to write that file clears those whose writer no longer runs.
void removeStaleTemporaries(const fs::path& directory, const std::string& name) {
    const std::string prefix = temporaryPrefix(name);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        const std::string file = entry.path().filename().string();
        if (file.size() <= prefix.size() || file.compare(0, prefix.size(), prefix) != 0) continue;
        const char* digits = file.data() + prefix.size();
        const char* end = file.data() + file.size();
        pid_t pid = 0;
        const auto [last, failure] = std::from_chars(digits, end, pid);
        if (failure != std::errc{} || last != end || pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        fs::remove(entry.path(), ignored);
    }
}

// The folder's spelling of `name` (see dosSpelling); a name that is there as it is needs
// no look at the rest of the folder.
fs::path entryName(const fs::path& directory, const std::string& name) {
    struct stat st {};
    if (::lstat((directory / name).c_str(), &st) == 0) return name;
    return platform::dosSpelling(directory, name);
}

}  // namespace

std::unique_ptr<OpenFile> HostFileSystem::openRead(const std::string& name) {
    if (!isPlainName(name)) return nullptr;
    const fs::path path = directory_ / entryName(directory_, name);
    // A FIFO, a device or a folder counts as a file that cannot be opened; opening one
    // could block or act on the device, so it is never opened.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return nullptr;
    // It may have been swapped for another kind of file since.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<ReadFile>(fd);
}

std::unique_ptr<OpenFile> HostFileSystem::create(const std::string& name) {
    if (!isPlainName(name)) return nullptr;
    fs::path target = directory_ / entryName(directory_, name);
    struct stat old {};
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (exists) {
        if (S_ISLNK(old.st_mode)) {
            // The link's final target is replaced, in its own folder; a link that leads
            // nowhere gets nothing.
            char* real = ::realpath(target.c_str(), nullptr);
            if (real == nullptr) return nullptr;
            target = real;
            std::free(real);
            if (::stat(target.c_str(), &old) != 0) return nullptr;
        }
        // A folder, a FIFO or a device is not replaced by a file, and a file the user
        // may not write is left alone (as a read-only file under DOS).
        if (!S_ISREG(old.st_mode)) return nullptr;
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;
    }
    const fs::path folder = target.parent_path();
    const std::string file = target.filename().string();
    removeStaleTemporaries(folder, file);
    // A name of our own beside the target: the same folder, so the rename is atomic.
    const fs::path temporary = folder / (temporaryPrefix(file) + std::to_string(::getpid()));
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
        if (exists) {
            // The owner first: changing it may clear the set-id bits the mode then restores.
            // Only root may give a file to another owner; anyone else keeps the mode.
            if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            }
            if (::fchmod(fd, old.st_mode & 07777) != 0) {
            }
        }
        return std::make_unique<ReplacingFile>(fd, temporary, target);
    }
    if (!exists) return nullptr;
    // The folder takes no new file (the user may not write to it, or it has no room for
    // one), but the file itself may be written.
    const int inPlace = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (inPlace < 0) return nullptr;
    struct stat now {};
    if (::fstat(inPlace, &now) != 0 || !S_ISREG(now.st_mode) || now.st_ino != old.st_ino ||
        now.st_dev != old.st_dev) {
        ::close(inPlace);
        return nullptr;
    }
    return std::make_unique<RewrittenFile>(inPlace);
}

FolderLockAttempt lockHostFolder(const std::filesystem::path& directory) {
    FolderLockAttempt attempt;
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return attempt;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        attempt.result = FolderLockAttempt::Result::held;
        attempt.lock = std::make_unique<HostFolderLock>(fd);
        return attempt;
    }
    if (errno == EWOULDBLOCK) attempt.result = FolderLockAttempt::Result::inUse;
    ::close(fd);
    return attempt;
}

}  // namespace machine
