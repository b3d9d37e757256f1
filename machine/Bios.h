// The machine's own BIOS: the handlers that interrupts 8 and 9 point at when the
// program starts, and the BIOS data area they keep.
#pragma once

#include <cstdint>

#include "machine/BiosData.h"
#include "machine/IoDevice.h"

namespace machine {

class Machine;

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
