/*
 * Turns sound events into three file formats: PCM frames into a WAV, register writes into a DRO,
 * MIDI bytes into a Standard MIDI File. WavWriter and SmfWriter write straight to their stream
 * with placeholder sizes and go back to fill them in at finish(), so that stream must be seekable.
 * DroWriter spills three-byte records and turns them into two-byte pairs at finish(), when the
 * codes for delays are known. Both timed writers round clocks to milliseconds and store the gap
 * since the last event, so calls are expected in time order.
 */
#include "hosts/core/SoundCaptureFiles.h"

#include <algorithm>
#include <array>

#include "machine/audio/Mixer.h"

namespace hosts {

namespace {

// Shifting the value out byte by byte, lowest first, gives the same file whatever the host's own
// byte order.
void putLe(std::ostream& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Seven bits a byte, highest group first, with the top bit set on each byte but the last. The loop
// collects groups from the low end, so they are pushed in reverse: 200 gives the groups 0x48 and
// 0x01 and is written as 0x81 0x48. Zero still yields one byte.
void putVarLen(std::vector<std::uint8_t>& out, std::uint64_t value) {
    std::array<std::uint8_t, 5> groups{};
    int n = 0;
    do {
        groups[static_cast<std::size_t>(n++)] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0 && n < 5);
    while (n > 0) {
        --n;
        out.push_back(
            static_cast<std::uint8_t>(groups[static_cast<std::size_t>(n)] | (n > 0 ? 0x80 : 0)));
    }
}

// Times in the files are whole milliseconds, to the nearest.
std::uint64_t nearestMs(machine::Clocks t) {
    // Adding half the divisor first makes the integer division round to the nearest instead of
    // down.
    return (t * 1000 + machine::kPitHz / 2) / machine::kPitHz;
}

}  // namespace

// --- WAV -------------------------------------------------------------------------------

WavWriter::WavWriter(std::ostream& out) : out_(out) {
    constexpr std::uint32_t channels = 2, bits = 16;
    constexpr std::uint32_t rate = machine::audio::kSampleRateHz;
    out_.write("RIFF", 4);
    // 36 is what follows this field in a file without samples: the 44 header bytes less the first
    // 8.
    putLe(out_, 36, 4);  // updated at finish()
    out_.write("WAVEfmt ", 8);
    putLe(out_, 16, 4);
    putLe(out_, 1, 2);  // PCM
    putLe(out_, channels, 2);
    putLe(out_, rate, 4);
    putLe(out_, rate * channels * bits / 8, 4);
    putLe(out_, channels * bits / 8, 2);
    putLe(out_, bits, 2);
    out_.write("data", 4);
    putLe(out_, 0, 4);  // updated at finish()
}

// A frame is two samples of two bytes, hence 4 bytes a frame and 2 * frames samples. Each goes out
// low byte first: -2 becomes 0xFE 0xFF. The buffer is a member so that its memory is reused
// between calls.
void WavWriter::write(const std::int16_t* interleaved, std::size_t frames) {
    bytes_.resize(4 * frames);
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        const auto sample = static_cast<std::uint16_t>(interleaved[i]);
        bytes_[2 * i] = static_cast<char>(sample & 0xFF);
        bytes_[2 * i + 1] = static_cast<char>(sample >> 8);
    }
    out_.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    dataBytes_ += 4 * frames;
}

void WavWriter::finish() {
    // The byte count is 64 bits wide but the header's fields are 32; the cap leaves room for the
    // 36 added below, so neither field wraps.
    const auto data =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes_, 0xFFFFFFFFu - 36));
    out_.seekp(4);
    putLe(out_, 36 + data, 4);
    out_.seekp(40);
    putLe(out_, data, 4);
    out_.seekp(0, std::ios::end);
    out_.flush();
}

// --- DRO 2.0 ---------------------------------------------------------------------------

void DroWriter::spill(Kind kind, std::uint8_t a, std::uint8_t b) {
    const char record[3] = {static_cast<char>(kind), static_cast<char>(a), static_cast<char>(b)};
    spill_.write(record, 3);
    ++pairs_;
}

