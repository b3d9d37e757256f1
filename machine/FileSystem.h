// The files DOS reaches: plain names in one directory, the game folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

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
// are read. A replaced file keeps its mode and owner (where permitted); through a symbolic
// link its target is replaced and the link stays. A file the user may not write is left
// alone; where the folder takes no temporary file, a writable file is rewritten in place.
class HostFileSystem : public FileSystem {
  public:
    explicit HostFileSystem(std::filesystem::path directory) : directory_(std::move(directory)) {}
    std::unique_ptr<OpenFile> openRead(const std::string& name) override;
    std::unique_ptr<OpenFile> create(const std::string& name) override;

    // A DOS file name names a file in this directory and nothing else: no separators,
    // no "." or "..", 1 to 12 characters.
    static bool isPlainName(const std::string& name);

  private:
    std::filesystem::path directory_;
};

// An advisory lock on a host folder, held until it is destroyed. It belongs to the process:
// one that was killed holds nothing.
class FolderLock {
  public:
    virtual ~FolderLock() = default;
};

struct FolderLockAttempt {
    enum class Result { held, inUse, unsupported };
    Result result = Result::unsupported;
    std::unique_ptr<FolderLock> lock;  // set when held
};

// Locks the folder itself, so no file is made in it. `unsupported`: the folder cannot be
// opened or its file system takes no locks.
FolderLockAttempt lockHostFolder(const std::filesystem::path& directory);

}  // namespace machine
