/*
 * Polls the status port before each byte it sends, so a slow interface delays the caller instead
 * of losing data. Song bytes from the message methods and the reset all pass through writeMpu,
 * while detectMpu writes its commands to the status port itself. Once mpuPresent_ falls to 0
 * nothing here sets it back: writes return at once, yet the message methods still consume their
 * bytes from the track, so the player stays in step.
 */
#include "sound/MpuDriver.h"

#include <array>

#include "machine/Pc.h"

namespace sound {

bool MpuDriver::waitStatusClear(std::uint8_t bit, int reads) {
    for (int i = 0; i < reads; ++i) {
        if ((machine_.in(kStatusPort)&bit) == 0) return true;
    }
    return false;
}

void MpuDriver::writeMpu(std::uint8_t byte) {
    if (mpuPresent_ == 0) return;
    if (waitStatusClear(kOutputBusy, kWriteWaitReads)) {
        machine_.out(kDataPort, byte);
        return;
    }
    // Cleared before the callback runs, so the remaining bytes of the current message or reset are
    // dropped without another 65536 reads each.
    mpuPresent_ = 0;
    if (onWriteTimeout_) onWriteTimeout_();
}

std::uint16_t MpuDriver::detectMpu() {
    if (mpuPresent_ == 0) return 0;
    const bool present = [this] {
        if (!waitStatusClear(kOutputBusy, kDetectWaitReads)) return false;
        machine_.out(kStatusPort, kResetCommand);
        // Three tries to read the acknowledgement; the reset is sent only once.
        bool acknowledged = false;
        // A byte other than 0xFE is consumed and costs one try, so up to two stale bytes may
        // precede the acknowledgement.
        for (int attempt = 0; attempt < 3 && !acknowledged; ++attempt) {
            if (waitStatusClear(kInputEmpty, kDetectWaitReads)) {
                acknowledged = machine_.in(kDataPort) == kAcknowledge;
            }
        }
        if (!acknowledged || !waitStatusClear(kOutputBusy, kDetectWaitReads)) return false;
        // UART mode; its acknowledgement is left unread.
        machine_.out(kStatusPort, kUartCommand);
        return true;
    }();
    if (!present) mpuPresent_ = 0;
    return mpuPresent_;
}

void MpuDriver::mpuChannelMessage(std::uint8_t status, TrackReader& track) {
    const std::uint8_t channel = track.messageChannel(status);
    const std::size_t count = channelMessageDataBytes(status);
    std::array<std::uint8_t, 2> data{};
    for (std::size_t i = 0; i < count; ++i) data[i] = track.nextByte();
    if (track.ranOut()) return;  // a message cut off by the chunk's end is dropped whole
    // The channel nibble comes from messageChannel: status 0x93 with channel 5 goes out as 0x95.
    writeMpu(static_cast<std::uint8_t>((status & 0xF0) | channel));
    for (std::size_t i = 0; i < count; ++i) writeMpu(data[i]);
}

void MpuDriver::mpuSysEx(TrackReader& track) {
    const std::uint8_t count = track.nextByte();
    if (track.ranOut() || !track.has(count)) {
        track.skip(count);
        return;
    }
    // Sent only once the whole body is known to be there, so a truncated event never opens a
    // message.
    writeMpu(0xF0);
    for (std::uint8_t i = 0; i < count; ++i) writeMpu(track.nextByte());
}

void MpuDriver::mpuEscapePacket(TrackReader& track) {
    const std::uint8_t count = track.nextByte();
    if (track.ranOut() || !track.has(count)) {
        track.skip(count);
        return;
    }
    for (std::uint8_t i = 0; i < count; ++i) writeMpu(track.nextByte());
}

// Sends 9 * 127 * 3 = 3429 bytes, each with its own wait.
void MpuDriver::mpuReset() {
    // Note-on with velocity 0 for notes 127 down to 1 on channels 9 down to 1.
    for (int status = 0x99; status >= 0x91; --status) {
        for (int note = 127; note >= 1; --note) {
            writeMpu(static_cast<std::uint8_t>(status));
            writeMpu(static_cast<std::uint8_t>(note));
            writeMpu(0);
        }
    }
}

}  // namespace sound
