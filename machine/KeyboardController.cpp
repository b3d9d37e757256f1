/*
 * Turns key events into scan-code bytes in a bounded buffer, from which runEvents presents one at
 * a time and raises IRQ 1. The next byte waits until the program has read the last one and a byte
 * interval has passed. nextEventTime gives the earlier of that moment and the next repeat.
 */
#include "machine/KeyboardController.h"

#include <algorithm>

namespace machine {

void KeyboardController::sendByte(std::uint8_t byte, Clocks) {
    if (state_.buffer.size() >= kBufferBytes) {
        // A full keyboard buffer keeps its bytes and marks the loss with the overrun code.
        state_.buffer.back() = kOverrun;
        return;
    }
    state_.buffer.push_back(byte);
}

void KeyboardController::queueKey(KeyCode key, bool down, Clocks now) {
    if (key.extended) sendByte(0xE0, now);
    // Bit 7 marks a release: make code 0x1E goes out as 0x9E.
    sendByte(static_cast<std::uint8_t>(down ? key.make : (key.make | 0x80)), now);
}

void KeyboardController::keyEvent(KeyCode key, bool down, Clocks now) {
    queueKey(key, down, now);
    if (down) {
        // The latest press takes over the repeat; releasing a different key leaves it running.
        state_.repeating = key;
        state_.nextRepeat = now + kTypematicDelay;
    } else if (state_.repeating == key) {
        state_.repeating.reset();
        state_.nextRepeat = kNever;
    }
}

std::uint8_t KeyboardController::readPort(std::uint16_t port, Clocks now) {
    if (port == kStatusPort) {
        return static_cast<std::uint8_t>(state_.outputRead ? 0x00 : 0x01);
    }
    state_.outputRead = true;
    state_.lastRead = now;
    return state_.output;
}

Clocks KeyboardController::nextPresentTime() const {
    // The first byte has no earlier one to wait for.
    if (!state_.anyPresented) return 0;
    return std::max(state_.lastPresented, state_.lastRead) + kByteInterval;
}

Clocks KeyboardController::nextEventTime() const {
    Clocks next = state_.nextRepeat;
    if (!state_.buffer.empty() && state_.outputRead) next = std::min(next, nextPresentTime());
    return next;
}

void KeyboardController::runEvents(Clocks now) {
    if (state_.repeating && now >= state_.nextRepeat) {
        queueKey(*state_.repeating, true, now);
        // Counted from the due time, not from now, so a late call does not slow the repeat rate.
        state_.nextRepeat += kTypematicPeriod;
    }
    if (state_.buffer.empty() || !state_.outputRead) return;
    if (now < nextPresentTime()) return;
    state_.output = state_.buffer.front();
    state_.buffer.pop_front();
    state_.outputRead = false;
    state_.lastPresented = now;
    state_.anyPresented = true;
    irq1_.raise();
}

}  // namespace machine
