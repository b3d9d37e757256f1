// The MIDI interface's output on a port of the system's MIDI service (an external or
// software synthesizer), in place of the machine's own synthesizer: the ALSA sequencer
// (MidiPortAlsa.cpp), or Windows' MIDI outputs (winmm, MidiPortWinmm.cpp). Bytes go
// out as they are sent: in the window host virtual time keeps step with real time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/core/HostOptions.h"
#include "hosts/core/Result.h"
#include "machine/MachineConfig.h"
#include "machine/audio/MidiSink.h"

namespace hosts {

class MidiPort : public machine::audio::MidiSink {
  public:
    struct PortInfo {
        std::string address;  // CLIENT:PORT (ALSA), or the output's number (Windows)
        std::string client;
        std::string port;
    };

    MidiPort();
    ~MidiPort() override;
    MidiPort(const MidiPort&) = delete;
    MidiPort& operator=(const MidiPort&) = delete;

    // The ports that take MIDI (ALSA: writable, subscribable); an error when the
    // system's MIDI service cannot be opened.
    static Result<std::vector<PortInfo>> listPorts();
    // The port the MPU-401 plays on when none is named: nothing where the machine's own
    // synthesizer comes first (ALSA); on Windows its first MIDI output, or an empty
    // address when it has none (the MPU-401 then counts as absent).
    static std::optional<std::string> defaultAddress();

    // Connects to CLIENT:PORT (numbers or names as the sequencer parses them), or
    // opens Windows' MIDI output number N.
    Result<> open(const std::string& address);

    void midiByte(std::uint8_t byte, machine::Clocks at) override;

  private:
    struct Connection;  // the MIDI service's handles, closed by its destructor
    std::unique_ptr<Connection> connection_;
};

// The sound options into the machine's configuration: the MIDI output on `port` when
// --midi-port names one, or where the system has an output of its own (the MPU-401 is
// absent when it cannot be opened; a note says why).
void configureSound(const HostOptions& options, machine::MachineConfig& config, MidiPort& port,
                    const char* program);

// --list-midi-ports: prints the ports; the exit code.
int printMidiPorts(const char* program);

}  // namespace hosts
