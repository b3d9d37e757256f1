#include "hosts/core/Signals.h"

#include <csignal>

namespace hosts {

namespace {
// A signal handler can only reach state like this: the one flag of the process.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int) {
    stopSignal = 1;
}
}  // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A file that may grow no more (a full disk, a size limit) fails its write instead
    // of ending the process; the old file then stays.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool stopSignalled() {
    return stopSignal != 0;
}

}  // namespace hosts
