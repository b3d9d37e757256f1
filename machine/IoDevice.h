// The two small interfaces through which the machine reaches its devices.
#pragma once

#include <cstdint>

#include "machine/Clock.h"

namespace machine {

// A device on the I/O bus. Each access carries the virtual time at which it happens,
// so that a device can bring its own state (sound, timers, one-shots) up to that moment
// before it applies the access.
class IoDevice {
  public:
    virtual ~IoDevice() = default;
    virtual std::uint8_t readPort(std::uint16_t port, Clocks now) = 0;
    virtual void writePort(std::uint16_t port, std::uint8_t value, Clocks now) = 0;
};

// A device with events of its own in time (a retrace, a byte from the keyboard, a
// buffer that drains). The machine calls runEvents once virtual time has reached
// nextEventTime.
class TimedDevice {
  public:
    virtual ~TimedDevice() = default;
    virtual Clocks nextEventTime() const = 0;  // kNever when nothing is due
    virtual void runEvents(Clocks now) = 0;
};

// One hardware interrupt request line into the 8259.
class InterruptLine {
  public:
    virtual ~InterruptLine() = default;
    virtual void raise() = 0;
};

// Code that an interrupt vector points at: the machine's BIOS handlers and the
// program's own.
class InterruptHandler {
  public:
    virtual ~InterruptHandler() = default;
    virtual void onInterrupt() = 0;
};

}  // namespace machine
