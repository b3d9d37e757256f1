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

#include "platform/Result.h"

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
// A one-line error naming the file when it was not replaced; no temporary file is then
// left.
Result<> replaceFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
Result<> replaceFile(const std::filesystem::path& path, std::span<const char> bytes);

// The file that replaceFile would replace at `path` (a link's final target), or why it
// would refuse it before it writes anything (not a regular file, a file the user may not
// write, a link that leads nowhere), in a few words without the path.
Result<std::filesystem::path> replaceTarget(const std::filesystem::path& path);

// As replaceFile, but only where `path` does not exist yet: a file that appears meanwhile
// is kept (and counts as success).
Result<> createFileOnce(const std::filesystem::path& path, std::span<const char> bytes);

// A regular file open for reading. A FIFO, a device or a folder is never opened (it could
// block or act), and counts as a file that cannot be opened.
class InputFile {
  public:
    virtual ~InputFile() = default;
    // Bytes read until `buffer` is full or the file ends.
    virtual Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
};
Result<std::unique_ptr<InputFile>> openInputFile(const std::filesystem::path& path);

// A whole small file, read only when it is a regular file of at most `mostBytes`: its
// bytes, nothing when there is no file, or why it was refused, in a few words ("it is a
// folder").
Result<std::optional<std::string>> readWholeFile(const std::filesystem::path& path,
                                                 std::size_t mostBytes);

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
