#include "sound/FmDriver.h"

#include "machine/Pc.h"
#include "machine/Ports.h"

namespace sound {

namespace {

constexpr std::uint16_t kIndexPort = machine::ports::kOplIndex;  // also the status port
constexpr std::uint16_t kDataPort = machine::ports::kOplData;
// Status reads that cover the chip's recovery after an index write and a data write.
constexpr int kIndexDelayReads = 6;
constexpr int kDataDelayReads = 35;
constexpr int kTimerWaitReads = 200;  // longer than the 80 us timer 1 needs to overflow

constexpr std::array<std::uint8_t, FmDriver::kChannels> kOperatorOffsetTable = {
    0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
// F-numbers of C to B at block 4 (MIDI notes 60 to 71).
constexpr std::array<std::uint16_t, 12> kFNumberTable = {0x159, 0x16D, 0x183, 0x19A, 0x1B2, 0x1CC,
                                                         0x1E8, 0x205, 0x223, 0x244, 0x266, 0x28B};

// BNK layout: the low words of the name-list and data-area offsets, 12-byte name
// records whose first word is the data index, 30-byte instrument records.
constexpr std::size_t kNameListOffsetAt = 12;
constexpr std::size_t kDataOffsetAt = 16;
constexpr std::size_t kNameRecordBytes = 12;
constexpr std::size_t kInstrumentRecordBytes = 30;
constexpr std::size_t kModulatorAt = 2;
constexpr std::size_t kCarrierAt = 15;
constexpr std::size_t kModulatorWaveAt = 28;
constexpr std::size_t kCarrierWaveAt = 29;

// Operator fields, in the order a BNK record stores them.
enum OperatorField : std::size_t {
    keyScaleLevel,
    multiplier,
    feedback,
    attack,
    sustain,
    envelopeType,
    decay,
    release,
    totalLevel,
    amplitudeVibrato,
    frequencyVibrato,
    keyScaleRate,
    connection,
};

std::uint16_t littleWord(Bytes bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint8_t levelByte(const std::uint8_t* op) {
    return static_cast<std::uint8_t>((op[keyScaleLevel] & 3) * 64 + (op[totalLevel] & 0x3F));
}
std::uint8_t attackDecayByte(const std::uint8_t* op) {
    return static_cast<std::uint8_t>((op[attack] & 15) * 16 + (op[decay] & 15));
}
std::uint8_t sustainReleaseByte(const std::uint8_t* op) {
    return static_cast<std::uint8_t>((op[sustain] & 15) * 16 + (op[release] & 15));
}
std::uint8_t characterByte(const std::uint8_t* op) {
    std::uint8_t value = op[multiplier] & 15;
    if (op[amplitudeVibrato] != 0) value |= 0x80;
    if (op[frequencyVibrato] != 0) value |= 0x40;
    if (op[envelopeType] != 0) value |= 0x20;
    if (op[keyScaleRate] != 0) value |= 0x10;
    return value;
}

}  // namespace

void FmDriver::writeOpl(std::uint8_t reg, std::uint8_t value) {
    shadow_[reg] = value;
    machine_.out(kIndexPort, reg);
    for (int i = 0; i < kIndexDelayReads; ++i) machine_.in(kIndexPort);
    machine_.out(kDataPort, value);
    for (int i = 0; i < kDataDelayReads; ++i) machine_.in(kIndexPort);
}

std::uint8_t FmDriver::readOplStatus() {
    return machine_.in(kIndexPort);
}

std::uint16_t FmDriver::detectOpl() {
    fmPresent_ = 1;
    writeOpl(0x04, 0x60);  // mask both timers
    writeOpl(0x04, 0x80);  // reset the interrupt flags
    const std::uint8_t before = readOplStatus();
    writeOpl(0x02, 0xFF);  // timer 1 count
    writeOpl(0x04, 0x21);  // start timer 1, mask timer 2
    std::uint8_t after = 0;
    for (int i = 0; i < kTimerWaitReads; ++i) after = readOplStatus();
    writeOpl(0x04, 0x60);
    writeOpl(0x04, 0x80);
    // Idle flags clear before, interrupt and timer-1 flags set after.
    if ((before & 0xE0) == 0x00 && (after & 0xE0) == 0xC0) {
        initOpl();
    } else {
        fmPresent_ = 0;
    }
    return fmPresent_;
}

void FmDriver::initOpl() {
    for (int reg = 0x01; reg <= 0xF5; ++reg) writeOpl(static_cast<std::uint8_t>(reg), 0);
    writeOpl(0x04, 0x06);
    writeOpl(0xBD, 0x00);  // melodic mode, shallow AM and vibrato depth
    // Channels 0 to 5 get entries 1 to 6; 6 to 8 keep all-zero registers.
    for (int channel = 0; channel < 6; ++channel) {
        loadInstrument(channel, static_cast<std::uint8_t>(channel + 1));
    }
}

void FmDriver::loadInstrument(int channel, std::uint8_t entry) {
    // Only the low words of the two offsets count. A record that does not lie wholly
    // inside the bank loads nothing.
    if (bank_.size() < kDataOffsetAt + 2) return;
    const std::size_t nameAt = littleWord(bank_, kNameListOffsetAt) + kNameRecordBytes * entry;
    if (nameAt + 2 > bank_.size()) return;
    const std::size_t recordAt =
        littleWord(bank_, kDataOffsetAt) + kInstrumentRecordBytes * littleWord(bank_, nameAt);
    if (recordAt + kInstrumentRecordBytes > bank_.size()) return;

    // Percussive records (mode byte nonzero) load the same way as melodic ones; the
    // chip stays in melodic mode.
    const std::uint8_t* record = bank_.data() + recordAt;
    const std::uint8_t* m = record + kModulatorAt;
    const std::uint8_t* c = record + kCarrierAt;
    const std::uint8_t ch = static_cast<std::uint8_t>(channel);
    const std::uint8_t op = kOperatorOffsetTable[static_cast<std::size_t>(channel)];

    writeOpl(0x08, 0);
    // The register's connection bit is the inverse of the bank's: the bank's 1 (FM) is 0.
    writeOpl(0xC0 + ch,
             static_cast<std::uint8_t>((m[feedback] & 7) * 2 + ((m[connection] & 1) == 0 ? 1 : 0)));
    writeOpl(0x40 + op, levelByte(m));
    writeOpl(0x60 + op, attackDecayByte(m));
    writeOpl(0x80 + op, sustainReleaseByte(m));
    writeOpl(0x20 + op, characterByte(m));
    writeOpl(0x43 + op, levelByte(c));
    writeOpl(0x63 + op, attackDecayByte(c));
    writeOpl(0x83 + op, sustainReleaseByte(c));
    writeOpl(0x23 + op, characterByte(c));
    writeOpl(0xE0 + op, record[kModulatorWaveAt] & 3);
    writeOpl(0xE3 + op, record[kCarrierWaveAt] & 3);
}

void FmDriver::fmNote(int channel, std::uint8_t note, std::uint8_t velocity, std::uint8_t keyOn) {
    if (note > kHighestNote) return;  // no frequency for it: the note sounds nothing
    const std::uint8_t ch = static_cast<std::uint8_t>(channel);
    const std::uint8_t carrierLevel =
        static_cast<std::uint8_t>(0x43 + kOperatorOffsetTable[static_cast<std::size_t>(channel)]);

    writeOpl(0x08, 0);
    // Total level 0x20 - k with k = ((256 - velocity) mod 256) / 16, keeping the key scale
    // level bits: velocity 0 gives 0x20, 1 to 16 give 0x11, 113 to 127 give 0x18.
    const int k = ((256 - velocity) % 256) / 16;
    writeOpl(carrierLevel, static_cast<std::uint8_t>((shadow_[carrierLevel] & 0xC0) + 0x20 - k));
    const std::uint16_t fNumber = kFNumberTable[note % 12] & 0x3FF;
    const int block = (note / 12 + 7) % 8;  // one octave below the table's: notes 0 to 11 get 7
    writeOpl(0xA0 + ch, static_cast<std::uint8_t>(fNumber & 0xFF));
    writeOpl(0xB0 + ch, static_cast<std::uint8_t>((fNumber >> 8) + block * 4 + keyOn));
}

void FmDriver::fmChannelMessage(std::uint8_t status, TrackReader& track) {
    const std::uint8_t channel = track.messageChannel(status);
    if (channel >= kChannels) {
        track.skip(channelMessageDataBytes(status));
        return;
    }
    switch (status & 0xF0) {
        case 0xC0: {
            const std::uint8_t program = track.nextByte();
            if (!track.ranOut()) loadInstrument(channel, program);
            break;
        }
        case 0x90: {
            const std::uint8_t note = track.nextByte();
            const std::uint8_t velocity = track.nextByte();
            if (!track.ranOut()) fmNote(channel, note, velocity, velocity != 0 ? kKeyOn : 0);
            break;
        }
        case 0x80: {
            // Any note-off releases the channel: only the key-on bit is cleared.
            track.skip(2);
            const std::uint8_t reg = static_cast<std::uint8_t>(0xB0 + channel);
            if (!track.ranOut()) writeOpl(reg, shadow_[reg] & ~kKeyOn & 0xFF);
            break;
        }
        default:
            track.skip(channelMessageDataBytes(status));
            break;
    }
}

void FmDriver::fmReset() {
    for (int channel = 0; channel < kChannels; ++channel) fmNote(channel, 0, 0, 0);
}

}  // namespace sound
