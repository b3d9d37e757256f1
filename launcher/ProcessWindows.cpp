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

bool fromCurrentFolder(std::string& program, std::string& error) {
    const std::filesystem::path path(platform::wideText(program));
    if (program.find_first_of("\\/:") == std::string::npos || path.is_absolute()) return true;
    std::error_code code;
    const std::filesystem::path absolute = std::filesystem::absolute(path, code);
    if (code) {
        error = "the current folder is not known: " + code.message();
        return false;
    }
    program = platform::utf8Text(absolute.wstring());
    return true;
}

Outcome runProgram(const std::vector<std::string>& argv, const std::filesystem::path& directory) {
    Outcome outcome;
    if (argv.empty()) {
        outcome.error = "no program";
        return outcome;
    }
    const DWORD attributes = GetFileAttributesW(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        outcome.error = attributes == INVALID_FILE_ATTRIBUTES
                            ? platform::systemError(GetLastError())
                            : platform::systemError(ERROR_DIRECTORY);
        outcome.folderError = true;
        return outcome;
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
            outcome.error = platform::systemError(code);
            return outcome;
        }
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) {
        outcome.code = static_cast<int>(code);
    } else {
        outcome.error = platform::systemError(GetLastError());
    }
    CloseHandle(process.hProcess);
    return outcome;
}

std::string signalName(int signal) {
    if (signal == 2) return "Ctrl-C";
    return "signal " + std::to_string(signal);
}

}  // namespace launcher
