// The MIDI interface's output on a port of the ALSA sequencer (an external or software
// synthesizer), in place of the machine's own synthesizer. Bytes go out as they are
// sent: in the window host virtual time keeps step with real time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/core/HostOptions.h"
#include "hosts/core/Result.h"
#include "machine/MachineConfig.h"
#include "machine/audio/MidiSink.h"

struct _snd_seq;
struct snd_midi_event;

namespace hosts {

class AlsaMidiPort : public machine::audio::MidiSink {
  public:
    struct PortInfo {
        std::string address;  // CLIENT:PORT
        std::string client;
        std::string port;
    };

    AlsaMidiPort() = default;
    ~AlsaMidiPort() override;
    AlsaMidiPort(const AlsaMidiPort&) = delete;
    AlsaMidiPort& operator=(const AlsaMidiPort&) = delete;

    // The sequencer ports that take MIDI (writable, subscribable); an error when the
    // sequencer cannot be opened.
    static Result<std::vector<PortInfo>> listPorts();

    // Connects to CLIENT:PORT (numbers or names as the sequencer parses them).
    Result<> open(const std::string& address);
    bool isOpen() const { return seq_ != nullptr; }

    void midiByte(std::uint8_t byte, machine::Clocks at) override;

  private:
    void close();

    _snd_seq* seq_ = nullptr;
    snd_midi_event* encoder_ = nullptr;
    int port_ = -1;
};

// The sound options into the machine's configuration: the MIDI output on `port` when
// --midi-port names one (the MPU-401 is absent when it cannot be opened; a note says
// why).
void configureSound(const HostOptions& options, machine::MachineConfig& config, AlsaMidiPort& port,
                    const char* program);

// --list-midi-ports: prints the ports; the exit code.
int printMidiPorts(const char* program);

}  // namespace hosts
