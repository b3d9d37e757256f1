// The files DOS reaches: plain names in one directory, the game folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/Files.h"

namespace machine {

// One open file. A file opened for writing replaces the old one only when it is closed
// after every write succeeded, so a crash, a kill or a full disk leaves either the old
// file or the new one, never a short one.
class OpenFile {
  public:
    virtual ~OpenFile() = default;
    // Bytes read (0 at the end), or nothing on a failure.
    virtual std::optional<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
    virtual std::optional<std::size_t> write(std::span<const std::uint8_t> bytes) = 0;
    virtual void close() = 0;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    virtual std::unique_ptr<OpenFile> openRead(const std::string& name) = 0;
    virtual std::unique_ptr<OpenFile> create(const std::string& name) = 0;
};

// Files of a directory of the host. Names match an existing file whatever its case, as
// DOS names do, and a file keeps its own spelling when it is replaced. Only regular files
// are read. A file is written whole when it is closed, by the platform's whole-file
// writer (platform/Files.h: a link's target replaced, mode and owner kept, a read-only
// file left alone, in place where the folder takes no new file).
class HostFileSystem : public FileSystem {
  public:
    explicit HostFileSystem(std::filesystem::path directory) : directory_(std::move(directory)) {}
    std::unique_ptr<OpenFile> openRead(const std::string& name) override;
    std::unique_ptr<OpenFile> create(const std::string& name) override;

    // A DOS file name names a file in this directory and nothing else: no separators,
    // no "." or "..", 1 to 12 characters.
    static bool isPlainName(const std::string& name);

    // Why the last save of the file DOS calls `name` (any case) failed, on one line
    // naming the file; nothing when it was saved or never created.
    std::optional<std::string> saveFailure(const std::string& name) const;

  private:
    void saved(const std::string& name, const std::string& error);

    std::filesystem::path directory_;
    std::map<std::string, std::string> failures_;  // by the name in lower case
};

// One front-end per game folder: a lock on the folder itself, which ends with its process.
using FolderLock = platform::FolderLock;
using FolderLockAttempt = platform::FolderLockAttempt;
inline FolderLockAttempt lockHostFolder(const std::filesystem::path& directory) {
    return platform::lockFolder(directory);
}

}  // namespace machine
