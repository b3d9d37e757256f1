// The sound device layer: finds the cards once at start-up, chooses the music device
// from what answered and what the run allows, and routes the player's events to that
// device's driver.
#pragma once

#include <cstdint>

#include "sound/FmDriver.h"
#include "sound/MpuDriver.h"
#include "sound/SpeakerDriver.h"
#include "sound/Track.h"
#include "timing/Timer.h"

namespace sound {

// Device codes, also the bits of a DeviceMask.
inline constexpr std::uint16_t kSpeakerDevice = 0;
inline constexpr std::uint16_t kFmDevice = 1;
inline constexpr std::uint16_t kMpuDevice = 4;
inline constexpr std::uint16_t kRefused = 0xFFFF;

enum class LayerState : std::uint16_t { untouched = 0, detected = 1, chosen = 2 };

class SoundLayer : public MusicDevice {
  public:
    SoundLayer(timing::Timer& timer, SpeakerDriver& speaker, FmDriver& fm, MpuDriver& mpu)
        : timer_(timer), speaker_(speaker), fm_(fm), mpu_(mpu) {}

    // The DeviceMask of the cards found; kRefused, probing nothing, after the first call.
    std::uint16_t detectSoundDevices();
    // The chosen soundDevice; kRefused, changing nothing, unless the cards were just
    // detected.
    std::uint16_t selectSoundDevice(std::uint16_t candidates);

    void resetDevice() override;
    void sendChannelMessage(std::uint8_t status, TrackReader& track) override;
    void sendSysEx(TrackReader& track) override;
    void sendEscapePacket(TrackReader& track) override;
    void useInstrumentBank(Bytes bank) override { fm_.useBank(bank); }

    std::uint16_t soundDevice() const { return soundDevice_; }
    LayerState layerState() const { return layerState_; }

  private:
    timing::Timer& timer_;
    SpeakerDriver& speaker_;
    FmDriver& fm_;
    MpuDriver& mpu_;
    std::uint16_t soundDevice_ = kSpeakerDevice;  // chosen once, never changed after
    LayerState layerState_ = LayerState::untouched;
};

}  // namespace sound
