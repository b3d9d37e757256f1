/*
 * Passes through a one-way setup, untouched to detected to chosen, and then routes each player
 * event by soundDevice_. Until a choice is made that field names the speaker, so events go to the
 * speaker driver. Whichever route is taken has to consume the event's bytes from the track,
 * because the player reads the next delta time from where the driver stopped.
 */
#include "sound/SoundLayer.h"

namespace sound {

std::uint16_t SoundLayer::detectSoundDevices() {
    if (layerState_ != LayerState::untouched) return kRefused;
    // Set before probing, so a second call is refused even if no card answered.
    layerState_ = LayerState::detected;
    // Both cards are probed whatever the run allows: a card that is present but not
    // chosen is left reset (MPU-401) or initialised (FM chip) and silent.
    std::uint16_t mask = 0;
    if (mpu_.detectMpu() != 0) mask |= kMpuDevice;
    if (fm_.detectOpl() != 0) mask |= kFmDevice;
    return mask;
}

std::uint16_t SoundLayer::selectSoundDevice(std::uint16_t candidates) {
    if (layerState_ != LayerState::detected) return kRefused;
    layerState_ = LayerState::chosen;
    // The lowest set bit wins: candidates 5 (both cards) selects 1, the FM chip, and 4 selects the
    // MPU-401. With 0 the loop falls through to the speaker.
    for (int bit = 0; bit < 16; ++bit) {
        const std::uint16_t value = static_cast<std::uint16_t>(1u << bit);
        if ((candidates & value) != 0) {
            soundDevice_ = value;
            return soundDevice_;
        }
    }
    // Only the speaker needs a periodic job, since its notes sound when speakerMusicJob runs.
    timer_.setTimerSlot(SpeakerDriver::kJobSlot, SpeakerDriver::kJobRate,
                        [this] { speaker_.speakerMusicJob(); });
    speaker_.takeOver();
    soundDevice_ = kSpeakerDevice;
    return soundDevice_;
}

void SoundLayer::resetDevice() {
    switch (soundDevice_) {
        case kFmDevice:
            fm_.fmReset();
            break;
        case kMpuDevice:
            mpu_.mpuReset();
            break;
        default:
            speaker_.speakerReset();
            break;
    }
}

void SoundLayer::sendChannelMessage(std::uint8_t status, TrackReader& track) {
    switch (soundDevice_) {
        case kFmDevice:
            fm_.fmChannelMessage(status, track);
            break;
        case kMpuDevice:
            mpu_.mpuChannelMessage(status, track);
            break;
        default:
            speaker_.speakerChannelMessage(status, track);
            break;
    }
}

void SoundLayer::sendSysEx(TrackReader& track) {
    if (soundDevice_ == kMpuDevice) {
        mpu_.mpuSysEx(track);
    } else {
        track.skipCountedEvent();
    }
}

void SoundLayer::sendEscapePacket(TrackReader& track) {
    if (soundDevice_ == kMpuDevice) {
        mpu_.mpuEscapePacket(track);
    } else {
        track.skipCountedEvent();
    }
}

}  // namespace sound
