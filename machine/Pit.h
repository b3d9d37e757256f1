// The 8253 programmable interval timer: channel 0 drives IRQ 0, channel 2 the speaker.
// Channel 1 (memory refresh) is not modelled. Counts are computed from virtual time when
// they are read, so the timer costs nothing between accesses.
#pragma once

#include <array>
#include <cstdint>

#include "machine/IoDevice.h"
#include "machine/Ports.h"

namespace machine {

// Bits 5-4 of a control word: how the channel's count is read and written.
enum class PitAccess : std::uint8_t {
    latch = 0,  // not a mode of its own: latches the count for reading
    lowByte = 1,
    highByte = 2,
    lowThenHigh = 3,
};

// Bits 3-1 of a control word; 6 and 7 are modes 2 and 3 again.
enum class PitMode : std::uint8_t {
    interruptOnTerminalCount = 0,
    oneShot = 1,
    rateGenerator = 2,
    squareWave = 3,
    softwareStrobe = 4,
    hardwareStrobe = 5,
};

// Told whenever channel 2 starts counting with a new reload value.
class Channel2Listener {
  public:
    virtual ~Channel2Listener() = default;
    virtual void channel2Programmed(Clocks now, std::uint32_t reload, PitMode mode) = 0;
};

class Pit : public IoDevice, public TimedDevice {
  public:
    static constexpr std::uint16_t kChannel0Port = ports::kPitChannel0;
    static constexpr std::uint16_t kChannel2Port = ports::kPitChannel2;
    static constexpr std::uint16_t kControlPort = ports::kPitControl;

    explicit Pit(InterruptLine& irq0) : irq0_(irq0) {}

    std::uint8_t readPort(std::uint16_t port, Clocks now) override;
    void writePort(std::uint16_t port, std::uint8_t value, Clocks now) override;

    // IRQ 0 at every period of channel 0.
    Clocks nextEventTime() const override;
    void runEvents(Clocks now) override;

    void setChannel2Listener(Channel2Listener* listener) { channel2Listener_ = listener; }

    // The reload value channel 0 runs with (1..65536) and the running count at a time,
    // for tests and for the devices that look at the timer.
    std::uint32_t reload(int channel) const { return channels_[index(channel)].reload; }
    PitMode mode(int channel) const { return channels_[index(channel)].mode; }
    std::uint16_t count(int channel, Clocks now) const;

    void reset(Clocks now);

  private:
    struct Channel {
        std::uint32_t reload = 65536;  // a written 0 means 65536
        PitMode mode = PitMode::squareWave;
        PitAccess access = PitAccess::lowThenHigh;
        Clocks loadTime = 0;
        bool counting = true;
        bool latched = false;
        std::uint16_t latchValue = 0;
        bool readHighNext = false;
        bool writeHighNext = false;
        std::uint8_t pendingLow = 0;
    };

    static std::size_t index(int channel) { return channel == 2 ? 1 : 0; }
    void startCounting(int channel, std::uint32_t reload, Clocks now);

    InterruptLine& irq0_;
    Channel2Listener* channel2Listener_ = nullptr;
    std::array<Channel, 2> channels_{};  // channel 0 and channel 2
    Clocks nextIrq0_ = 65536;
};

}  // namespace machine