void DroWriter::delayTo(std::uint64_t ms) {
    // A time before at_ adds no delay and does not move at_ back. 700 ms become a long record
    // holding 1 (two blocks, 512 ms) and a short one holding 187 (188 ms).
    std::uint64_t wait = ms > at_ ? ms - at_ : 0;
    at_ = std::max(at_, ms);
    // Long delays count 256 ms each (1 to 256 of them), short ones 1 to 256 ms.
    while (wait >= 256) {
        const std::uint64_t blocks = std::min<std::uint64_t>(wait / 256, 256);
        spill(Kind::longDelay, static_cast<std::uint8_t>(blocks - 1));
        wait -= blocks * 256;
    }
    if (wait > 0) spill(Kind::shortDelay, static_cast<std::uint8_t>(wait - 1));
}

void DroWriter::write(machine::Clocks now, std::uint8_t reg, std::uint8_t value) {
    // A register's code is its index in codeMap_, given at its first write and fixed from then on,
    // since records already spilled refer to it.
    if (codes_[reg] < 0) {
        codes_[reg] = static_cast<std::int16_t>(codeMap_.size());
        codeMap_.push_back(reg);
    }
    // The delay has to be spilled before the write it leads up to.
    delayTo(nearestMs(now));
    spill(Kind::reg, static_cast<std::uint8_t>(codes_[reg]), value);
}

void DroWriter::finish(machine::Clocks end, std::ostream& out) {
    // This may add records and move at_, so it comes before both totals go into the header.
    delayTo(nearestMs(end));
    // The delay codes follow the last register code: with three registers in use (codes 0 to 2),
    // short is 3 and long is 4.
    const auto shortDelay = static_cast<std::uint8_t>(codeMap_.size());
    const auto longDelay = static_cast<std::uint8_t>(codeMap_.size() + 1);

    out.write("DBRAWOPL", 8);
    putLe(out, 2, 2);  // version 2.0
    putLe(out, 0, 2);
    putLe(out, pairs_, 4);
    putLe(out, at_, 4);
    out.put(0);  // hardware: OPL2
    out.put(0);  // format: register and value interleaved
    out.put(0);  // no compression
    out.put(static_cast<char>(shortDelay));
    out.put(static_cast<char>(longDelay));
    out.put(static_cast<char>(codeMap_.size()));
    out.write(reinterpret_cast<const char*>(codeMap_.data()),
              static_cast<std::streamsize>(codeMap_.size()));

    // The spilled pairs, a block at a time, with the delays' codes put in.
    spill_.flush();
    spill_.seekg(0);
    std::array<char, 3 * 1024> block{};
    std::array<char, 2 * 1024> pairs{};
    for (std::uint32_t left = pairs_; left > 0 && spill_;) {
        const std::uint32_t n = std::min<std::uint32_t>(left, 1024);
        spill_.read(block.data(), 3 * n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const auto kind = static_cast<Kind>(block[3 * i]);
            pairs[2 * i] = kind == Kind::reg          ? block[3 * i + 1]
                           : kind == Kind::shortDelay ? static_cast<char>(shortDelay)
                                                      : static_cast<char>(longDelay);
            // The second byte is the register's value, or for a delay its length less one, which
            // the spilled record keeps in its middle byte.
            pairs[2 * i + 1] = kind == Kind::reg ? block[3 * i + 2] : block[3 * i + 1];
        }
        out.write(pairs.data(), 2 * n);
        left -= n;
    }
    // A spill that could not be read back leaves the file short: its writer says so.
    if (!spill_) out.setstate(std::ios::failbit);
    out.flush();
}

// --- Standard MIDI File ----------------------------------------------------------------

