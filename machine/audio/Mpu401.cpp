#include "machine/audio/Mpu401.h"

#include <algorithm>

namespace machine::audio {

Mpu401::Mpu401(MpuState state, MidiSink* output)
    : state_(state == MpuState::present && output == nullptr ? MpuState::absent : state),
      output_(output) {}

bool Mpu401::full(Clocks now) const {
    if (state_ == MpuState::stuck) return true;
    if (uart_.lineFreeAt <= now) return false;
    // Bytes go out back to back, so those not yet gone are the time left in byte times.
    const Clocks left = uart_.lineFreeAt - now;
    return (left + kByteClocks - 1) / kByteClocks >= kOutputBufferBytes;
}

std::uint8_t Mpu401::readStatus(Clocks now) const {
    if (state_ == MpuState::absent) return 0xFF;
    std::uint8_t status = 0;
    if (full(now)) status |= kStatusOutputFull;
    if (uart_.inputCount == 0) status |= kStatusInputEmpty;
    return status;
}

std::uint8_t Mpu401::readData() {
    if (state_ == MpuState::absent) return 0xFF;
    if (uart_.inputCount == 0) return 0xFF;
    const std::uint8_t byte = uart_.input[0];
    std::copy(uart_.input.begin() + 1, uart_.input.end(), uart_.input.begin());
    --uart_.inputCount;
    return byte;
}

void Mpu401::answer(std::uint8_t byte) {
    if (uart_.inputCount < uart_.input.size()) uart_.input[uart_.inputCount++] = byte;
}

void Mpu401::writeCommand(std::uint8_t command, Clocks now) {
    if (state_ == MpuState::absent || full(now)) return;
    if (uart_.uart) {
        // In UART mode only a reset is understood: it returns to the intelligent mode
        // without an acknowledgement.
        if (command == kCommandReset) {
            uart_.uart = false;
            uart_.inputCount = 0;
        }
        return;
    }
    if (command == kCommandReset) uart_.inputCount = 0;
    if (command == kCommandUart) uart_.uart = true;
    answer(kAck);
}

void Mpu401::writeData(std::uint8_t byte, Clocks now) {
    // Outside UART mode data bytes would be parameters of commands that are not modelled.
    if (state_ == MpuState::absent || !uart_.uart || full(now)) return;
    const Clocks start = std::max(now, uart_.lineFreeAt);
    uart_.lineFreeAt = start + kByteClocks;
    if (listener_ != nullptr) listener_->midiByte(now, byte);
    if (output_ != nullptr) output_->midiByte(byte, uart_.lineFreeAt);
}

}  // namespace machine::audio
