// The file calls on Windows. A file is replaced by ReplaceFileW, which keeps the old
// file's attributes and security, or by MoveFileExW with write-through for a new one; a
// read-only file is left alone, as under DOS. The moves are written through, so there is
// no folder to flush.
#include <windows.h>

#include "../FileCalls.h"
#include "platform/windows/Text.h"

namespace platform::calls {

namespace {

HANDLE handleOf(const NativeFile& file) {
    return reinterpret_cast<HANDLE>(file.get());
}

// CreateFileW reports failure as INVALID_HANDLE_VALUE, other calls as null. Both become an empty
// NativeFile, so callers need only valid().
NativeFile wrapped(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return {};
    return NativeFile(reinterpret_cast<std::intptr_t>(handle));
}

// The default argument is evaluated at the call, before the body runs, so it picks up the code of
// the Windows call that has just failed. No other system call may come in between. The constant
// false lets callers end with `return failed(error)`.
bool failed(std::string& error, DWORD code = GetLastError()) {
    error = systemError(code);
    return false;
}

DWORD attributesOf(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str());
}

bool isRegular(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Moves the handle's single file position, which readFrom and writeAll continue from. An offset
// above the signed 64-bit range turns negative here and the call refuses it.
bool seek(NativeFile& file, std::uint64_t offset) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handleOf(file), at, nullptr, FILE_BEGIN) != 0;
}

// Only a file on a disk: a name such as a device's opens something else.
NativeFile onDisk(NativeFile file, std::string& error) {
    // An invalid file passes straight through, so the error its opener has stored is not
    // overwritten.
    if (file.valid() && GetFileType(handleOf(file)) != FILE_TYPE_DISK) {
        error = "it is not a regular file";
        return {};
    }
    return file;
}

}  // namespace

// Closing an empty object counts as success. CloseHandle also fits the mutex that lockFolder
// stores in a NativeFile.
bool NativeFile::close() {
    if (!valid()) return true;
    return CloseHandle(reinterpret_cast<HANDLE>(release())) != 0;
}

// A missing path and one whose attributes cannot be read give the same answer: the default state.
PathState pathState(const std::filesystem::path& path) {
    PathState state;
    DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return state;
    state.exists = true;
    state.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // The attributes read so far describe the link itself, so regular and writable must come from
    // its target. When the target cannot be resolved, as with a dangling link, the state says only
    // that a link exists.
    if (state.link) {
        std::error_code error;
        const auto target = std::filesystem::canonical(path, error);
        if (error) return state;
        attributes = attributesOf(target);
    }
    state.regular = isRegular(attributes);
    state.writable = state.regular && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
    return state;
}

std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& path,
                                                std::string& error) {
    std::error_code code;
    auto target = std::filesystem::canonical(path, code);
    if (code) {
        error = code.message();
        return std::nullopt;
    }
    return target;
}

// The attributes are checked before opening because CreateFileW refuses a folder with a mere
// access error; this way the message can say what the path is. Other programs may go on reading,
// writing or deleting the file while it is open.
NativeFile openForReading(const std::filesystem::path& path, std::string& error) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        failed(error);
        return {};
    }
    if (!isRegular(attributes)) {
        error =
            (attributes & FILE_ATTRIBUTE_DIRECTORY) ? "it is a folder" : "it is not a regular file";
        return {};
    }
    NativeFile file = wrapped(CreateFileW(path.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) failed(error);
    return onDisk(std::move(file), error);
}

// Reads from the current position until the buffer is full or the file ends. A result smaller than
// the buffer therefore means end of file, not an error: with 30 bytes left and a buffer of 100,
// the second pass reads 0 and the result is 30.
std::optional<std::size_t> readFrom(NativeFile& file, std::span<std::uint8_t> buffer,
                                    std::string& error) {
    std::size_t total = 0;
    while (total < buffer.size()) {
        DWORD n = 0;
        if (!ReadFile(handleOf(file), buffer.data() + total,
                      static_cast<DWORD>(buffer.size() - total), &n, nullptr)) {
            failed(error);
            return std::nullopt;
        }
        if (n == 0) break;
        total += n;
    }
    return total;
}

// An existing file of this name is emptied and reused. Share mode 0 keeps every other open out,
// and also the renaming of the file, so it has to be closed before moveIntoPlace or moveIfAbsent.
NativeFile createTemporary(const std::filesystem::path& path, std::string& error) {
    NativeFile file = wrapped(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) failed(error);
    return file;
}

bool writeAll(NativeFile& file, std::span<const std::uint8_t> bytes, std::string& error) {
    std::size_t total = 0;
    while (total < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(handleOf(file), bytes.data() + total,
                       static_cast<DWORD>(bytes.size() - total), &n, nullptr))
            return failed(error);
        // A write that succeeds with no progress would repeat forever. It leaves no error code of
        // its own, so one is supplied.
        if (n == 0) return failed(error, ERROR_DISK_FULL);
        total += n;
    }
    return true;
}

