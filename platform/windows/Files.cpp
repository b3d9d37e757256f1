#include "platform/Files.h"

#include <windows.h>

#include <cerrno>

#include "platform/windows/Text.h"

namespace platform {

namespace {

std::string said(const std::filesystem::path& path, DWORD code) {
    return utf8Text(path.wstring()) + ": " + systemError(code);
}

// The temporary file, written and flushed to the disk; false with `error` (no file left).
bool writeTemporary(const std::filesystem::path& temporary, std::span<const char> bytes,
                    std::string& error) {
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = said(temporary, GetLastError());
        return false;
    }
    std::size_t done = 0;
    DWORD code = ERROR_SUCCESS;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                       nullptr) ||
            n == 0) {
            code = GetLastError();
            break;
        }
        done += n;
    }
    if (done == bytes.size() && !FlushFileBuffers(file)) code = GetLastError();
    if (!CloseHandle(file) && code == ERROR_SUCCESS) code = GetLastError();
    if (done != bytes.size() || code != ERROR_SUCCESS) {
        error = said(temporary, code == ERROR_SUCCESS ? ERROR_WRITE_FAULT : code);
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool replaceFile(const std::filesystem::path& path, std::span<const char> bytes,
                 std::string& error) {
    const std::filesystem::path temporary = path.wstring() + L".new";
    if (!writeTemporary(temporary, bytes, error)) return false;
    if (!MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = said(path, GetLastError());
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

bool createFileOnce(const std::filesystem::path& path, std::span<const char> bytes,
                    std::string& error) {
    const std::filesystem::path temporary =
        path.parent_path() / (L"." + path.filename().wstring() + L".first-start");
    if (!writeTemporary(temporary, bytes, error)) return false;
    // Without MOVEFILE_REPLACE_EXISTING the move fails rather than replace a file that
    // came meanwhile.
    const bool moved = MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
    const DWORD code = GetLastError();
    if (moved) return true;
    DeleteFileW(temporary.c_str());
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return true;
    error = said(path, code);
    return false;
}

std::FILE* openStdioFile(const std::filesystem::path& path, const char* mode) {
    return _wfopen(path.c_str(), wideText(mode).c_str());
}

bool moveOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD code = GetLastError();
    errno = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? EACCES
            : code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL    ? ENOSPC
            : code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                           : EIO;
    return false;
}

std::filesystem::path ownProgramFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

std::string programFileName(const std::string& name) {
    return name + ".exe";
}

}  // namespace platform
