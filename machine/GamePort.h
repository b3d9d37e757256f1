// The game port at 0x201 with two analog sticks: a write starts the four axis one-shots,
// whose bits read 1 until a time set by the stick's position has passed; the button bits
// read 0 while a button is pressed. An absent stick's axis bits never drop.
#pragma once

#include <array>
#include <cstdint>

#include "machine/IoDevice.h"

namespace machine {

class GamePort : public IoDevice {
public:
    static constexpr std::uint16_t kPort = 0x201;

    struct Stick {
        bool present = false;
        int x = 0;  // -100 (left) .. 100 (right), 0 centred
        int y = 0;  // -100 (up) .. 100 (down)
        bool button1 = false;
        bool button2 = false;
    };

    void setStick(int stick, const Stick& state, Clocks now);
    const Stick& stick(int index) const { return sticks_[static_cast<std::size_t>(index)]; }

    std::uint8_t readPort(std::uint16_t port, Clocks now) override;
    void writePort(std::uint16_t port, std::uint8_t value, Clocks now) override;

private:
    std::array<Stick, 2> sticks_{};
    Clocks triggered_ = 0;
    bool everTriggered_ = false;
};

}  // namespace machine
