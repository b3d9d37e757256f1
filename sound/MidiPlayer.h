// The MIDI player: reads the song's tracks in place and runs as the scheduler job of user
// slot 0, once per MIDI tick, handing channel and system-exclusive events to the music
// device and handling meta events itself.
#pragma once

#include <array>
#include <cstdint>

#include "machine/MachineFwd.h"
#include "sound/Track.h"
#include "timing/Timer.h"

namespace sound {

inline constexpr int kMaxTracks = 16;
inline constexpr std::uint32_t kStartTempoUs = 1000000;  // per quarter note, until a tempo event
inline constexpr std::int16_t kSongSlot = 0;

struct SequencerState {
    Bytes song;                   // where a repeat reads the song again
    std::int16_t liveTracks = 0;  // tracks not yet ended; 0 or less: the play is over
    std::uint16_t trackCount = 0;
    std::uint16_t division = 0;             // ticks per quarter note
    std::uint32_t tempoUs = kStartTempoUs;  // per quarter note; never reset
    std::uint16_t repeatsLeft = 0;
    std::int16_t rate = 0;  // the song job's calls per 500 base ticks; 0 when refused
};

class MidiPlayer {
  public:
    MidiPlayer(machine::Pc& machine, timing::Timer& timer, MusicDevice& device);
    MidiPlayer(const MidiPlayer&) = delete;
    MidiPlayer& operator=(const MidiPlayer&) = delete;

    void playSong(Bytes song, Bytes bank, std::uint16_t repeatCount);
    void stopSong();
    void loadSong(Bytes song);
    void setSongRate();
    void songTick();
    std::uint32_t runTrackEvents(TrackState& track);
    std::uint32_t readDelta(TrackState& track);

    // Ends the current play at once; the next song tick starts the next repeat (an
    // MPU-401 that stopped taking bytes does this).
    void endPlay() { state_.liveTracks = 0; }

    const SequencerState& state() const { return state_; }
    const TrackState& track(int index) const { return tracks_[static_cast<std::size_t>(index)]; }

  private:
    std::uint32_t endTrack(TrackState& track);
    // One MIDI tick; false once the song has stopped by itself.
    bool advanceSong();

    machine::Pc& machine_;
    timing::Timer& timer_;
    MusicDevice& device_;
    SequencerState state_;
    std::array<TrackState, kMaxTracks> tracks_{};
    // The scheduler may call songTick again while a slow tick (a device that makes the
    // player wait) still runs. Such a nested call returns at once and leaves its tick to
    // the running call, which catches up on at most kMaxMissedTicks of them.
    static constexpr int kMaxMissedTicks = 16;
    bool inSongTick_ = false;
    int missedTicks_ = 0;
};

}  // namespace sound
