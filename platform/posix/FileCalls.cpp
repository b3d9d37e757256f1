// The file calls on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "../FileCalls.h"

namespace platform::calls {

namespace {

int fdOf(const NativeFile& file) {
    return static_cast<int>(file.get());
}

bool failed(std::string& error) {
    error = std::strerror(errno);
    return false;
}

// Calls `step(done)` (a read or write of what is left, `done` bytes in) until `size`
// bytes are done; a read that finds the end stops early, a write that moves nothing is a
// full disk. The bytes done, or nothing on a failure.
template <typename Step>
std::optional<std::size_t> transfer(std::size_t size, bool reading, Step step, std::string& error) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed(error);
            return std::nullopt;
        }
        if (n == 0) {
            if (reading) break;
            error = std::strerror(ENOSPC);
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

bool NativeFile::close() {
    if (!valid()) return true;
    const int fd = static_cast<int>(release());
    return ::close(fd) == 0;
}

PathState pathState(const std::filesystem::path& path) {
    PathState state;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return state;
    state.exists = true;
    state.link = S_ISLNK(st.st_mode);
    if (state.link && ::stat(path.c_str(), &st) != 0) return state;
    state.regular = S_ISREG(st.st_mode);
    state.writable = state.regular && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    return state;
}

std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& path,
                                                std::string& error) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        failed(error);
        return std::nullopt;
    }
    std::filesystem::path target = real;
    std::free(real);
    return target;
}

NativeFile openForReading(const std::filesystem::path& path, std::string& error) {
    // Looked at before it is opened: opening a FIFO without a writer blocks, and opening
    // a device may act on it.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        failed(error);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        return {};
    }
    NativeFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid()) {
        failed(error);
        return {};
    }
    // It may have been swapped for another kind of file since.
    const int fd = fdOf(file);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = "it is not a regular file";
        return {};
    }
    return file;
}

std::optional<std::size_t> readFrom(NativeFile& file, std::span<std::uint8_t> buffer,
                                    std::string& error) {
    return transfer(
        buffer.size(), true,
        [&](std::size_t done) {
            return ::read(fdOf(file), buffer.data() + done, buffer.size() - done);
        },
        error);
}

NativeFile createTemporary(const std::filesystem::path& path, std::string& error) {
    NativeFile file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!file.valid()) failed(error);
    return file;
}

bool writeAll(NativeFile& file, std::span<const std::uint8_t> bytes, std::string& error) {
    return transfer(
               bytes.size(), false,
               [&](std::size_t done) {
                   return ::write(fdOf(file), bytes.data() + done, bytes.size() - done);
               },
               error)
        .has_value();
}

bool flushToDisk(NativeFile& file, std::string& error) {
    return ::fsync(fdOf(file)) == 0 || failed(error);
}

void takeAttributes(NativeFile& replacement, const std::filesystem::path& old) {
    struct stat st {};
    if (::stat(old.c_str(), &st) != 0) return;
    // The owner first: changing it may clear the set-id bits the mode then restores. Only
    // root may give a file to another owner; anyone else keeps the mode.
    if (::fchown(fdOf(replacement), st.st_uid, st.st_gid) != 0) {
    }
    if (::fchmod(fdOf(replacement), st.st_mode & 07777) != 0) {
    }
}

bool moveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& target,
                   bool, std::string& error) {
    return ::rename(temporary.c_str(), target.c_str()) == 0 || failed(error);
}

bool moveIfAbsent(const std::filesystem::path& temporary, const std::filesystem::path& target,
                  bool& existed, std::string& error) {
    // A hard link fails rather than replace a file that came meanwhile; the temporary
    // name is removed by the caller.
    if (::link(temporary.c_str(), target.c_str()) == 0) return true;
    existed = errno == EEXIST;
    return failed(error);
}

void flushFolder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void removeFile(const std::filesystem::path& path) {
    ::unlink(path.c_str());
}

NativeFile openInPlace(const std::filesystem::path& path, std::string& error) {
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0) {
        failed(error);
        return {};
    }
    NativeFile file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid()) {
        failed(error);
        return {};
    }
    struct stat now {};
    if (::fstat(fdOf(file), &now) != 0 || !S_ISREG(now.st_mode) || now.st_ino != before.st_ino ||
        now.st_dev != before.st_dev) {
        error = "it changed while it was opened";
        return {};
    }
    return file;
}

std::optional<std::uint64_t> fileSize(NativeFile& file, std::string& error) {
    struct stat st {};
    if (::fstat(fdOf(file), &st) != 0) {
        failed(error);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::size_t> readAt(NativeFile& file, std::uint64_t offset,
                                  std::span<std::uint8_t> buffer, std::string& error) {
    return transfer(
        buffer.size(), true,
        [&](std::size_t done) {
            return ::pread(fdOf(file), buffer.data() + done, buffer.size() - done,
                           static_cast<off_t>(offset + done));
        },
        error);
}

bool writeAt(NativeFile& file, std::uint64_t offset, std::span<const std::uint8_t> bytes,
             std::string& error) {
    return transfer(
               bytes.size(), false,
               [&](std::size_t done) {
                   return ::pwrite(fdOf(file), bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
               },
               error)
        .has_value();
}

bool reserve(NativeFile& file, std::uint64_t size, std::string& error) {
    const int code = ::posix_fallocate(fdOf(file), 0, static_cast<off_t>(size));
    if (code == 0) return true;
    error = std::strerror(code);
    return false;
}

bool setSize(NativeFile& file, std::uint64_t size, std::string& error) {
    return ::ftruncate(fdOf(file), static_cast<off_t>(size)) == 0 || failed(error);
}

std::string shownPath(const std::filesystem::path& path) {
    return path.string();
}

std::uint64_t ownProcess() {
    return static_cast<std::uint64_t>(::getpid());
}

bool processMayRun(std::uint64_t process) {
    // No process has a number beyond pid_t's (and kill() would take -1 for every one).
    if (process > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return true;
    // Another user's process that runs answers EPERM.
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH;
}

LockResult lockFolder(const std::filesystem::path& folder, NativeFile& lock) {
    // The folder itself is locked, so no file is made in it.
    NativeFile fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return LockResult::unsupported;
    if (::flock(fdOf(fd), LOCK_EX | LOCK_NB) == 0) {
        lock = std::move(fd);
        return LockResult::held;
    }
    return errno == EWOULDBLOCK ? LockResult::inUse : LockResult::unsupported;
}

}  // namespace platform::calls
