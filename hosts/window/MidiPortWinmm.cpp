// The MPU-401's output on one of Windows' MIDI outputs (winmm). Short messages go out
// whole as the parser completes them; system exclusive messages as one long buffer.
#include <windows.h>
// winmm, after the types it is made of.
#include <mmsystem.h>

#include <charconv>
#include <vector>

#include "hosts/window/MidiPort.h"
#include "machine/audio/MidiParser.h"
#include "platform/windows/Text.h"

namespace hosts {

struct MidiPort::Connection {
    HMIDIOUT out = nullptr;
    machine::audio::MidiParser parser;

    explicit Connection(HMIDIOUT opened) : out(opened) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        midiOutReset(out);
        midiOutClose(out);
    }
};

namespace {

std::string midiError(MMRESULT result) {
    wchar_t text[MAXERRORLENGTH] = {};
    if (midiOutGetErrorTextW(result, text, MAXERRORLENGTH) != MMSYSERR_NOERROR)
        return "MIDI error " + std::to_string(result);
    return platform::utf8Text(text);
}

void sendLong(HMIDIOUT out, const std::vector<std::uint8_t>& bytes) {
    std::vector<char> data(bytes.begin(), bytes.end());
    MIDIHDR header{};
    header.lpData = data.data();
    header.dwBufferLength = static_cast<DWORD>(data.size());
    if (midiOutPrepareHeader(out, &header, sizeof header) != MMSYSERR_NOERROR) return;
    if (midiOutLongMsg(out, &header, sizeof header) == MMSYSERR_NOERROR) {
        // The driver owns the buffer until it is done: a few bytes, a few milliseconds.
        while (midiOutUnprepareHeader(out, &header, sizeof header) == MIDIERR_STILLPLAYING)
            Sleep(1);
    } else {
        midiOutUnprepareHeader(out, &header, sizeof header);
    }
}

}  // namespace

MidiPort::MidiPort() = default;
MidiPort::~MidiPort() = default;

Result<std::vector<MidiPort::PortInfo>> MidiPort::listPorts() {
    std::vector<PortInfo> ports;
    const UINT count = midiOutGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
        MIDIOUTCAPSW caps{};
        if (midiOutGetDevCapsW(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        ports.push_back(PortInfo{std::to_string(i), platform::utf8Text(caps.szPname), "MIDI out"});
    }
    return ports;
}

std::optional<std::string> MidiPort::defaultAddress() {
    // The first output: on Windows the system's own General MIDI synthesizer unless the
    // player has added another.
    return midiOutGetNumDevs() > 0 ? "0" : std::string();
}

Result<> MidiPort::open(const std::string& address) {
    connection_.reset();
    unsigned number = 0;
    const auto [end, failure] =
        std::from_chars(address.data(), address.data() + address.size(), number);
    if (failure != std::errc{} || end != address.data() + address.size()) {
        return Error{"not the number of a MIDI output (see --list-midi-ports)"};
    }
    if (number >= midiOutGetNumDevs()) {
        return Error{"no such MIDI output (see --list-midi-ports)"};
    }
    HMIDIOUT out = nullptr;
    const MMRESULT result = midiOutOpen(&out, number, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        return Error{midiError(result)};
    }
    connection_ = std::make_unique<Connection>(out);
    return Ok{};
}

void MidiPort::midiByte(std::uint8_t byte, machine::Clocks) {
    if (connection_ == nullptr) return;
    HMIDIOUT out = connection_->out;
    connection_->parser.feed(byte, [out](const machine::audio::MidiMessage& message) {
        using Kind = machine::audio::MidiMessage::Kind;
        if (message.kind == Kind::stray || message.bytes.empty()) return;
        if (message.kind == Kind::sysEx) {
            sendLong(out, message.bytes);
            return;
        }
        DWORD packed = 0;
        for (std::size_t i = 0; i < message.bytes.size() && i < 3; ++i)
            packed |= static_cast<DWORD>(message.bytes[i]) << (8 * i);
        midiOutShortMsg(out, packed);
    });
}

}  // namespace hosts
