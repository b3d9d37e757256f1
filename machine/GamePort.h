// The game port at 0x201 with two analog sticks: a write starts the four axis one-shots,
// whose bits read 1 until a time set by the stick's position has passed; the button bits
// read 0 while a button is pressed. An absent stick's axis bits never drop.
#pragma once

#include <array>
#include <cstdint>

#include "machine/IoDevice.h"
#include "machine/Ports.h"

namespace machine {

class GamePort : public IoDevice {
  public:
    static constexpr std::uint16_t kPort = ports::kGamePort;

    // One-shot times in timer clocks: a stick at rest runs its one-shot for about 590 us
    // (a 50 kOhm potentiometer), full up or left for a few units of 53.6 us, full down or
    // right for about three times the rest time.
    static constexpr Clocks kOneShotMinClocks = 192;
    static constexpr Clocks kOneShotCentreClocks = 704;
    static constexpr Clocks kOneShotMaxClocks = 2112;

    struct Stick {
        bool present = false;
        int x = 0;  // -100 (left) .. 100 (right), 0 centred
        int y = 0;  // -100 (up) .. 100 (down)
        bool button1 = false;
        bool button2 = false;
    };

    void setStick(int stick, const Stick& state, Clocks now);
    const Stick& stick(int index) const { return sticks_[static_cast<std::size_t>(index & 1)]; }

    // How long an axis one-shot runs for a position of -100..100.
    static Clocks oneShotClocks(int position);

    std::uint8_t readPort(std::uint16_t port, Clocks now) override;
    void writePort(std::uint16_t port, std::uint8_t value, Clocks now) override;

  private:
    bool axisRunning(const Stick& stick, int position, Clocks now) const;

    std::array<Stick, 2> sticks_{};
    Clocks triggered_ = 0;
    bool everTriggered_ = false;
};

}  // namespace machine
