// The whole-file writer and reader, the same on every system; what differs lies in the
// system calls of FileCalls.h.
#include "platform/Files.h"

#include <vector>

#include "FileCalls.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

std::string said(const fs::path& path, const std::string& reason) {
    return calls::shownPath(path) + ": " + reason;
}

std::span<const std::uint8_t> asBytes(std::span<const char> bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// `.NAME.new-`: the start of the names of a file's temporary files, in the system's own
// characters (any name reaches the file system as it is).
fs::path::string_type temporaryPrefix(const fs::path& file) {
    fs::path prefix = ".";
    prefix += file.filename();
    prefix += ".new-";
    return prefix.native();
}

fs::path temporaryFor(const fs::path& file) {
    fs::path name = temporaryPrefix(file);
    name += std::to_string(calls::ownProcess());
    return file.parent_path() / name;
}

// The process number that ends a temporary file's name, or nothing for another name.
std::optional<std::uint64_t> writerOf(const fs::path::string_type& name,
                                      const fs::path::string_type& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::uint64_t process = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const auto c = name[i];
        if (c < '0' || c > '9' || process > 0xFFFF'FFFF'FFFFull) return std::nullopt;
        process = process * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return process;
}

// A process killed between writing a file and moving it leaves its temporary file
// behind; the next one to write that file clears those whose writer no longer runs.
void removeStaleTemporaries(const fs::path& target) {
    const fs::path::string_type prefix = temporaryPrefix(target);
    std::error_code error;
    for (fs::directory_iterator
             it(target.parent_path().empty() ? "." : target.parent_path(), error),
         end;
         !error && it != end; it.increment(error)) {
        const auto process = writerOf(it->path().filename().native(), prefix);
        if (!process || *process == 0 || *process == calls::ownProcess() ||
            calls::processMayRun(*process))
            continue;
        calls::removeFile(it->path());
    }
}

// The temporary file, written whole and on the disk; false with `error` (and no file left).
bool writeTemporary(const fs::path& temporary, std::span<const std::uint8_t> bytes,
                    const fs::path* attributesOf, std::string& error) {
    calls::NativeFile file = calls::createTemporary(temporary, error);
    if (!file.valid()) return false;
    if (attributesOf != nullptr) calls::takeAttributes(file, *attributesOf);
    const bool written = calls::writeAll(file, bytes, error) && calls::flushToDisk(file, error);
    const bool closed = file.close();
    if (written && !closed) error = "the file could not be closed";
    if (written && closed) return true;
    calls::removeFile(temporary);
    return false;
}

// For a folder that takes no new file: the file itself rewritten. Room for a longer
// file is taken first, so that a full disk changes nothing; a write that fails puts the
// old bytes back as far as the disk allows.
bool rewriteInPlace(const fs::path& target, std::span<const std::uint8_t> bytes,
                    std::string& error) {
    calls::NativeFile file = calls::openInPlace(target, error);
    if (!file.valid()) return false;
    const auto size = calls::fileSize(file, error);
    if (!size) return false;
    std::vector<std::uint8_t> old(static_cast<std::size_t>(*size));
    const auto count = calls::readAt(file, 0, old, error);
    if (!count || *count != old.size()) {
        if (count) error = "it changed while it was read";
        return false;
    }
    if (bytes.size() > old.size() && !calls::reserve(file, bytes.size(), error)) {
        std::string ignored;
        calls::setSize(file, old.size(), ignored);
        return false;
    }
    if (calls::writeAt(file, 0, bytes, error) && calls::setSize(file, bytes.size(), error) &&
        calls::flushToDisk(file, error))
        return true;
    std::string ignored;
    if (calls::writeAt(file, 0, old, ignored) && calls::setSize(file, old.size(), ignored))
        calls::flushToDisk(file, ignored);
    return false;
}

class SystemInputFile : public InputFile {
  public:
    explicit SystemInputFile(calls::NativeFile file) : file_(std::move(file)) {}
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        std::string error;
        const std::optional<std::size_t> count = calls::readFrom(file_, buffer, error);
        if (!count) return Error{error};
        return *count;
    }

  private:
    calls::NativeFile file_;
};

class SystemFolderLock : public FolderLock {
  public:
    explicit SystemFolderLock(calls::NativeFile lock) : lock_(std::move(lock)) {}

