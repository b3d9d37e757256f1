/*
 * Connects standard output and errors to the console of the starting program, but only those
 * streams that have no handle yet, so a stream redirected to a file or pipe keeps its target. Also
 * tells whether errors reach a terminal.
 */
#include "platform/Console.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace platform {

namespace {

bool leadsNowhere(DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

}  // namespace

void useParentConsole() {
    const bool output = leadsNowhere(STD_OUTPUT_HANDLE);
    const bool errors = leadsNowhere(STD_ERROR_HANDLE);
    if (!output && !errors) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // Explorer, or a program without one
    if (output && std::freopen("CONOUT$", "w", stdout) == nullptr) return;
    if (errors) std::freopen("CONOUT$", "w", stderr);
}

bool errorsReachATerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

}  // namespace platform
