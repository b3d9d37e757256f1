// PC-speaker music: the speaker sounds one square wave, so a 100 Hz job takes MIDI
// channels 1 and 2 in turn and sounds the note the channel holds, or switches the
// speaker off when it holds none. The channel routine only records notes and programs.
#pragma once

#include <array>
#include <cstdint>

#include "machine/MachineFwd.h"
#include "sound/Track.h"

namespace sound {

inline constexpr std::size_t kDivisorTableEntries = 140;  // entry k: MIDI note k - 24

// Upward transposition per program, in divisor-table entries times 2.
using ProgramTransposition = std::array<std::uint8_t, 128>;
// PIT divisors; entry k for MIDI note k - 24.
using SpeakerDivisorTable = std::array<std::uint16_t, kDivisorTableEntries>;

const ProgramTransposition& programTransposition();
const SpeakerDivisorTable& speakerDivisorTable();

class SpeakerDriver {
  public:
    static constexpr std::int16_t kJobSlot = 1;
    static constexpr std::int16_t kJobRate = 100;

    explicit SpeakerDriver(machine::Pc& machine) : machine_(machine) {}

    void speakerChannelMessage(std::uint8_t status, TrackReader& track);
    void speakerReset();
    void speakerMusicJob();
    void setSpeakerDivisor(std::uint16_t divisor);
    // What the sound layer does when it gives the music to the speaker.
    void takeOver() {
        speakerOn_ = 0;
        currentDivisor_ = 0;
    }

    const std::array<std::uint8_t, 16>& channelNotes() const { return channelNotes_; }
    const std::array<std::uint8_t, 16>& channelPrograms() const { return channelPrograms_; }
    std::uint8_t speakerOn() const { return speakerOn_; }
    std::uint16_t currentDivisor() const { return currentDivisor_; }

  private:
    void speakerOff();

    machine::Pc& machine_;
    std::array<std::uint8_t, 16> channelNotes_{};     // ChannelNotes: 0 = none
    std::array<std::uint8_t, 16> channelPrograms_{};  // ChannelPrograms
    std::uint16_t speakerVoice_ = 0;  // the job flips it, then sounds channel speakerVoice + 1
    std::uint8_t speakerOn_ = 0;
    std::uint16_t currentDivisor_ = 0;  // last divisor loaded into PIT channel 2; 0 after silence
};

}  // namespace sound
