#include "sound/Sound.h"

#include "data/Assets.h"
#include "machine/Pc.h"

namespace sound {

Sound::Sound(machine::Pc& machine, timing::Timer& timer)
    : speaker_(machine),
      fm_(machine, data::instrumentBank()),
      mpu_(machine, [this] { player_.endPlay(); }),
      layer_(timer, speaker_, fm_, mpu_),
      player_(machine, timer, layer_) {}
Sound::~Sound() = default;

void Sound::startSound(std::uint8_t soundSetting) {
    if (soundSetting == kSoundOff) return;
    const std::uint16_t found = layer_.detectSoundDevices();
    // soundSetting is the DeviceMask of the devices allowed to play; with none of them
    // present the speaker plays.
    layer_.selectSoundDevice(found & soundSetting);
    player_.playSong(data::menuSong(), data::instrumentBank(), kMenuSongRepeats);
}

void Sound::stopSound() {
    player_.stopSong();
}

}  // namespace sound
