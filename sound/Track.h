// One track of a Standard MIDI File as the player walks it, and the reader through which
// the player and the device drivers take the track's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sound {

using Bytes = std::span<const std::uint8_t>;

// A countdown whose high word is 0xFFFF marks a track that has ended.
inline constexpr std::uint32_t kTrackEnded = 0xFFFFFFFF;
inline bool trackEnded(std::uint32_t countdown) {
    return (countdown >> 16) == 0xFFFF;
}

struct TrackState {
    std::size_t readPosition = 0;           // offset of the next byte in the song
    std::size_t chunkEnd = 0;               // offset of the first byte after the track chunk
    std::uint32_t countdown = kTrackEnded;  // MIDI ticks to the track's next event
    std::uint8_t channelPrefix = 0;         // 0..15; kept across repeats
    // A read tried to go past chunkEnd. The player then ends the track exactly as an
    // end-of-track event would.
    bool ranOut = false;
};

// Reads a track's bytes in place. It never reads past the track chunk: past its end
// every byte reads as 0 and the track is marked as ran out.
class TrackReader {
  public:
    TrackReader(Bytes song, TrackState& track) : song_(song), track_(track) {}

    std::uint8_t nextByte() {
        if (track_.readPosition >= track_.chunkEnd) {
            track_.ranOut = true;
            return 0;
        }
        return song_[track_.readPosition++];
    }
    // True when count more bytes lie inside the chunk.
    bool has(std::size_t count) const {
        return track_.readPosition <= track_.chunkEnd &&
               track_.chunkEnd - track_.readPosition >= count;
    }
    void skip(std::size_t count) {
        if (!has(count)) {
            track_.readPosition = track_.chunkEnd;
            track_.ranOut = true;
            return;
        }
        track_.readPosition += count;
    }
    // Reads a length byte and moves past that many bytes: how a device that has no use
    // for a system-exclusive or escape event passes over it.
    void skipCountedEvent() { skip(nextByte()); }

    bool ranOut() const { return track_.ranOut; }
    std::uint8_t channelPrefix() const { return track_.channelPrefix; }
    // The channel a channel message goes to: its own, or the track's prefix when its own
    // is 0.
    std::uint8_t messageChannel(std::uint8_t status) const {
        const std::uint8_t channel = status & 0x0F;
        return channel == 0 ? track_.channelPrefix : channel;
    }
    TrackState& state() { return track_; }

  private:
    Bytes song_;
    TrackState& track_;
};

// Data bytes that follow a channel status byte: one for program change and channel
// pressure, two for the others.
inline std::size_t channelMessageDataBytes(std::uint8_t status) {
    const std::uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

// What the player needs of the music device. Each routine reads its event's bytes behind
// the status byte from the track and leaves the read position just after the event.
class MusicDevice {
  public:
    virtual ~MusicDevice() = default;
    virtual void resetDevice() = 0;
    virtual void sendChannelMessage(std::uint8_t status, TrackReader& track) = 0;
    virtual void sendSysEx(TrackReader& track) = 0;
    virtual void sendEscapePacket(TrackReader& track) = 0;
    // The instrument bank the song is to play with (only the FM driver uses one).
    virtual void useInstrumentBank(Bytes bank) = 0;
};

}  // namespace sound
