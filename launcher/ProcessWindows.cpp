// Starting a program and waiting for it on Windows: one command line (CommandLine.h);
// no shell.
#include <windows.h>

#include <atomic>

#include "launcher/Process.h"
#include "platform/windows/CommandLine.h"
#include "platform/windows/Text.h"

namespace launcher {

namespace {

// A console's Ctrl-C and Ctrl-Break reach every program attached to it, the one the
// launcher runs too: the launcher only notes them.
std::atomic<int> stopSeen{0};

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    stopSeen = 2;  // SIGINT's number, as the C library gives it
    return TRUE;
}

}  // namespace

void catchStopSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

int stopSignal() {
    return stopSeen;
}

platform::Result<std::string> fromCurrentFolder(const std::string& program) {
    const std::filesystem::path path(platform::wideText(program));
    if (program.find_first_of("\\/:") == std::string::npos || path.is_absolute()) return program;
    std::error_code code;
    const std::filesystem::path absolute = std::filesystem::absolute(path, code);
    if (code) return platform::Error{"the current folder is not known: " + code.message()};
    return platform::utf8Text(absolute.wstring());
}

platform::Result<Ended, NotRun> runProgram(const std::vector<std::string>& argv,
                                           const std::filesystem::path& directory) {
    if (argv.empty()) return NotRun{"no program"};
    const DWORD attributes = GetFileAttributesW(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return NotRun{attributes == INVALID_FILE_ATTRIBUTES
                          ? platform::systemError(GetLastError())
                          : platform::systemError(ERROR_DIRECTORY),
                      true};
    }
    std::wstring line = platform::commandLine(argv);
    // A name with a folder in it is run as it is; a bare name is found as the system
    // finds commands (CreateProcessW adds ".exe").
    const std::wstring program = platform::wideText(argv[0]);
    const bool hasFolder = program.find_first_of(L"\\/:") != std::wstring::npos;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(hasFolder ? program.c_str() : nullptr, line.data(), nullptr, nullptr, FALSE,
                        0, nullptr, directory.c_str(), &startup, &process)) {
        // Without ".exe" a program with a folder in its name is tried once more with it.
        const DWORD code = GetLastError();
        const std::wstring withExe = program + L".exe";
        if (!hasFolder || code != ERROR_FILE_NOT_FOUND ||
            !CreateProcessW(withExe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            directory.c_str(), &startup, &process)) {
            return NotRun{platform::systemError(code)};
        }
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const bool exited = GetExitCodeProcess(process.hProcess, &code);
    const DWORD why = exited ? 0 : GetLastError();
    CloseHandle(process.hProcess);
    if (!exited) return NotRun{platform::systemError(why)};
    return Ended{static_cast<int>(code)};
}

std::string signalName(int signal) {
    if (signal == 2) return "Ctrl-C";
    return "signal " + std::to_string(signal);
}

}  // namespace launcher
