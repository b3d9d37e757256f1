// The game folder's files on Windows: the same guarantees as on POSIX systems, through
// the system's own calls. A file is replaced by a flushed temporary file in one step
// (ReplaceFileW keeps the old file's attributes and security; MoveFileExW with
// write-through for a new one); a read-only file is left alone, as under DOS.
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/FileSystem.h"
#include "platform/GameFileNames.h"

namespace machine {

namespace {

namespace fs = std::filesystem;

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    void reset() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
    bool valid() const { return h != INVALID_HANDLE_VALUE; }
};

bool writeAll(HANDLE file, std::span<const std::uint8_t> bytes) {
    std::size_t total = 0;
    while (total < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(file, bytes.data() + total, static_cast<DWORD>(bytes.size() - total), &n,
                       nullptr) ||
            n == 0)
            return false;
        total += n;
    }
    return true;
}

std::optional<std::size_t> readAll(HANDLE file, std::span<std::uint8_t> buffer) {
    std::size_t total = 0;
    while (total < buffer.size()) {
        DWORD n = 0;
        if (!ReadFile(file, buffer.data() + total, static_cast<DWORD>(buffer.size() - total), &n,
                      nullptr))
            return std::nullopt;
        if (n == 0) break;
        total += n;
    }
    return total;
}

class ReadFileHandle : public OpenFile {
  public:
    explicit ReadFileHandle(HANDLE file) : file_(file) {}
    std::optional<std::size_t> read(std::span<std::uint8_t> buffer) override {
        if (!file_.valid()) return std::nullopt;
        return readAll(file_.h, buffer);
    }
    std::optional<std::size_t> write(std::span<const std::uint8_t>) override {
        return std::nullopt;
    }
    void close() override { file_.reset(); }

  private:
    Handle file_;
};

// Written to a temporary file beside the target, which takes the target's place when
// the file is closed.
class ReplacingFile : public OpenFile {
  public:
    ReplacingFile(HANDLE file, fs::path temporary, fs::path target, bool exists)
        : file_(file),
          temporary_(std::move(temporary)),
          target_(std::move(target)),
          exists_(exists) {}
    ~ReplacingFile() override { close(); }
    std::optional<std::size_t> read(std::span<std::uint8_t>) override { return std::nullopt; }
    std::optional<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        if (!file_.valid() || !writeAll(file_.h, bytes)) {
            failed_ = true;
            return std::nullopt;
        }
        return bytes.size();
    }
    void close() override {
        if (!file_.valid()) return;
        if (!FlushFileBuffers(file_.h)) failed_ = true;
        file_.reset();
        if (!failed_ && (exists_ ? replace() : move())) return;
        DeleteFileW(temporary_.c_str());
    }

  private:
    bool move() {
        return MoveFileExW(temporary_.c_str(), target_.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    // The old file's attributes and security stay; where the file system cannot do
    // that, a plain replacing move.
    bool replace() {
        if (ReplaceFileW(target_.c_str(), temporary_.c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                         nullptr))
            return true;
        return move();
    }

    Handle file_;
    bool failed_ = false;
    fs::path temporary_, target_;
    bool exists_;
};

// The file itself rewritten, for a folder that takes no new file. The bytes are kept until
// the file is closed and then written over the old ones in one go; when that fails, the
// old bytes are put back as far as the disk allows.
class RewrittenFile : public OpenFile {
  public:
    explicit RewrittenFile(HANDLE file) : file_(file) {}
    ~RewrittenFile() override { close(); }
    std::optional<std::size_t> read(std::span<std::uint8_t>) override { return std::nullopt; }
    std::optional<std::size_t> write(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return bytes.size();
    }
    void close() override {
        if (!file_.valid()) return;
        rewrite();
        file_.reset();
    }

  private:
    bool writeAt0(std::span<const std::uint8_t> bytes) {
        LARGE_INTEGER zero{};
        if (!SetFilePointerEx(file_.h, zero, nullptr, FILE_BEGIN)) return false;
        if (!writeAll(file_.h, bytes)) return false;
        return SetEndOfFile(file_.h) != 0;
    }
    void rewrite() {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file_.h, &size)) return;
        std::vector<std::uint8_t> old(static_cast<std::size_t>(size.QuadPart));
        const auto count = readAll(file_.h, old);
        if (!count || *count != old.size()) return;
        // Room for a longer file first, so that a full disk changes nothing.
        if (bytes_.size() > old.size()) {
            LARGE_INTEGER grown{};
            grown.QuadPart = static_cast<LONGLONG>(bytes_.size());
            if (!SetFilePointerEx(file_.h, grown, nullptr, FILE_BEGIN) || !SetEndOfFile(file_.h)) {
                SetFilePointerEx(file_.h, size, nullptr, FILE_BEGIN);
                SetEndOfFile(file_.h);
                return;
            }
        }
        if (writeAt0(bytes_) && FlushFileBuffers(file_.h)) return;
        if (writeAt0(old)) FlushFileBuffers(file_.h);
    }

    Handle file_;
    std::vector<std::uint8_t> bytes_;
};

