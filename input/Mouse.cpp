#include "input/Mouse.h"

#include "machine/MouseServices.h"
#include "machine/Pc.h"

namespace input {

namespace {
constexpr std::uint8_t kJoystickZero = 1;  // inputDevice: logical joystick 0
constexpr std::uint8_t kMouse = 0;
}  // namespace

Mouse::Mouse(machine::Pc& machine, std::uint8_t& inputDevice, Keyboard& keyboard,
             Joysticks& joysticks)
    : machine_(machine), inputDevice_(inputDevice), keyboard_(keyboard), joysticks_(joysticks) {}

void Mouse::initMouse() {
    if (inputDevice_ == kJoystickZero) return;
    machine_.serviceCall();
    inputDevice_ = machine_.mouse().resetAndStatus() == 0 ? kJoystickZero : kMouse;
}

MouseState Mouse::pollMouse() {
    machine_.serviceCall();
    const machine::MouseReport report = machine_.mouse().positionAndButtons();
    return MouseState{report.buttons, report.x, report.y};
}

void Mouse::waitForPlayer() {
    if (inputDevice_ == kJoystickZero) {
        // The key states live in program memory: a pass without a stick to measure
        // touches no device, so each pass halts to let the keyboard interrupt in.
        while (joysticks_.TstJoy(0) == 0) machine_.halt();
        keyboard_.flushKeys();
        return;
    }
    for (;;) {
        if ((pollMouse().buttons & 0xFF) != 0) return;
        if (keyboard_.pollChar() != 0) return;
    }
}

}  // namespace input
