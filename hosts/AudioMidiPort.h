// The MIDI interface's output on a port of the system's MIDI service (an external or
// software synthesizer), in place of the machine's own synthesizer: the ALSA sequencer,
// or Windows' MIDI outputs (winmm). Bytes go out as they are sent: in the window host
// virtual time keeps step with real time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/sound/MidiSink.h"

namespace hosts {

class AlsaMidiPort : public machine::sound::MidiSink {
  public:
    struct PortInfo {
        std::string address;  // CLIENT:PORT (ALSA), or the output's number (Windows)
        std::string client;
        std::string port;
    };

    AlsaMidiPort() = default;
    ~AlsaMidiPort() override;
    AlsaMidiPort(const AlsaMidiPort&) = delete;
    AlsaMidiPort& operator=(const AlsaMidiPort&) = delete;

    // The ports that take MIDI (ALSA: writable, subscribable); false with an error
    // when the system's MIDI service cannot be opened.
    static bool listPorts(std::vector<PortInfo>& ports, std::string& error);
    // The port the MPU-401 plays on when none is named: nothing where the machine's own
    // synthesizer comes first (ALSA); on Windows its first MIDI output, or an empty
    // address when it has none (the MPU-401 then counts as absent).
    static std::optional<std::string> defaultAddress();

    // Connects to CLIENT:PORT (numbers or names as the sequencer parses them), or
    // opens Windows' MIDI output number N.
    bool open(const std::string& address, std::string& error);
    bool isOpen() const { return connection_ != nullptr; }

    void midiByte(std::uint8_t byte, machine::Clocks at) override;

  private:
    void close();

    struct Connection;  // the MIDI service's handles
    Connection* connection_ = nullptr;
};

}  // namespace hosts
