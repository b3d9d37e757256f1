#include "machine/GamePort.h"

namespace machine {

void GamePort::setStick(int stick, const Stick& state, Clocks) {
    sticks_[static_cast<std::size_t>(stick & 1)] = state;
}

std::uint8_t GamePort::readPort(std::uint16_t, Clocks) {
    // Placeholder until the one-shot timing lands: nothing pressed, no axis drops.
    return 0xFF;
}

void GamePort::writePort(std::uint16_t, std::uint8_t, Clocks now) {
    triggered_ = now;
    everTriggered_ = true;
}

}  // namespace machine
