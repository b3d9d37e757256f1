/*
 * Keeps the single pointer report that the host updates and the program polls, held within the 320
 * x 200 picture.
 */
#include "machine/MouseDriver.h"

#include <algorithm>

namespace machine {

std::uint16_t MouseDriver::resetAndStatus() {
    ++resetCalls_;
    if (!installed_) return 0;
    return kInstalled;
}

void MouseDriver::setPosition(int x, int y) {
    report_.x = static_cast<std::uint16_t>(std::clamp(x, 0, 319));
    report_.y = static_cast<std::uint16_t>(std::clamp(y, 0, 199));
}

void MouseDriver::setButton(int button, bool down) {
    // The mask keeps the shift within bits 0 to 3, so button 4 acts as button 0.
    const auto bit = static_cast<std::uint16_t>(1u << (button & 3));
    report_.buttons =
        static_cast<std::uint16_t>(down ? (report_.buttons | bit) : (report_.buttons & ~bit));
}

}  // namespace machine
