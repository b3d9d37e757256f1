// The joystick library: sixteen logical joysticks, each defined by a byte string that
// names analog sticks and groups of keys with the direction bits they give.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "input/Keyboard.h"
#include "machine/MachineFwd.h"

namespace input {

// DirectionBits.
inline constexpr std::uint8_t kUp = 0x01;
inline constexpr std::uint8_t kDown = 0x02;
inline constexpr std::uint8_t kLeft = 0x04;
inline constexpr std::uint8_t kRight = 0x08;
inline constexpr std::uint8_t kFire1 = 0x10;
inline constexpr std::uint8_t kFire2 = 0x20;

// StickStatus.
inline constexpr std::uint8_t kStickUntested = 0;
inline constexpr std::uint8_t kStickPresent = 1;
inline constexpr std::uint8_t kStickAbsent = 0xFF;
inline constexpr std::uint16_t kNoReading = 0xFFFF;

using JoyDefinition = std::span<const std::uint8_t>;  // empty = not defined

// Logical joystick 0: stick A, the key pad's directions and the fire keys.
extern const std::array<std::uint8_t, 29> kJoystickZeroDefinition;

class Joysticks {
  public:
    Joysticks(machine::Pc& machine, Keyboard& keyboard);

    void startInput();
    void initJoy();
    void DefJoy(std::uint8_t number, JoyDefinition definition);
    std::uint8_t TstJoy(std::uint8_t number);
    void calibrateStick(std::uint8_t stick);
    std::uint16_t readStick(std::uint8_t stick);
    std::uint8_t stickDirections(std::uint8_t stickByte);
    std::uint8_t getStickStatus(std::uint8_t stick) const;

    // StickThresholds: Y low, X low, Y high, X high.
    const std::array<std::uint8_t, 4>& stickThresholds(std::uint8_t stick) const {
        return sticks_[stick & 1].thresholds;
    }

  private:
    struct StickState {
        std::uint8_t status = kStickUntested;
        std::array<std::uint8_t, 4> thresholds{};
        std::uint16_t rawX = 0;  // sample counts of the last measurement
        std::uint16_t rawY = 0;
        // Thresholds come from a centre reading: the calibration's, or for a stick found
        // only later, its first full reading.
        bool centreTaken = false;
    };

    std::uint16_t measureStick(StickState& stick, std::uint8_t xBit, std::uint8_t yBit);
    // Sets the thresholds from a centre reading, or marks the stick absent when an axis
    // reads below 2.
    void takeCentre(StickState& stick, std::uint16_t reading);
    std::uint8_t timerLowByte();
    void waitTimerBit(std::uint8_t bit, bool set);

    [[noreturn]] void fatal(const char* message);

    machine::Pc& machine_;
    Keyboard& keyboard_;
    std::array<JoyDefinition, 16> definitions_{};
    std::array<StickState, 2> sticks_{};
};

}  // namespace input
