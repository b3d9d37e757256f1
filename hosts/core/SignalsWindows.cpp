// Ctrl-C, Ctrl-Break and a closed console window ask the running host for an orderly
// stop, as SIGINT and SIGTERM do on POSIX systems.
#include <windows.h>

#include <atomic>

#include "hosts/core/Signals.h"

namespace hosts {

namespace {
std::atomic<bool> stopRequest{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
    stopRequest = true;
    // The system ends the process when this returns from a close, log-off or shut-down
    // event; waiting here lets the host finish its files first (it ends the process
    // itself, within the seconds the system allows).
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(4500);
    return TRUE;
}
}  // namespace

void installStopSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool stopSignalled() {
    return stopRequest;
}

}  // namespace hosts
