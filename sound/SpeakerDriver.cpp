#include "sound/SpeakerDriver.h"

#include <cmath>

#include "machine/Pc.h"
#include "machine/Ports.h"

namespace sound {

namespace {

using machine::ports::kSpeakerGate;
constexpr std::uint8_t kSpeakerBits = 0x03;  // timer 2 gate and speaker data
using machine::ports::kPitChannel2;
using machine::ports::kPitControl;
constexpr std::uint8_t kChannel2SquareWave = 0xB6;  // channel 2, low then high byte, mode 3
constexpr int kPitPausePasses = 4;
constexpr std::uint8_t kLowestSoundedNote = 10;

}  // namespace

const ProgramTransposition& programTransposition() {
    static const ProgramTransposition table = [] {
        ProgramTransposition t{};
        t[68] = 0x48;  // three octaves
        t[69] = 0x30;  // two octaves
        t[88] = 0x18;  // one octave
        return t;
    }();
    return table;
}

const SpeakerDivisorTable& speakerDivisorTable() {
    static const SpeakerDivisorTable table = [] {
        SpeakerDivisorTable t{};
        for (std::size_t k = 0; k < t.size(); ++k) {
            const int note = static_cast<int>(k) - 24;
            if (note < 14) {
                t[k] = 1;  // too low for the PIT: no audible tone
                continue;
            }
            // Equal temperament with A4 (note 69) at 440 Hz; no entry lies near enough to
            // a whole number for rounding in double to matter.
            const double hz = 440.0 * std::exp2((note - 69) / 12.0);
            t[k] = static_cast<std::uint16_t>(std::floor(1192500.0 / hz));
        }
        return t;
    }();
    return table;
}

void SpeakerDriver::speakerChannelMessage(std::uint8_t status, TrackReader& track) {
    const std::uint8_t kind = status & 0xF0;
    if (kind == 0xC0) {
        // A program change names its own channel; the track's prefix does not apply.
        const std::uint8_t program = track.nextByte();
        if (!track.ranOut()) channelPrograms_[status & 0x0F] = program;
        return;
    }
    const std::uint8_t channel = track.messageChannel(status);
    if (kind == 0x90) {
        const std::uint8_t note = track.nextByte();
        const std::uint8_t velocity = track.nextByte();
        if (!track.ranOut()) channelNotes_[channel] = velocity != 0 ? note : 0;
    } else if (kind == 0x80) {
        track.skip(2);
        // Any note-off silences the channel, whatever note it names.
        if (!track.ranOut()) channelNotes_[channel] = 0;
    } else {
        track.skip(channelMessageDataBytes(status));
    }
}

void SpeakerDriver::speakerReset() {
    channelNotes_.fill(0);
    speakerOn_ = 0;
    speakerOff();
}

void SpeakerDriver::speakerMusicJob() {
    speakerVoice_ = speakerVoice_ + 1 == 2 ? 0 : speakerVoice_ + 1;
    const std::size_t channel = speakerVoice_ + 1u;
    const std::uint8_t program = channelPrograms_[channel];
    const std::size_t transposition = program < 128 ? programTransposition()[program] : 0;
    const std::uint8_t note = channelNotes_[channel];
    const std::size_t entry = note + 24u + transposition / 2;
    // A note past the table's top sounds nothing, like a held note below 10.
    if (note < kLowestSoundedNote || entry >= kDivisorTableEntries) {
        speakerOn_ = 0;
        currentDivisor_ = 0;
        speakerOff();
        return;
    }
    const std::uint16_t divisor = speakerDivisorTable()[entry];
    if (divisor != currentDivisor_) setSpeakerDivisor(divisor);
    currentDivisor_ = divisor;
    if (speakerOn_ == 0) {
        speakerOn_ = 1;
        machine_.out(kSpeakerGate,
                     static_cast<std::uint8_t>(machine_.in(kSpeakerGate) | kSpeakerBits));
    }
}

void SpeakerDriver::setSpeakerDivisor(std::uint16_t divisor) {
    machine_.out(kPitControl, kChannel2SquareWave);
    machine_.spin(kPitPausePasses);
    machine_.out(kPitChannel2, static_cast<std::uint8_t>(divisor & 0xFF));
    machine_.spin(kPitPausePasses);
    machine_.out(kPitChannel2, static_cast<std::uint8_t>(divisor >> 8));
    machine_.spin(kPitPausePasses);
}

void SpeakerDriver::speakerOff() {
    machine_.out(kSpeakerGate,
                 static_cast<std::uint8_t>(machine_.in(kSpeakerGate) & ~kSpeakerBits));
}

}  // namespace sound
