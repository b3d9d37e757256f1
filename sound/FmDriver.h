// The FM synthesizer driver: an OPL2 chip at ports 0x388/0x389 in melodic mode, MIDI
// channel n on FM channel n for n = 0 to 8, instruments from a BNK-format bank.
#pragma once

#include <array>
#include <cstdint>

#include "machine/MachineFwd.h"
#include "sound/Track.h"

namespace sound {

// The last value written to each chip register; the chip's registers cannot be read.
using OplShadow = std::array<std::uint8_t, 256>;

class FmDriver {
  public:
    static constexpr int kChannels = 9;
    static constexpr std::uint8_t kKeyOn = 0x20;
    static constexpr std::uint8_t kHighestNote = 95;

    // bank: where loadInstrument takes its records until playSong hands one over.
    FmDriver(machine::Pc& machine, Bytes bank) : machine_(machine), bank_(bank) {}

    void writeOpl(std::uint8_t reg, std::uint8_t value);
    std::uint8_t readOplStatus();
    std::uint16_t detectOpl();
    void initOpl();
    void loadInstrument(int channel, std::uint8_t entry);
    void fmNote(int channel, std::uint8_t note, std::uint8_t velocity, std::uint8_t keyOn);
    void fmChannelMessage(std::uint8_t status, TrackReader& track);
    void fmReset();
    void useBank(Bytes bank) { bank_ = bank; }

    std::uint16_t fmPresent() const { return fmPresent_; }
    const OplShadow& shadow() const { return shadow_; }

  private:
    machine::Pc& machine_;
    Bytes bank_;
    std::uint16_t fmPresent_ = 0;
    OplShadow shadow_{};
};

}  // namespace sound