SmfWriter::SmfWriter(std::ostream& out) : out_(out) {
    out_.write("MThd", 4);
    const std::array<std::uint8_t, 10> header{
        0, 0, 0, 6, 0, 0, 0, 1, kDivision >> 8, kDivision & 0xFF};
    out_.write(reinterpret_cast<const char*>(header.data()), header.size());
    out_.write("MTrk", 4);
    // The track's length is known at the end, so its place is kept for finish(). trackBytes_
    // counts what event() writes from here on, which is just what that length covers.
    lengthAt_ = out_.tellp();
    out_.write("\0\0\0\0", 4);
    event(0, {0xFF, 0x51, 0x03, kTempoUs >> 16, (kTempoUs >> 8) & 0xFF, kTempoUs & 0xFF});
}

void SmfWriter::event(std::uint64_t ms, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> data;
    // An event earlier than the last one gets a delta of 0. This happens when a real-time byte
    // arrives inside a longer message: the byte is written first, at its own later time.
    putVarLen(data, ms > lastMs_ ? ms - lastMs_ : 0);
    lastMs_ = std::max(lastMs_, ms);
    data.insert(data.end(), bytes.begin(), bytes.end());
    out_.write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    trackBytes_ += static_cast<std::uint32_t>(data.size());
}

void SmfWriter::message(const machine::audio::MidiMessage& m, machine::Clocks at) {
    using Kind = machine::audio::MidiMessage::Kind;
    const std::uint64_t ms = nearestMs(at);
    std::vector<std::uint8_t> bytes;
    switch (m.kind) {
        case Kind::channel:
            // The status byte can be left out only if the file's last event left the same status
            // in force. After a system exclusive or meta event fileRunningStatus_ is 0, so the
            // next channel message is written whole.
            if (m.runningStatus && fileRunningStatus_ == m.bytes[0]) {
                bytes.assign(m.bytes.begin() + 1, m.bytes.end());
            } else {
                bytes = m.bytes;
            }
            fileRunningStatus_ = m.bytes[0];
            break;
        case Kind::sysEx:
            bytes.push_back(0xF0);
            // The length counts the bytes after the leading 0xF0: a six-byte message is stored
            // with length 5.
            putVarLen(bytes, m.bytes.size() - 1);
            bytes.insert(bytes.end(), m.bytes.begin() + 1, m.bytes.end());
            fileRunningStatus_ = 0;
            break;
        default:
            bytes = {0xFF, 0x7F};
            // One more for the maker code: a lone 0xF8 becomes FF 7F 02 7D F8.
            putVarLen(bytes, m.bytes.size() + 1);
            bytes.push_back(kRawMaker);
            bytes.insert(bytes.end(), m.bytes.begin(), m.bytes.end());
            fileRunningStatus_ = 0;  // meta events end running status in a file
            break;
    }
    event(ms, bytes);
}

void SmfWriter::write(machine::Clocks now, std::uint8_t byte) {
    if (finished_) return;
    // A message is timed by its first byte.
    if (!messageStart_) messageStart_ = now;
    parser_.feed(byte, [&](const machine::audio::MidiMessage& m) {
        if (m.kind == machine::audio::MidiMessage::Kind::realTime) {
            // Real-time bytes may fall inside another message, so this one takes its own time and
            // leaves messageStart_ to the message still open.
            message(m, now);
            return;
        }
        message(m, *messageStart_);
        messageStart_ = now;  // a status byte that ended a message begins the next
    });
    // With no message open, the next byte has to set a new start time.
    if (!parser_.inMessage()) messageStart_.reset();
}

void SmfWriter::finish(machine::Clocks end) {
    if (finished_) return;
    finished_ = true;
    // The end-of-track event belongs to the track's length, so it is written before the length is
    // stored, high byte first.
    event(nearestMs(end), {0xFF, 0x2F, 0x00});
    out_.seekp(lengthAt_);
    const std::array<char, 4> length{
        static_cast<char>(trackBytes_ >> 24), static_cast<char>(trackBytes_ >> 16),
        static_cast<char>(trackBytes_ >> 8), static_cast<char>(trackBytes_)};
    out_.write(length.data(), 4);
    out_.seekp(0, std::ios::end);
    out_.flush();
}

}  // namespace hosts
