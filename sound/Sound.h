// The sound subsystem as the run order sees it: startSound picks the music device at
// start-up and plays the menu song on it until stopSound at shut-down.
#pragma once

#include "machine/MachineFwd.h"
#include "sound/FmDriver.h"
#include "sound/MidiPlayer.h"
#include "sound/MpuDriver.h"
#include "sound/SoundLayer.h"
#include "sound/SpeakerDriver.h"
#include "timing/Timer.h"

namespace sound {

class Sound {
  public:
    static constexpr std::uint8_t kSoundOff = 0xFF;  // soundSetting: probe nothing, play nothing
    static constexpr std::uint16_t kMenuSongRepeats = 30000;

    Sound(machine::Pc& machine, timing::Timer& timer);
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // soundSetting is param.dat's mask of the music devices allowed to play, or kSoundOff.
    void startSound(std::uint8_t soundSetting);
    void stopSound();

    SpeakerDriver& speaker() { return speaker_; }
    FmDriver& fm() { return fm_; }
    MpuDriver& mpu() { return mpu_; }
    SoundLayer& layer() { return layer_; }
    MidiPlayer& player() { return player_; }

  private:
    SpeakerDriver speaker_;
    FmDriver fm_;
    MpuDriver mpu_;
    SoundLayer layer_;
    MidiPlayer player_;
};

}  // namespace sound
