// MidiPort on the ALSA sequencer: a port of our own, subscribed to the one named.
#include <alsa/asoundlib.h>

#include "hosts/window/LibraryMessages.h"
#include "hosts/window/MidiPort.h"

namespace hosts {

namespace {

int openSequencer(snd_seq_t** seq) {
    // libasound prints its own errors on standard error ("ALSA lib seq_hw.c:...") before
    // it returns them; the host says what failed in a line of its own.
    keepAlsaLinesOff();
    // Mode 0 is blocking: a later direct output waits for room in the sequencer's pool instead of
    // failing.
    return snd_seq_open(seq, "default", SND_SEQ_OPEN_OUTPUT, 0);
}

std::string sequencerError(int result) {
    return std::string("cannot open the ALSA sequencer: ") + snd_strerror(result);
}

}  // namespace

// Each handle stays null until it is made, so an open that fails halfway frees just what it got.
// Closing the client also removes its port and subscription.
struct MidiPort::Connection {
    snd_seq_t* seq = nullptr;
    snd_midi_event_t* encoder = nullptr;
    int port = -1;

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (encoder != nullptr) snd_midi_event_free(encoder);
        if (seq != nullptr) snd_seq_close(seq);
    }
};

MidiPort::MidiPort() = default;
MidiPort::~MidiPort() = default;

std::optional<std::string> MidiPort::defaultAddress() {
    return std::nullopt;
}

Result<std::vector<MidiPort::PortInfo>> MidiPort::listPorts() {
    snd_seq_t* seq = nullptr;
    const int result = openSequencer(&seq);
    if (result < 0) return Error{sequencerError(result)};
    std::vector<PortInfo> ports;
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // -1 starts the query before the first client. The port number is set back to -1 for each
    // client in the same way, since the port info still holds where the last client's walk ended.
    snd_seq_client_info_set_client(client, -1);
    const unsigned wanted = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    while (snd_seq_query_next_client(seq, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            // Both bits are needed: a port with the write bit alone takes events sent to it but
            // refuses the subscription that open() makes.
            if ((snd_seq_port_info_get_capability(port) & wanted) != wanted) continue;
            ports.push_back(PortInfo{
                std::to_string(id) + ":" + std::to_string(snd_seq_port_info_get_port(port)),
                snd_seq_client_info_get_name(client), snd_seq_port_info_get_name(port)});
        }
    }
    snd_seq_close(seq);
    return ports;
}

Result<> MidiPort::open(const std::string& address) {
    // The old connection closes before the new one is tried, so after a failure there is none and
    // midiByte drops its bytes.
    connection_.reset();
    auto c = std::make_unique<Connection>();
    int result = openSequencer(&c->seq);
    if (result < 0) {
        c->seq = nullptr;
        return Error{sequencerError(result)};
    }
    snd_seq_set_client_name(c->seq, "frontend");
    c->port = snd_seq_create_simple_port(
        c->seq, "MPU-401 out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    // result carries the first failure down the chain: a later step runs only while it is not
    // negative, and dropping c on the error return closes whatever was made.
    snd_seq_addr_t target{};
    if (c->port < 0) {
        result = c->port;
    } else if ((result = snd_seq_parse_address(c->seq, &target, address.c_str())) >= 0) {
        result = snd_seq_connect_to(c->seq, c->port, target.client, target.port);
    }
    // The encoder's buffer holds 256 bytes; a longer system exclusive message leaves in several
    // events.
    if (result >= 0) result = snd_midi_event_new(256, &c->encoder);
    if (result < 0) return Error{snd_strerror(result)};
    connection_ = std::move(c);
    return Ok{};
}

// Most bytes only fill the encoder: of a note-on 0x90 0x3C 0x40, the first two calls send nothing
// and the third completes the event. With running status, 0x3E 0x40 after it makes another.
void MidiPort::midiByte(std::uint8_t byte, machine::Clocks) {
    if (connection_ == nullptr) return;
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    // The encoder gathers bytes into sequencer events, running status included.
    if (snd_midi_event_encode_byte(connection_->encoder, byte, &event) != 1) return;
    snd_seq_ev_set_source(&event, connection_->port);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    // Direct output bypasses both the queue and the library's buffer, so no drain is needed. A
    // system exclusive event points into the encoder's own buffer, so it has to go out before the
    // next byte is encoded.
    snd_seq_event_output_direct(connection_->seq, &event);
}

}  // namespace hosts
