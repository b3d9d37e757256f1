#include "hosts/core/Signals.h"

#include <csignal>
#include <ctime>

namespace hosts {

namespace {
// A signal handler can only reach state like this: the one flag of the process, and when
// it was first raised.
volatile std::sig_atomic_t stopSignal = 0;
volatile std::time_t firstStopS = 0;

// A host that has not stopped some seconds after it was asked (held up in a call that
// never returns, such as one to a display server that stopped answering) is ended by the
// next such signal, as it would have been without this handler.
constexpr std::time_t kStopGraceS = 3;

std::time_t monotonicS() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);  // safe in a signal handler
    return now.tv_sec;
}

extern "C" void onStopSignal(int signal) {
    if (stopSignal != 0 && monotonicS() - firstStopS >= kStopGraceS) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    if (stopSignal == 0) firstStopS = monotonicS();
    stopSignal = 1;
}
}  // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal (SIGHUP) stops the run as the other two do, unless the program
    // was started to outlive its terminal (nohup).
    struct sigaction hangUp {};
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &action, nullptr);
    // A file that may grow no more (a full disk, a size limit) fails its write instead
    // of ending the process; the old file then stays.
    std::signal(SIGXFSZ, SIG_IGN);
}

bool stopSignalled() {
    return stopSignal != 0;
}

}  // namespace hosts
