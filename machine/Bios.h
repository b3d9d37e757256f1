// The machine's own BIOS: the handlers that interrupts 8 and 9 point at when the
// program starts, and the BIOS data area they keep.
#pragma once

#include <cstdint>

#include "machine/IoDevice.h"

namespace machine {

class Machine;

namespace bda {
// Offsets in the BIOS data area, segment 0x40.
inline constexpr std::uint16_t kSegment = 0x40;
inline constexpr std::uint16_t kShiftFlags = 0x17;
inline constexpr std::uint16_t kShiftFlags2 = 0x18;
inline constexpr std::uint16_t kBufferHead = 0x1A;
inline constexpr std::uint16_t kBufferTail = 0x1C;
inline constexpr std::uint16_t kBufferDefault = 0x1E;
inline constexpr std::uint16_t kTimerTicks = 0x6C;
inline constexpr std::uint16_t kTimerOverflow = 0x70;
inline constexpr std::uint16_t kBreakFlag = 0x71;
inline constexpr std::uint16_t kBufferStart = 0x80;
inline constexpr std::uint16_t kBufferEnd = 0x82;
inline constexpr std::uint16_t kKeyboardStatus = 0x96;
}  // namespace bda

// Shift flags at 0x40:0x17.
namespace shift {
inline constexpr std::uint8_t kRight = 0x01;
inline constexpr std::uint8_t kLeft = 0x02;
inline constexpr std::uint8_t kCtrl = 0x04;
inline constexpr std::uint8_t kAlt = 0x08;
inline constexpr std::uint8_t kNumLock = 0x20;
inline constexpr std::uint8_t kCapsLock = 0x40;
}  // namespace shift

// The (character, scan code) pair a key event queues, or none.
struct TypedKey {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
};

// Translates a set-1 make code into what the PC BIOS queues for it with a US layout.
// Returns false for keys that queue nothing (shift keys, lock keys, releases).
bool translateKey(std::uint8_t make, bool extended, std::uint8_t shiftFlags, TypedKey& out);

class Bios {
  public:
    explicit Bios(Machine& machine);

    // Puts the data area in the state the BIOS leaves it at boot.
    void initDataArea();

    InterruptHandler* timerHandler() { return &timer_; }
    InterruptHandler* keyboardHandler() { return &keyboard_; }

  private:
    class TimerHandler : public InterruptHandler {
      public:
        explicit TimerHandler(Machine& m) : machine_(m) {}
        void onInterrupt() override;

      private:
        Machine& machine_;
    };
    class KeyboardHandler : public InterruptHandler {
      public:
        explicit KeyboardHandler(Machine& m) : machine_(m) {}
        void onInterrupt() override;

      private:
        void handleByte(std::uint8_t byte);
        void queue(TypedKey key);
        Machine& machine_;
    };

    Machine& machine_;
    TimerHandler timer_;
    KeyboardHandler keyboard_;
};

}  // namespace machine
