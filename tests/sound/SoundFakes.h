// Stand-ins for the sound cards and small songs for the sound tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "machine/IoDevice.h"
#include "sound/Track.h"
#include "tests/support/TestMachine.h"

namespace soundtest {

using ByteVector = std::vector<std::uint8_t>;

// An OPL2 as far as its timer test goes: starting timer 1 raises the interrupt and
// timer-1 flags at once, the reset bit clears them.
class FakeOplStatus : public machine::IoDevice {
  public:
    std::uint8_t readPort(std::uint16_t, machine::Clocks) override { return flags_; }
    void writePort(std::uint16_t port, std::uint8_t value, machine::Clocks) override {
        if (port == 0x388) {
            index_ = value;
        } else if (index_ == 0x04) {
            if ((value & 0x80) != 0) {
                flags_ = 0;
            } else if ((value & 0x01) != 0) {
                flags_ = 0xC0;
            }
        }
    }

  private:
    std::uint8_t index_ = 0;
    std::uint8_t flags_ = 0;
};

// An MPU-401 in UART mode: acknowledges a reset, takes every byte at once unless it is
// told to stay busy from a given byte on, and keeps the bytes sent to the data port.
class FakeMpu : public machine::IoDevice {
  public:
    std::uint8_t readPort(std::uint16_t port, machine::Clocks) override {
        ++reads;
        if (port == 0x330) {
            pendingAck_ = false;
            return 0xFE;
        }
        const bool busy = data.size() >= busyAfterBytes;
        return static_cast<std::uint8_t>((busy ? 0x40 : 0x00) | (pendingAck_ ? 0x00 : 0x80));
    }
    void writePort(std::uint16_t port, std::uint8_t value, machine::Clocks) override {
        if (port == 0x331) {
            commands.push_back(value);
            if (value == 0xFF) pendingAck_ = true;
        } else {
            data.push_back(value);
        }
    }
    void attach(testsupport::TestMachine& m) {
        m.attachPort(0x330, this);
        m.attachPort(0x331, this);
    }

    ByteVector data;
    ByteVector commands;
    std::size_t busyAfterBytes = SIZE_MAX;
    int reads = 0;

  private:
    bool pendingAck_ = false;
};

// The (register, value) pairs of a run of OPL writes seen on 0x388/0x389; every index
// write must be followed by its data write.
inline std::vector<std::pair<int, int>> oplPairs(const testsupport::PortRecorder& recorder) {
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t i = 0; i + 1 < recorder.writes.size(); i += 2) {
        const auto& index = recorder.writes[i];
        const auto& value = recorder.writes[i + 1];
        if (index.port != 0x388 || value.port != 0x389) return {{-1, -1}};
        pairs.emplace_back(index.value, value.value);
    }
    if (recorder.writes.size() % 2 != 0) pairs.emplace_back(-1, -1);
    return pairs;
}

// A Standard MIDI File from its track bodies.
inline ByteVector smf(std::initializer_list<ByteVector> tracks, std::uint16_t division = 96,
                      std::uint16_t format = 1, int trackCount = -1) {
    const auto count = static_cast<std::uint16_t>(trackCount < 0 ? tracks.size() : trackCount);
    ByteVector song = {'M',
                       'T',
                       'h',
                       'd',
                       0,
                       0,
                       0,
                       6,
                       static_cast<std::uint8_t>(format >> 8),
                       static_cast<std::uint8_t>(format),
                       static_cast<std::uint8_t>(count >> 8),
                       static_cast<std::uint8_t>(count),
                       static_cast<std::uint8_t>(division >> 8),
                       static_cast<std::uint8_t>(division)};
    for (const ByteVector& body : tracks) {
        const auto length = static_cast<std::uint32_t>(body.size());
        song.insert(song.end(),
                    {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(length >> 24),
                     static_cast<std::uint8_t>(length >> 16),
                     static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
        song.insert(song.end(), body.begin(), body.end());
    }
    return song;
}

// A lone track body read the way the player reads one, for driver tests.
struct LooseTrack {
    explicit LooseTrack(ByteVector body, std::uint8_t channelPrefix = 0) : bytes(std::move(body)) {
        state.readPosition = 0;
        state.chunkEnd = bytes.size();
        state.channelPrefix = channelPrefix;
    }
    sound::TrackReader reader() { return sound::TrackReader(bytes, state); }

    ByteVector bytes;
    sound::TrackState state;
};

}  // namespace soundtest
