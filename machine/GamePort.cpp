#include "machine/GamePort.h"

#include <algorithm>

namespace machine {

void GamePort::setStick(int stick, const Stick& state, Clocks) {
    Stick& s = sticks_[static_cast<std::size_t>(stick & 1)];
    s = state;
    s.x = std::clamp(s.x, -100, 100);
    s.y = std::clamp(s.y, -100, 100);
}

Clocks GamePort::oneShotClocks(int position) {
    const int p = std::clamp(position, -100, 100);
    // Linear over each half of the travel: up/left spans min..centre, down/right
    // centre..max.
    if (p < 0) {
        return kOneShotCentreClocks -
               (kOneShotCentreClocks - kOneShotMinClocks) * static_cast<Clocks>(-p) / 100;
    }
    return kOneShotCentreClocks +
           (kOneShotMaxClocks - kOneShotCentreClocks) * static_cast<Clocks>(p) / 100;
}

bool GamePort::axisRunning(const Stick& stick, int position, Clocks now) const {
    // Without a stick the timing capacitor never charges to the threshold. With one,
    // the time is measured from the last trigger with the position of now, so a stick
    // plugged in long after a trigger reads idle.
    if (!stick.present) return true;
    return everTriggered_ && now < triggered_ + oneShotClocks(position);
}

std::uint8_t GamePort::readPort(std::uint16_t, Clocks now) {
    std::uint8_t value = 0;
    for (int i = 0; i < 2; ++i) {
        const Stick& s = sticks_[static_cast<std::size_t>(i)];
        const int shift = 2 * i;
        if (axisRunning(s, s.x, now)) value |= static_cast<std::uint8_t>(0x01 << shift);
        if (axisRunning(s, s.y, now)) value |= static_cast<std::uint8_t>(0x02 << shift);
        // Buttons pull their lines low while pressed.
        if (!(s.present && s.button1)) value |= static_cast<std::uint8_t>(0x10 << shift);
        if (!(s.present && s.button2)) value |= static_cast<std::uint8_t>(0x20 << shift);
    }
    return value;
}

void GamePort::writePort(std::uint16_t, std::uint8_t, Clocks now) {
    triggered_ = now;
    everTriggered_ = true;
}

}  // namespace machine
