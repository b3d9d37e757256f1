// The writers of the sound captures: the mixed output as a WAV file, the OPL2 register
// writes as a DRO 2.0 file, the MIDI bytes as a Standard MIDI File.
#pragma once

#include <array>
#include <cstdint>
#include <iostream>
#include <optional>
#include <ostream>
#include <vector>

#include "machine/Clock.h"
#include "machine/audio/MidiParser.h"

namespace hosts {

// 16-bit stereo PCM at 48 kHz; the sizes in the header are right after finish().
class WavWriter {
  public:
    static constexpr std::uint32_t kHeaderBytes = 44;

    explicit WavWriter(std::ostream& out);
    void write(const std::int16_t* interleaved, std::size_t frames);
    void finish();

  private:
    std::ostream& out_;
    std::uint64_t dataBytes_ = 0;
    std::vector<char> bytes_;
};

// Every register write of an OPL2 with its time. The file's header and code map (one
// entry for each register used, in the order of first use, with the two delay codes
// after it) come before the writes and are only known at the end, so the writes go to
// `spill` as they come, in a form of their own, and finish() writes the file from it:
// a long run holds no more in memory than a short one.
class DroWriter {
  public:
    explicit DroWriter(std::iostream& spill) : spill_(spill) {}
    void write(machine::Clocks now, std::uint8_t reg, std::uint8_t value);
    // Writes the file, with a last delay up to `end`.
    void finish(machine::Clocks end, std::ostream& out);

  private:
    // A spilled pair: a register's code and its value, or a delay of 1 to 256 units.
    enum class Kind : char { reg, shortDelay, longDelay };
    void delayTo(std::uint64_t ms);
    void spill(Kind kind, std::uint8_t a, std::uint8_t b = 0);

    std::iostream& spill_;
    std::array<std::int16_t, 256> codes_ = makeUnused();  // register -> code, -1 unused
    std::vector<std::uint8_t> codeMap_;
    std::uint64_t at_ = 0;  // ms, up to where the delays reach
    std::uint32_t pairs_ = 0;
    static std::array<std::int16_t, 256> makeUnused() {
        std::array<std::int16_t, 256> a;
        a.fill(-1);
        return a;
    }
};

// A format-0 file with one track, 500 ticks a quarter note at 500,000 us a quarter
// note: a tick is a millisecond. Channel messages are written as they came (running
// status kept while the file's own running status allows it), system exclusive
// messages as 0xF0 events, and bytes a MIDI file cannot hold as events (real-time and
// system common messages, stray data) in sequencer-specific meta events under the
// non-commercial maker code 0x7D.
class SmfWriter {
  public:
    static constexpr std::uint16_t kDivision = 500;
    static constexpr std::uint32_t kTempoUs = 500'000;
    static constexpr std::uint8_t kRawMaker = 0x7D;

    explicit SmfWriter(std::ostream& out);
    void write(machine::Clocks now, std::uint8_t byte);
    // Ends the track at `end` and puts its length into the chunk header.
    void finish(machine::Clocks end);

  private:
    void event(std::uint64_t ms, const std::vector<std::uint8_t>& bytes);
    void message(const machine::audio::MidiMessage& message, machine::Clocks at);

    std::ostream& out_;
    std::streampos lengthAt_{};
    std::uint32_t trackBytes_ = 0;
    std::uint64_t lastMs_ = 0;
    std::uint8_t fileRunningStatus_ = 0;
    machine::audio::MidiParser parser_;
    std::optional<machine::Clocks> messageStart_;
    bool finished_ = false;
};

}  // namespace hosts
