// The system calls under the whole-file writer and reader (Files.cpp), one side per
// system (posix/FileCalls.cpp, windows/FileCalls.cpp). Only the platform layer uses them.
// A call that fails leaves its reason in `error` as the system says it ("Permission
// denied"), without the path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace platform::calls {

// An open file of the system (a descriptor or a HANDLE), closed when it goes.
class NativeFile {
  public:
    NativeFile() = default;
    explicit NativeFile(std::intptr_t handle) : handle_(handle) {}
    NativeFile(NativeFile&& other) noexcept : handle_(other.release()) {}
    NativeFile& operator=(NativeFile&& other) noexcept;
    ~NativeFile() { close(); }

    bool valid() const { return handle_ != kNone; }
    std::intptr_t get() const { return handle_; }
    // False when the close failed: on some file systems that is where a full disk shows.
    bool close();

  private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t release() {
        const std::intptr_t h = handle_;
        handle_ = kNone;
        return h;
    }
    std::intptr_t handle_ = kNone;
};

// What is at a path, without following a link there.
struct PathState {
    bool exists = false;
    bool link = false;
    bool regular = false;   // a plain file on a disk (after following a link)
    bool writable = false;  // this user may write it (a regular file only)
};
PathState pathState(const std::filesystem::path& path);
// The final target of a link, or nothing when it leads nowhere.
std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& path,
                                                std::string& error);

// Opens a regular file for reading without ever opening a FIFO or a device (which could
// block or act); anything else is refused with error "not a regular file".
NativeFile openForReading(const std::filesystem::path& path, std::string& error);
// Bytes read into `buffer` until it is full or the file ends; nothing on a failure.
std::optional<std::size_t> readFrom(NativeFile& file, std::span<std::uint8_t> buffer,
                                    std::string& error);

// A new file at `path` for writing (a link there is not followed); fails when the folder
// takes no new file.
NativeFile createTemporary(const std::filesystem::path& path, std::string& error);
bool writeAll(NativeFile& file, std::span<const std::uint8_t> bytes, std::string& error);
// The file's bytes on the disk.
bool flushToDisk(NativeFile& file, std::string& error);
// A replacement takes the mode and owner of the file it replaces, where the system keeps
// them apart from the move (POSIX; Windows' ReplaceFileW keeps them itself).
void takeAttributes(NativeFile& replacement, const std::filesystem::path& old);
// Moves `temporary` over `target` in one step. `replacing`: `target` exists and keeps
// its attributes where the system can.
bool moveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& target,
                   bool replacing, std::string& error);
// As moveIntoPlace, but never over a file that is there: false with `existed` set then.
bool moveIfAbsent(const std::filesystem::path& temporary, const std::filesystem::path& target,
                  bool& existed, std::string& error);
// The folder's entries on the disk (after a rename into it).
void flushFolder(const std::filesystem::path& folder);
void removeFile(const std::filesystem::path& path);

// The file itself, open for reading and writing, when it is still the regular file that
// pathState saw; for a folder that takes no new file.
NativeFile openInPlace(const std::filesystem::path& path, std::string& error);
std::optional<std::uint64_t> fileSize(NativeFile& file, std::string& error);
// Positions from the start of the file.
std::optional<std::size_t> readAt(NativeFile& file, std::uint64_t offset,
                                  std::span<std::uint8_t> buffer, std::string& error);
bool writeAt(NativeFile& file, std::uint64_t offset, std::span<const std::uint8_t> bytes,
             std::string& error);
// Room on the disk for `size` bytes without changing what the file holds.
bool reserve(NativeFile& file, std::uint64_t size, std::string& error);
bool setSize(NativeFile& file, std::uint64_t size, std::string& error);

// The path as messages show it (UTF-8).
std::string shownPath(const std::filesystem::path& path);

// Processes, for the names of temporary files.
std::uint64_t ownProcess();
// False only when the process is known to be gone.
bool processMayRun(std::uint64_t process);

// A lock on a folder that ends with its holder: held, in use by another, or impossible.
enum class LockResult { held, inUse, unsupported };
LockResult lockFolder(const std::filesystem::path& folder, NativeFile& lock);

}  // namespace platform::calls