// FlushFileBuffers needs write access, which createTemporary and openInPlace ask for and
// openForReading does not. It must come before close().
bool flushToDisk(NativeFile& file, std::string& error) {
    return FlushFileBuffers(handleOf(file)) != 0 || failed(error);
}

void takeAttributes(NativeFile&, const std::filesystem::path&) {}

// If ReplaceFileW fails for whatever reason, the move below is tried, and the error reported is
// that of the move. Even with `replacing` false an existing target is overwritten; moveIfAbsent is
// the call that refuses. Neither move allows copying, so both paths must lie on the same volume.
bool moveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& target,
                   bool replacing, std::string& error) {
    // Where the file system cannot keep the attributes, a plain replacing move.
    if (replacing && ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                  nullptr, nullptr))
        return true;
    return MoveFileExW(temporary.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
           failed(error);
}

bool moveIfAbsent(const std::filesystem::path& temporary, const std::filesystem::path& target,
                  bool& existed, std::string& error) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails rather than replace a file that
    // came meanwhile.
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    // Saved at once, since it is needed twice: to tell an occupied target from other failures, and
    // for the message. `existed` is written only on failure, so after a successful move it still
    // holds the caller's value.
    const DWORD code = GetLastError();
    existed = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
    return failed(error, code);
}

void flushFolder(const std::filesystem::path&) {}

// A failure, such as a file already gone, is not reported.
void removeFile(const std::filesystem::path& path) {
    DeleteFileW(path.c_str());
}

// The file must exist; it is neither created nor emptied. While it is open others may read it, but
// not write or delete it.
NativeFile openInPlace(const std::filesystem::path& path, std::string& error) {
    NativeFile file =
        wrapped(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) failed(error);
    return onDisk(std::move(file), error);
}

std::optional<std::uint64_t> fileSize(NativeFile& file, std::string& error) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(file), &size)) {
        failed(error);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Moves the shared file position and leaves it after the last byte read. As at readFrom, a short
// result means the end of the file.
std::optional<std::size_t> readAt(NativeFile& file, std::uint64_t offset,
                                  std::span<std::uint8_t> buffer, std::string& error) {
    if (!seek(file, offset)) {
        failed(error);
        return std::nullopt;
    }
    return readFrom(file, buffer, error);
}

bool writeAt(NativeFile& file, std::uint64_t offset, std::span<const std::uint8_t> bytes,
             std::string& error) {
    if (!seek(file, offset)) return failed(error);
    return writeAll(file, bytes, error);
}

bool reserve(NativeFile& file, std::uint64_t size, std::string& error) {
    // The file grows to its new size (the caller writes it whole or shrinks it back).
    return setSize(file, size, error);
}

// SetEndOfFile cuts or extends the file at the current position, hence the seek first. The
// position stays at the new end afterwards, so later writing elsewhere has to go through writeAt.
bool setSize(NativeFile& file, std::uint64_t size, std::string& error) {
    if (!seek(file, size) || !SetEndOfFile(handleOf(file))) return failed(error);
    return true;
}

std::string shownPath(const std::filesystem::path& path) {
    return utf8Text(path.wstring());
}

std::uint64_t ownProcess() {
    return GetCurrentProcessId();
}

// Answers true when in doubt. Process ids here have 32 bits: a larger number would be cut by the
// cast, 0x100000004 to 4, and a different process would be asked about.
bool processMayRun(std::uint64_t process) {
    if (process > 0xFFFFFFFFull) return true;
    const HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
    // Being denied access proves that the process exists; other failures count as not running.
    if (handle == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    // A process handle becomes signalled when the process ends, so a wait of zero that times out
    // means it still runs.
    const bool running = WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
    CloseHandle(handle);
    return running;
}

// The lock is held for as long as the mutex handle in `lock` stays open. `unsupported` covers each
// step that fails before there is a mutex, and `lock` is set only when the result is `held`.
LockResult lockFolder(const std::filesystem::path& folder, NativeFile& lock) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    if (error || !std::filesystem::is_directory(real, error)) return LockResult::unsupported;
    // One name for the folder however it is reached (another spelling, a link, a junction,
    // a mapped drive): the volume's serial number and the folder's file index. A named
    // mutex: the system lets it go when its process ends, killed or not.
    const HANDLE handle = CreateFileW(real.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LockResult::unsupported;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) return LockResult::unsupported;
    // The two halves join into one number: high 1 and low 2 give 4294967298. In the name below,
    // the Local prefix limits the lock to programs in the same login session.
    const std::uint64_t index =
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    const std::wstring name = L"Local\\orbalon-frontend-folder-" +
                              std::to_wstring(info.dwVolumeSerialNumber) + L"-" +
                              std::to_wstring(index);
    // The mutex is never waited on or owned; that its name exists is the lock. CreateMutexW also
    // succeeds when the name is taken, and only GetLastError tells, so it must be read directly
    // after. The extra handle is then closed, or it would keep the name alive after the holder
    // ends.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) return LockResult::unsupported;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return LockResult::inUse;
    }
    lock = NativeFile(reinterpret_cast<std::intptr_t>(mutex));
    return LockResult::held;
}

}  // namespace platform::calls