// A named mutex per folder: the system lets it go when its process ends, killed or not.
class HostFolderLock : public FolderLock {
  public:
    explicit HostFolderLock(HANDLE mutex) : mutex_(mutex) {}
    ~HostFolderLock() override { CloseHandle(mutex_); }

  private:
    HANDLE mutex_;
};

std::wstring temporaryPrefix(const std::wstring& name) {
    return L"." + name + L".new-";
}

bool processRuns(DWORD pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

// A process killed between writing a file and moving it leaves its temporary file
// behind; the next one to write that file clears those whose writer no longer runs.
void removeStaleTemporaries(const fs::path& directory, const std::wstring& name) {
    const std::string prefix = fs::path(temporaryPrefix(name)).string();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        const std::string file = entry.path().filename().string();
        if (file.size() <= prefix.size() || file.compare(0, prefix.size(), prefix) != 0) continue;
        const char* digits = file.data() + prefix.size();
        const char* end = file.data() + file.size();
        DWORD pid = 0;
        const auto [last, failure] = std::from_chars(digits, end, pid);
        if (failure != std::errc{} || last != end || pid == 0 || pid == GetCurrentProcessId())
            continue;
        if (processRuns(pid)) continue;
        std::error_code ignored;
        fs::remove(entry.path(), ignored);
    }
}

DWORD attributesOf(const fs::path& path) {
    return GetFileAttributesW(path.c_str());
}

bool isRegular(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

std::unique_ptr<OpenFile> HostFileSystem::openRead(const std::string& name) {
    if (!isPlainName(name)) return nullptr;
    // Windows' own names ignore case already; the folder's spelling is looked for all the
    // same, so that a save replaces the file under the name it has.
    const fs::path path = directory_ / platform::dosSpelling(directory_, fs::path(name));
    if (!isRegular(attributesOf(path))) return nullptr;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // Only a file on a disk: a name such as a device's opens something else.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return nullptr;
    }
    return std::make_unique<ReadFileHandle>(file);
}

std::unique_ptr<OpenFile> HostFileSystem::create(const std::string& name) {
    if (!isPlainName(name)) return nullptr;
    fs::path target = directory_ / platform::dosSpelling(directory_, fs::path(name));
    DWORD attributes = attributesOf(target);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link's final target is replaced, in its own folder; a link that leads
            // nowhere gets nothing.
            std::error_code error;
            target = fs::canonical(target, error);
            if (error) return nullptr;
            attributes = attributesOf(target);
        }
        // A folder or a device is not replaced by a file, and a read-only file is left
        // alone (as under DOS).
        if (!isRegular(attributes) || (attributes & FILE_ATTRIBUTE_READONLY)) return nullptr;
    }
    const fs::path folder = target.parent_path();
    const std::wstring file = target.filename().wstring();
    removeStaleTemporaries(folder, file);
    // A name of our own beside the target: the same folder, so the move is one step.
    const fs::path temporary =
        folder / (temporaryPrefix(file) + std::to_wstring(GetCurrentProcessId()));
    const HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        return std::make_unique<ReplacingFile>(out, temporary, target, exists);
    }
    if (!exists) return nullptr;
    // The folder takes no new file, but the file itself may be written.
    const HANDLE inPlace =
        CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (inPlace == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(inPlace) != FILE_TYPE_DISK) {
        CloseHandle(inPlace);
        return nullptr;
    }
    return std::make_unique<RewrittenFile>(inPlace);
}

FolderLockAttempt lockHostFolder(const std::filesystem::path& directory) {
    FolderLockAttempt attempt;
    std::error_code error;
    const fs::path folder = fs::canonical(directory, error);
    if (error || !fs::is_directory(folder, error)) return attempt;
    // One name for the folder however it is reached (another spelling, a link, a junction,
    // a mapped drive): the volume's serial number and the folder's file index.
    const HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return attempt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) return attempt;
    const std::uint64_t index =
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    const std::wstring name = L"Local\\orbalon-frontend-folder-" +
                              std::to_wstring(info.dwVolumeSerialNumber) + L"-" +
                              std::to_wstring(index);
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) return attempt;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        attempt.result = FolderLockAttempt::Result::inUse;
        return attempt;
    }
    attempt.result = FolderLockAttempt::Result::held;
    attempt.lock = std::make_unique<HostFolderLock>(mutex);
    return attempt;
}

}  // namespace machine
