/*
 * Carries the machine's MIDI bytes to a port of the ALSA sequencer, lists the ports that can take
 * them, and puts the user's choice into the machine's configuration. Opening gives a sequencer
 * client with one port connected to the target, plus an encoder. Each byte then passes through the
 * encoder, and a finished event leaves through that port to its subscribers. The sequencer handle
 * doubles as the open flag: bytes that arrive without it are dropped.
 */
#include "hosts/window/AudioMidiPort.h"

#include <alsa/asoundlib.h>

#include <cstdio>

namespace hosts {

AlsaMidiPort::~AlsaMidiPort() {
    close();
}

// Runs from the destructor, at the start of open() and after a failed open(), so either handle may
// still be null. Resetting both lets it run again without freeing anything twice.
void AlsaMidiPort::close() {
    if (encoder_ != nullptr) snd_midi_event_free(encoder_);
    encoder_ = nullptr;
    if (seq_ != nullptr) snd_seq_close(seq_);
    seq_ = nullptr;
}

Result<std::vector<AlsaMidiPort::PortInfo>> AlsaMidiPort::listPorts() {
    snd_seq_t* seq = nullptr;
    const int result = snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0);
    if (result < 0) return Error{snd_strerror(result)};
    std::vector<PortInfo> ports;
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // The -1 here, and for the ports below, starts a query before its first entry; the port query
    // starts over for each client.
    snd_seq_client_info_set_client(client, -1);
    const unsigned wanted = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    while (snd_seq_query_next_client(seq, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            // Both bits must be set: a port with only the write bit takes no subscription and is
            // passed over.
            if ((snd_seq_port_info_get_capability(port) & wanted) != wanted) continue;
            ports.push_back(PortInfo{
                std::to_string(id) + ":" + std::to_string(snd_seq_port_info_get_port(port)),
                snd_seq_client_info_get_name(client), snd_seq_port_info_get_name(port)});
        }
    }
    snd_seq_close(seq);
    return ports;
}

Result<> AlsaMidiPort::open(const std::string& address) {
    close();
    int result = snd_seq_open(&seq_, "default", SND_SEQ_OPEN_OUTPUT, 0);
    if (result < 0) {
        seq_ = nullptr;
        return Error{snd_strerror(result)};
    }
    snd_seq_set_client_name(seq_, "frontend");
    port_ = snd_seq_create_simple_port(
        seq_, "MPU-401 out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    snd_seq_addr_t target{};
    // The first failing step leaves its negative code in result and the later steps are skipped,
    // so the one check below closes whatever was opened and reports the reason.
    if (port_ < 0) {
        result = port_;
    } else if ((result = snd_seq_parse_address(seq_, &target, address.c_str())) >= 0) {
        result = snd_seq_connect_to(seq_, port_, target.client, target.port);
    }
    if (result >= 0) result = snd_midi_event_new(256, &encoder_);
    if (result < 0) {
        close();
        return Error{address + ": " + snd_strerror(result)};
    }
    return Ok{};
}

void AlsaMidiPort::midiByte(std::uint8_t byte, machine::Clocks) {
    if (seq_ == nullptr) return;
    snd_seq_event_t event;
    // A note-on 0x90 0x3C 0x40 becomes an event on its third byte; the first two calls return
    // early, with the partial message kept in encoder_.
    snd_seq_ev_clear(&event);
    // The encoder gathers bytes into sequencer events, running status included.
    if (snd_midi_event_encode_byte(encoder_, byte, &event) != 1) return;
    snd_seq_ev_set_source(&event, port_);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    snd_seq_event_output_direct(seq_, &event);
}

}  // namespace hosts

namespace hosts {

void configureSound(const HostOptions& options, machine::MachineConfig& config, AlsaMidiPort& port,
                    const char* program) {
    if (!options.midiPort) return;
    config.midiOutput = machine::MidiOutput::port;
    // On failure midiPort stays as it was although midiOutput is already set, and the run goes on
    // after the note.
    if (const Result<> opened = port.open(*options.midiPort)) {
        config.midiPort = &port;
    } else {
        std::fprintf(stderr, "%s: no MIDI port: %s\n", program, opened.error().message.c_str());
    }
}

int printMidiPorts(const char* program) {
    const Result<std::vector<AlsaMidiPort::PortInfo>> ports = AlsaMidiPort::listPorts();
    if (!ports) {
        std::fprintf(stderr, "%s: cannot open the ALSA sequencer: %s\n", program,
                     ports.error().message.c_str());
        return 2;  // as every host failure: 1 would be a player's stop
    }
    for (const auto& p : *ports) {
        std::printf("%-8s %s: %s\n", p.address.c_str(), p.client.c_str(), p.port.c_str());
    }
    return 0;
}

}  // namespace hosts
