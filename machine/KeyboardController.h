// The keyboard and its controller as the program sees them: port 0x60 presents one
// scan-code byte (set 1) per IRQ 1. The keyboard itself repeats the make code of the
// last key held (typematic), so both hosts produce the same bytes for the same presses.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "machine/IoDevice.h"
#include "machine/Ports.h"

namespace machine {

struct KeyCode {
    std::uint8_t make = 0;  // set-1 make code, 0x01..0x7F
    bool extended = false;  // sent behind an 0xE0 prefix (grey keys, right Ctrl, pad Enter)
    bool operator==(const KeyCode&) const = default;
};

class KeyboardController : public IoDevice, public TimedDevice {
  public:
    static constexpr std::uint16_t kDataPort = ports::kKeyboardData;
    static constexpr std::uint16_t kStatusPort = ports::kKeyboardStatus;
    static constexpr std::uint8_t kOverrun = 0xFF;
    static constexpr std::size_t kBufferBytes = 16;
    // A byte takes about a millisecond on the keyboard's serial line.
    static constexpr Clocks kByteInterval = msToClocks(1);
    static constexpr Clocks kTypematicDelay = msToClocks(500);
    static constexpr Clocks kTypematicPeriod = kPitHz * 10 / 109;  // 10.9 repeats a second

    explicit KeyboardController(InterruptLine& irq1) : irq1_(irq1) {}

    // A key event from the host at virtual time now.
    void keyEvent(KeyCode key, bool down, Clocks now);
    // A raw byte, as a script may send it.
    void sendByte(std::uint8_t byte, Clocks now);

    // A read of the data port takes the byte; the next comes a byte time after the
    // program's last read, so that two handlers reading it in turn see the same byte.
    std::uint8_t readPort(std::uint16_t port, Clocks now) override;
    void writePort(std::uint16_t, std::uint8_t, Clocks) override {}

    Clocks nextEventTime() const override;
    void runEvents(Clocks now) override;

    std::size_t bufferedBytes() const { return state_.buffer.size(); }

  private:
    void queueKey(KeyCode key, bool down, Clocks now);
    Clocks nextPresentTime() const;

    struct State {
        std::deque<std::uint8_t> buffer;
        std::uint8_t output = 0;
        bool outputRead = true;  // the byte on port 0x60 was taken by the program
        Clocks lastPresented = 0;
        Clocks lastRead = 0;  // the program's last read of the data port
        bool anyPresented = false;
        std::optional<KeyCode> repeating;
        Clocks nextRepeat = kNever;
    };

    InterruptLine& irq1_;
    State state_;
};

}  // namespace machine
