// The machine's sound hardware: the PC speaker behind port 0x61 and PIT channel 2, an
// OPL2 FM chip at 0x388/0x389 and an MPU-401 at 0x330/0x331, and the mixer the hosts
// pull audio from.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "machine/IoDevice.h"
#include "machine/MachineConfig.h"

namespace machine {

class Pit;

class SoundDevices : public IoDevice {
public:
    static constexpr std::uint16_t kSpeakerPort = 0x61;

    SoundDevices(const MachineConfig& config, Pit& pit);

    // The ports these devices decode.
    std::vector<std::uint16_t> ports() const;

    std::uint8_t readPort(std::uint16_t port, Clocks now) override;
    void writePort(std::uint16_t port, std::uint8_t value, Clocks now) override;

    std::uint8_t speakerControl() const { return portB_; }

private:
    MachineConfig config_;
    std::uint8_t portB_ = 0;
};

}  // namespace machine
