// The MPU-401 MIDI interface at ports 0x330 (data) and 0x331 (status, command), as far
// as UART mode goes: reset and UART commands with their acknowledgements, and a small
// output buffer that drains onto the MIDI line at 31,250 bit/s.
#pragma once

#include <array>
#include <cstdint>

#include "machine/Clock.h"
#include "machine/MachineConfig.h"
#include "machine/audio/MidiSink.h"
#include "machine/audio/SoundListener.h"

namespace machine::audio {

class Mpu401 {
  public:
    static constexpr std::uint8_t kStatusOutputFull = 0x40;  // cannot take a byte
    static constexpr std::uint8_t kStatusInputEmpty = 0x80;  // no byte to read
    static constexpr std::uint8_t kAck = 0xFE;
    static constexpr std::uint8_t kCommandReset = 0xFF;
    static constexpr std::uint8_t kCommandUart = 0x3F;
    // A byte on the MIDI line: start bit, 8 data bits, stop bit at 31,250 bit/s.
    static constexpr std::uint64_t kByteUs = 320;
    static constexpr Clocks kByteClocks = kByteUs * kPitHz / 1'000'000;
    // Bytes the interface holds before it reports itself full (the one on the line
    // included).
    static constexpr std::uint64_t kOutputBufferBytes = 4;

    // present with a null sink counts as absent: no output could be opened.
    Mpu401(MpuState state, MidiSink* output);

    void setListener(SoundListener* listener) { listener_ = listener; }
    bool present() const { return state_ != MpuState::absent; }

    std::uint8_t readStatus(Clocks now) const;
    std::uint8_t readData();
    void writeCommand(std::uint8_t command, Clocks now);
    void writeData(std::uint8_t byte, Clocks now);

    bool uartMode() const { return uart_.uart; }

  private:
    struct Uart {
        bool uart = false;
        std::array<std::uint8_t, 4> input{};  // bytes waiting to be read (acknowledgements)
        std::size_t inputCount = 0;
        Clocks lineFreeAt = 0;  // when the last byte taken has left on the line
    };

    bool full(Clocks now) const;
    void answer(std::uint8_t byte);

    MpuState state_;
    MidiSink* output_;
    SoundListener* listener_ = nullptr;
    Uart uart_;
};

}  // namespace machine::audio