  private:
    calls::NativeFile lock_;
};

}  // namespace

Result<fs::path> replaceTarget(const fs::path& path) {
    calls::PathState state = calls::pathState(path);
    if (!state.exists) return path;
    fs::path target = path;
    if (state.link) {
        std::string error;
        const auto final = calls::linkTarget(path, error);
        if (!final) return Error{"it is a link that leads nowhere (" + error + ")"};
        target = *final;
        state = calls::pathState(target);
        if (!state.exists) return target;
    }
    if (!state.regular) return Error{"it is not a regular file"};
    if (!state.writable) return Error{"it is read-only"};
    return target;
}

Result<> replaceFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
    const Result<fs::path> found = replaceTarget(path);
    if (!found) return Error{said(path, found.error().message)};
    const fs::path& target = *found;
    const bool exists = calls::pathState(target).exists;
    removeStaleTemporaries(target);
    // A name of our own beside the target: the same folder, so the move is one step.
    const fs::path temporary = temporaryFor(target);
    std::string reason;
    if (writeTemporary(temporary, bytes, exists ? &target : nullptr, reason)) {
        if (!calls::moveIntoPlace(temporary, target, exists, reason)) {
            calls::removeFile(temporary);
            return Error{said(target, reason)};
        }
        calls::flushFolder(target.parent_path());
        return Ok{};
    }
    // The folder takes no new file (the user may not write to it, or it has no room for
    // one), but the file itself may be written. A write of the temporary file that failed
    // for want of room says so, whatever the rewrite then finds.
    std::string inPlace;
    if (exists && rewriteInPlace(target, bytes, inPlace)) return Ok{};
    return Error{said(target, reason)};
}

Result<> replaceFile(const fs::path& path, std::span<const char> bytes) {
    return replaceFile(path, asBytes(bytes));
}

Result<> createFileOnce(const fs::path& path, std::span<const char> bytes) {
    const fs::path temporary = temporaryFor(path);
    std::string reason;
    if (!writeTemporary(temporary, asBytes(bytes), nullptr, reason))
        return Error{said(path, reason)};
    bool existed = false;
    const bool moved = calls::moveIfAbsent(temporary, path, existed, reason);
    calls::removeFile(temporary);
    if (moved) calls::flushFolder(path.parent_path());
    if (moved || existed) return Ok{};
    return Error{said(path, reason)};
}

Result<std::unique_ptr<InputFile>> openInputFile(const fs::path& path) {
    std::string error;
    calls::NativeFile file = calls::openForReading(path, error);
    if (!file.valid()) return Error{error};
    return std::unique_ptr<InputFile>(std::make_unique<SystemInputFile>(std::move(file)));
}

Result<std::optional<std::string>> readWholeFile(const fs::path& path, std::size_t mostBytes) {
    if (!calls::pathState(path).exists) return std::optional<std::string>();
    std::string error;
    calls::NativeFile file = calls::openForReading(path, error);
    if (!file.valid()) return Error{error};
    // One byte more than may be read tells a file that is too long.
    std::vector<std::uint8_t> buffer(mostBytes + 1);
    const auto count = calls::readFrom(file, buffer, error);
    if (!count) return Error{error};
    if (*count > mostBytes) {
        return Error{"it is longer than " + (mostBytes % 1024 == 0
                                                 ? std::to_string(mostBytes / 1024) + " KiB"
                                                 : std::to_string(mostBytes) + " bytes")};
    }
    return std::optional<std::string>(std::in_place, reinterpret_cast<const char*>(buffer.data()),
                                      *count);
}

FolderLockAttempt lockFolder(const fs::path& folder) {
    FolderLockAttempt attempt;
    calls::NativeFile lock;
    switch (calls::lockFolder(folder, lock)) {
        case calls::LockResult::held:
            attempt.result = FolderLockAttempt::Result::held;
            attempt.lock = std::make_unique<SystemFolderLock>(std::move(lock));
            break;
        case calls::LockResult::inUse:
            attempt.result = FolderLockAttempt::Result::inUse;
            break;
        case calls::LockResult::unsupported:
            break;
    }
    return attempt;
}

calls::NativeFile& calls::NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.release();
    }
    return *this;
}

}  // namespace platform
