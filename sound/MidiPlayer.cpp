#include "sound/MidiPlayer.h"

#include <algorithm>

#include "machine/Pc.h"

namespace sound {

namespace {

constexpr std::size_t kHeaderBytes = 14;  // "MThd", length, format, tracks, division
constexpr std::size_t kChunkHeaderBytes = 8;

std::uint32_t bigEndian(Bytes bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

bool hasTag(Bytes bytes, std::size_t at, const char (&tag)[5]) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (bytes[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
    }
    return true;
}

}  // namespace

MidiPlayer::MidiPlayer(machine::Pc& machine, timing::Timer& timer, MusicDevice& device)
    : machine_(machine), timer_(timer), device_(device) {}

void MidiPlayer::playSong(Bytes song, Bytes bank, std::uint16_t repeatCount) {
    timer_.clearTimerSlot(kSongSlot);
    missedTicks_ = 0;
    device_.resetDevice();
    state_.repeatsLeft = repeatCount;
    device_.useInstrumentBank(bank);
    state_.song = song;
    loadSong(song);
    setSongRate();
}

void MidiPlayer::stopSong() {
    timer_.clearTimerSlot(kSongSlot);
    device_.resetDevice();
}

void MidiPlayer::loadSong(Bytes song) {
    for (TrackState& track : tracks_) track.countdown = kTrackEnded;
    state_.liveTracks = 0;

    if (song.size() < kHeaderBytes || !hasTag(song, 0, "MThd") || bigEndian(song, 4, 4) != 6) {
        return;
    }
    const std::uint32_t format = bigEndian(song, 8, 2);
    const std::uint32_t count = bigEndian(song, 10, 2);
    const std::uint32_t division = bigEndian(song, 12, 2);
    if (format == 2 || count < 1 || count > kMaxTracks || (division & 0x8000) != 0) return;

    std::size_t chunk = kHeaderBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (song.size() - chunk < kChunkHeaderBytes || !hasTag(song, chunk, "MTrk")) return;
        const std::uint32_t length = bigEndian(song, chunk + 4, 4);
        if ((length >> 16) != 0) return;
        TrackState& track = tracks_[i];
        track.readPosition = chunk + kChunkHeaderBytes;
        // A chunk that claims more bytes than the song holds ends with the song.
        track.chunkEnd = std::min(song.size(), track.readPosition + length);
        track.ranOut = false;
        chunk = track.chunkEnd;
    }

    state_.trackCount = static_cast<std::uint16_t>(count);
    state_.division = static_cast<std::uint16_t>(division);
    state_.liveTracks = static_cast<std::int16_t>(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        TrackState& track = tracks_[i];
        std::uint32_t delta = readDelta(track);
        if (track.ranOut) {
            delta = endTrack(track);
        } else if (delta == 0) {
            delta = runTrackEvents(track);  // the track's events at time 0 run now
        }
        track.countdown = delta;
    }
}

void MidiPlayer::setSongRate() {
    // Since 3906 is about 1,000,000 / 256, this is the number of MIDI ticks per second.
    // A tempo below 256 us leaves nothing to divide by, and the scheduler takes no rate
    // from 500 on; such a song is refused outright, as is one that would never tick:
    // nothing plays, and whatever its time-0 events started is silenced.
    const std::uint32_t tempoDivisor = (state_.tempoUs / 256) % 65536;
    const std::uint32_t rate =
        tempoDivisor == 0 ? 0 : (static_cast<std::uint32_t>(state_.division) * 3906) / tempoDivisor;
    if (rate == 0 || rate >= 500) {
        state_.rate = 0;
        state_.liveTracks = 0;
        device_.resetDevice();
        return;
    }
    state_.rate = static_cast<std::int16_t>(rate);
    timer_.setTimerSlot(kSongSlot, state_.rate, [this] { songTick(); });
}

void MidiPlayer::songTick() {
    if (inSongTick_) {
        // The tick in progress runs this one when it is done, so that a device that makes
        // a tick wait (an MPU-401 taking a burst of bytes) does not slow the song down.
        if (missedTicks_ < kMaxMissedTicks) ++missedTicks_;
        return;
    }
    inSongTick_ = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{inSongTick_};

    bool playing = advanceSong();
    while (playing && missedTicks_ > 0) {
        --missedTicks_;
        playing = advanceSong();
    }
    if (!playing) missedTicks_ = 0;
}

bool MidiPlayer::advanceSong() {
    if (state_.liveTracks <= 0) {
        state_.repeatsLeft = static_cast<std::uint16_t>(state_.repeatsLeft - 1);
        if (state_.repeatsLeft == 0) {
            // The song has stopped; whatever it left sounding keeps sounding.
            timer_.clearTimerSlot(kSongSlot);
            return false;
        }
        const bool flags = machine_.saveFlags();
        machine_.cli();
        device_.resetDevice();
        loadSong(state_.song);
        machine_.restoreFlags(flags);
    }

    // Every track that is live now is advanced once, also one that ends on the way.
    const int due = state_.liveTracks;
    int advanced = 0;
    for (std::size_t i = 0; i < state_.trackCount && advanced < due; ++i) {
        TrackState& track = tracks_[i];
        if (trackEnded(track.countdown)) continue;
        ++advanced;
        if (--track.countdown == 0) track.countdown = runTrackEvents(track);
    }
    return true;
}

std::uint32_t MidiPlayer::endTrack(TrackState& track) {
    track.countdown = kTrackEnded;
    --state_.liveTracks;
    return kTrackEnded;
}

std::uint32_t MidiPlayer::runTrackEvents(TrackState& track) {
    TrackReader reader(state_.song, track);
    for (;;) {
        const std::uint8_t status = reader.nextByte();
        if (reader.ranOut()) return endTrack(track);
        if (status < 0x80) {
            // A data byte where a status byte is due: it and the next byte are dropped.
            reader.skip(1);
        } else if (status <= 0xEF) {
            device_.sendChannelMessage(status, reader);
        } else if (status == 0xF0) {
            device_.sendSysEx(reader);
        } else if (status == 0xF7) {
            device_.sendEscapePacket(reader);
        } else {
            const std::uint8_t type = reader.nextByte();
            const std::uint8_t length = reader.nextByte();
            if (type == 0x51) {
                const std::uint32_t tempo = (static_cast<std::uint32_t>(reader.nextByte()) << 16) |
                                            (static_cast<std::uint32_t>(reader.nextByte()) << 8) |
                                            reader.nextByte();
                if (!reader.ranOut()) state_.tempoUs = tempo;
            } else if (type == 0x2F) {
                if (!reader.ranOut()) return endTrack(track);
            } else if (type == 0x20) {
                const std::uint8_t prefix = reader.nextByte();
                if (!reader.ranOut()) track.channelPrefix = prefix & 0x0F;
            } else {
                reader.skip(length);
            }
        }
        if (reader.ranOut()) return endTrack(track);
        const std::uint32_t delta = readDelta(track);
        if (track.ranOut) return endTrack(track);
        if (delta != 0) return delta;
    }
}

std::uint32_t MidiPlayer::readDelta(TrackState& track) {
    TrackReader reader(state_.song, track);
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t byte = reader.nextByte();
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) break;
    }
    return value;
}

}  // namespace sound
