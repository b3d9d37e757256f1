#include "input/Joysticks.h"

namespace input {

const std::array<std::uint8_t, 29> kJoystickZeroDefinition = {
    0x00, 0xFE, 0x01, 0x47, 0x48, 0x49, 0xFD, 0x02, 0x4F, 0x50, 0x51, 0xFD, 0x04, 0x4F, 0x4B,
    0x47, 0xFD, 0x08, 0x51, 0x4D, 0x49, 0xFD, 0x10, 0x39, 0x1C, 0x1D, 0xFD, 0xFE, 0xFF};

Joysticks::Joysticks(machine::Machine& machine, Keyboard& keyboard)
    : machine_(machine), keyboard_(keyboard) {}

void Joysticks::startInput() {}
void Joysticks::initJoy() {}
void Joysticks::DefJoy(std::uint8_t, JoyDefinition) {}
std::uint8_t Joysticks::TstJoy(std::uint8_t) { return 0; }
void Joysticks::calibrateStick(std::uint8_t) {}
std::uint16_t Joysticks::readStick(std::uint8_t) { return kNoReading; }
std::uint8_t Joysticks::stickDirections(std::uint8_t) { return 0; }
std::uint8_t Joysticks::getStickStatus(std::uint8_t stick) const { return sticks_[stick & 1].status; }
void Joysticks::fatal(const char* message) {
    machine_.dos().printString(message);
    for (;;) machine_.halt();
}

}  // namespace input
