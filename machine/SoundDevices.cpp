#include "machine/SoundDevices.h"

namespace machine {

SoundDevices::SoundDevices(const MachineConfig& config, Pit&) : config_(config) {}

std::vector<std::uint16_t> SoundDevices::ports() const {
    return {kSpeakerPort, 0x330, 0x331, 0x388, 0x389};
}

std::uint8_t SoundDevices::readPort(std::uint16_t port, Clocks) {
    if (port == kSpeakerPort) return portB_;
    return 0xFF;  // no card answers yet
}

void SoundDevices::writePort(std::uint16_t port, std::uint8_t value, Clocks) {
    if (port == kSpeakerPort) portB_ = value;
}

}  // namespace machine
