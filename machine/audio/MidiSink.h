// Where the MIDI interface's serial output goes: a synthesizer or a port of the host.
#pragma once

#include <cstdint>

#include "machine/Clock.h"

namespace machine::audio {

class MidiSink {
  public:
    virtual ~MidiSink() = default;
    // One byte of the MIDI stream; `at` is when its last bit has left the interface,
    // at or after the virtual time of the write that sent it.
    virtual void midiByte(std::uint8_t byte, Clocks at) = 0;
};

}  // namespace machine::audio
