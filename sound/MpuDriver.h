// MIDI output through an MPU-401 compatible interface in UART mode: data port 0x330,
// status and command port 0x331. The song's messages pass unchanged, on every channel.
#pragma once

#include <cstdint>
#include <functional>

#include "machine/MachineFwd.h"
#include "machine/Ports.h"
#include "sound/Track.h"

namespace sound {

class MpuDriver {
  public:
    static constexpr std::uint16_t kDataPort = machine::ports::kMpuData;
    static constexpr std::uint16_t kStatusPort = machine::ports::kMpuStatus;  // also commands
    static constexpr std::uint8_t kOutputBusy = 0x40;  // status: cannot take a byte
    static constexpr std::uint8_t kInputEmpty = 0x80;  // status: no byte to read
    static constexpr std::uint8_t kResetCommand = 0xFF;
    static constexpr std::uint8_t kUartCommand = 0x3F;
    static constexpr std::uint8_t kAcknowledge = 0xFE;
    static constexpr int kWriteWaitReads = 65536;
    static constexpr int kDetectWaitReads = 5000;

    // onWriteTimeout: what a write that times out ends (the current play of the song).
    MpuDriver(machine::Pc& machine, std::function<void()> onWriteTimeout)
        : machine_(machine), onWriteTimeout_(std::move(onWriteTimeout)) {}

    std::uint16_t detectMpu();
    void writeMpu(std::uint8_t byte);
    void mpuChannelMessage(std::uint8_t status, TrackReader& track);
    void mpuSysEx(TrackReader& track);
    void mpuEscapePacket(TrackReader& track);
    void mpuReset();

    std::uint16_t mpuPresent() const { return mpuPresent_; }

  private:
    // Reads the status port until (status & bit) is 0, at most `reads` times.
    bool waitStatusClear(std::uint8_t bit, int reads);

    machine::Pc& machine_;
    std::function<void()> onWriteTimeout_;
    // 1 until detection fails or a write times out. An interface that timed out once
    // counts as gone for the rest of the run: later bytes are dropped without waiting.
    std::uint16_t mpuPresent_ = 1;
};

}  // namespace sound
