// The MIDI options of both systems, over either side of MidiPort.
#include <cstdio>

#include "hosts/MessageText.h"
#include "hosts/window/MidiPort.h"
#include "platform/Console.h"

namespace hosts {

void configureSound(const HostOptions& options, machine::MachineConfig& config, MidiPort& port,
                    const char* program) {
    if (!options.midiPort) {
        // Where the system has a MIDI output of its own (Windows), the MPU-401 plays on
        // it; where it has none, the MPU-401 counts as absent.
        const std::optional<std::string> fallback = MidiPort::defaultAddress();
        if (!fallback) return;
        config.midiOutput = machine::MidiOutput::port;
        if (!fallback->empty() && port.open(*fallback)) config.midiPort = &port;
        return;
    }
    config.midiOutput = machine::MidiOutput::port;
    if (const Result<> opened = port.open(*options.midiPort)) {
        config.midiPort = &port;
    } else {
        std::fprintf(stderr, "%s: --midi-port %s: %s; the MPU-401 counts as absent\n", program,
                     messageText(*options.midiPort).c_str(), opened.error().message.c_str());
    }
}

int printMidiPorts(const char* program) {
    const Result<std::vector<MidiPort::PortInfo>> ports = MidiPort::listPorts();
    if (!ports) return platform::sayFailure(program, "--list-midi-ports: " + ports.error().message);
    for (const auto& p : *ports) {
        std::printf("%-8s %s: %s\n", p.address.c_str(), p.client.c_str(), p.port.c_str());
    }
    return 0;
}

}  // namespace hosts
