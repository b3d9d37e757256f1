// What the sound devices tell a recorder (the hosts' captures): the register writes of
// the FM chip, the bytes sent to the MIDI interface and the changes of the speaker.
#pragma once

#include <cstdint>

#include "machine/Clock.h"

namespace machine::audio {

class SoundListener {
  public:
    virtual ~SoundListener() = default;
    // A write to a register that the OPL2 has.
    virtual void oplWrite(Clocks now, std::uint8_t reg, std::uint8_t value) = 0;
    // A byte the MPU-401 took for its MIDI output.
    virtual void midiByte(Clocks now, std::uint8_t byte) = 0;
    // The speaker's divisor (PIT channel 2 reload) or its on state (timer gate and
    // speaker data both set) changed.
    virtual void speakerChanged(Clocks now, std::uint32_t divisor, bool on) = 0;
};

}  // namespace machine::audio
