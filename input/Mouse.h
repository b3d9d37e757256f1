// The choice between the mouse and logical joystick 0, the mouse's readings, and the
// wait for the player on either device.
#pragma once

#include <cstdint>

#include "input/Joysticks.h"
#include "input/Keyboard.h"
#include "machine/MachineFwd.h"

namespace input {

struct MouseState {
    std::uint16_t buttons = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

class Mouse {
  public:
    // inputDevice is the run's choice of device, which initMouse may change: 1 is logical
    // joystick 0, anything else the mouse.
    Mouse(machine::Pc& machine, std::uint8_t& inputDevice, Keyboard& keyboard,
          Joysticks& joysticks);

    void initMouse();
    MouseState pollMouse();
    void waitForPlayer();

  private:
    machine::Pc& machine_;
    std::uint8_t& inputDevice_;
    Keyboard& keyboard_;
    Joysticks& joysticks_;
};

}  // namespace input
