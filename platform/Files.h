// Files the programs keep for the player: whole small files written so that a reader sees
// the old file or the new one, never a part, and read only where they are plain files;
// the program's own folder; the running process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform {

// Replaces the file at `path` with `bytes`, or leaves it as it was. The bytes go to a
// temporary file beside it (`.NAME.new-PROCESS`), which is flushed to the disk and then
// moved over the file in one step, and the folder is flushed after it. The file keeps
// what the player gave it: through a symbolic link the link's final target is replaced
// and the link stays (a link that leads nowhere gets nothing); the replacement takes the
// old file's mode and owner (the owner where the user may give it); a folder, a FIFO or
// a device is not replaced, nor a file the user may not write. Where the folder takes no
// new file but the file may be written, the file is rewritten in place and flushed, and
// a write that fails there puts the old bytes back as far as the disk allows. Before the
// write, temporary files of the same file whose writer no longer runs are removed.
// False with a one-line `error` naming the file when it was not replaced; no temporary
// file is then left.
bool replaceFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                 std::string& error);
bool replaceFile(const std::filesystem::path& path, std::span<const char> bytes,
                 std::string& error);

// Why replaceFile would refuse the file at `path` before it writes anything (not a
// regular file, a file the user may not write, a link that leads nowhere); nothing when
// it may try. The file that replaceFile would replace is left in `target`.
std::optional<std::string> replaceRefusal(const std::filesystem::path& path,
                                          std::filesystem::path& target);

// As replaceFile, but only where `path` does not exist yet: a file that appears meanwhile
// is kept (and counts as success).
bool createFileOnce(const std::filesystem::path& path, std::span<const char> bytes,
                    std::string& error);

// A regular file open for reading. A FIFO, a device or a folder is never opened (it could
// block or act), and counts as a file that cannot be opened.
class InputFile {
  public:
    virtual ~InputFile() = default;
    // Bytes read until `buffer` is full or the file ends; nothing on a failure.
    virtual std::optional<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
};
std::unique_ptr<InputFile> openInputFile(const std::filesystem::path& path, std::string& error);

// A whole small file, read only when it is a regular file of at most `mostBytes`.
struct WholeFile {
    enum class Result { read, missing, refused };
    Result result = Result::missing;
    std::string bytes;  // when read
    std::string error;  // when refused: why, in a few words ("it is a folder")
};
WholeFile readWholeFile(const std::filesystem::path& path, std::size_t mostBytes);

// An advisory lock on a folder, held until it is destroyed. It belongs to the process:
// one that was killed holds nothing, and nothing is made in the folder for it.
class FolderLock {
  public:
    virtual ~FolderLock() = default;
};
struct FolderLockAttempt {
    enum class Result { held, inUse, unsupported };
    Result result = Result::unsupported;
    std::unique_ptr<FolderLock> lock;  // set when held
};
// `unsupported`: the folder cannot be opened or its file system takes no locks.
FolderLockAttempt lockFolder(const std::filesystem::path& folder);

// A write past the file size limit (ulimit -f) fails as a write instead of ending the
// process; called first thing by every program that writes files.
void failWritesPastSizeLimit();

// std::fopen for a path of any characters; mode as std::fopen's ("wb").
std::FILE* openStdioFile(const std::filesystem::path& path, const char* mode);

// The folder of the running program, or empty when the system does not say.
std::filesystem::path ownProgramFolder();

// The name a program has on this system ("standin_game", or "standin_game.exe").
std::string programFileName(const std::string& name);

}  // namespace platform
