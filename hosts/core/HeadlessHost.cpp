/*
 * Runs a machine from a script in virtual time. nextSyncTime names the next moment with something
 * to do, and sync then takes the sound, applies the events that are due, looks for a stop signal
 * and ends the run at its time limit. attach must come before sync, which uses the machine without
 * a test.
 */
#include "hosts/core/HeadlessHost.h"

#include <algorithm>
#include <cstdio>

#include "hosts/core/InputEvents.h"
#include "hosts/core/Signals.h"
#include "machine/Machine.h"

namespace hosts {

HeadlessHost::HeadlessHost(Script script, Captures& captures, std::uint64_t maxTimeMs)
    : script_(std::move(script)), captures_(captures), maxTime_(machine::msToClocks(maxTimeMs)) {}

// The earliest of three times: with an event at 3 ms and the signal check at 10 ms it is 3 ms.
machine::Clocks HeadlessHost::nextSyncTime() const {
    machine::Clocks next = nextSignalCheck_;
    if (next_ < script_.events.size()) {
        next = std::min(next, machine::msToClocks(script_.events[next_].timeMs));
    }
    // Once closed, the limit lies in the past and would be returned for ever, so it drops out.
    if (!closed_) next = std::min(next, maxTime_);
    return next;
}

void HeadlessHost::sync(machine::Clocks now) {
    if (sound_ != nullptr && machine_ != nullptr) sound_->pull(*machine_, now);
    while (next_ < script_.events.size() &&
           machine::msToClocks(script_.events[next_].timeMs) <= now) {
        applyEvent(*machine_, captures_, script_.events[next_], now);
        ++next_;
    }
    if (now >= nextSignalCheck_) {
        nextSignalCheck_ = now + kSignalCheckClocks;
        if (stopSignalled()) machine_->requestStop();
    }
    if (!closed_ && now >= maxTime_) {
        // The time is up: the window closes, as a player would close it.
        closed_ = true;
        machine_->requestStop();
    }
}

void HeadlessHost::verticalRetrace(machine::Clocks now) {
    captures_.verticalRetrace(*machine_, now);
}

void HeadlessHost::consoleOutput(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace hosts
