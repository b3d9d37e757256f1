/*
 * Routes port accesses to the speaker, the OPL2 and the MPU-401, and passes channel 2 reloads from
 * the Pit on to the speaker. Speaker, OPL2 and synthesizer are handed one shared mixer, from which
 * the host takes the audio. Without synthesis that mixer is null, yet the ports still reach the
 * devices.
 */
#include "machine/SoundDevices.h"

namespace machine {

namespace {

// Null unless the MPU is present, its output is the synthesizer and the configuration supplies a
// factory; mixer may be null here.
std::unique_ptr<audio::MidiSink> makeSynth(const MachineConfig& config, audio::Mixer* mixer) {
    if (config.mpu != MpuState::present || config.midiOutput != MidiOutput::synth ||
        !config.midiSynth)
        return nullptr;
    return config.midiSynth(config.soundFont, mixer, config.soundFontReport);
}

}  // namespace

// The member order in the class matters: mixer_ must exist before the devices that take its
// pointer, and synth_ before mpu_. The Pit keeps a bare pointer to this object, so it must not
// start channel 2 once this object is gone.
SoundDevices::SoundDevices(const MachineConfig& config, Pit& pit)
    : mixer_(config.synthesizeAudio ? std::make_unique<audio::Mixer>() : nullptr),
      speaker_(mixer_.get()),
      opl_(config.opl ? std::make_unique<audio::Opl2>(mixer_.get()) : nullptr),
      synth_(makeSynth(config, mixer_.get())),
      mpu_(config.mpu, midiOutput(config, synth_.get())) {
    pit.setChannel2Listener(this);
}

SoundDevices::~SoundDevices() = default;

// May return null, in which case Mpu401 turns a present interface into an absent one.
audio::MidiSink* SoundDevices::midiOutput(const MachineConfig& config, audio::MidiSink* synth) {
    return config.midiOutput == MidiOutput::port ? config.midiPort : synth;
}

std::vector<std::uint16_t> SoundDevices::ports() const {
    return {kSpeakerPort, kMpuDataPort, kMpuStatusPort, kOplIndexPort, kOplDataPort};
}

void SoundDevices::setListener(audio::SoundListener* listener) {
    speaker_.setListener(listener);
    if (opl_) opl_->setListener(listener);
    mpu_.setListener(listener);
}

std::uint8_t SoundDevices::readPort(std::uint16_t port, Clocks now) {
    switch (port) {
        case kSpeakerPort: {
            // Bits 0-3 read back as written; bit 5 is the output of PIT channel 2.
            const bool out = speaker_.timerOutput(now);
            // With 0x03 written and the timer output high, this reads 0x23; bits 4, 6 and 7 read
            // as 0.
            return static_cast<std::uint8_t>((portB_ & 0x0F) | (out ? 0x20 : 0));
        }
        case kMpuDataPort:
            return mpu_.readData();
        case kMpuStatusPort:
            return mpu_.readStatus(now);
        case kOplIndexPort:
        case kOplDataPort:
            // Without the chip nothing drives the bus.
            return opl_ ? opl_->readStatus(now) : 0xFF;
        default:
            return 0xFF;
    }
}

void SoundDevices::writePort(std::uint16_t port, std::uint8_t value, Clocks now) {
    switch (port) {
        case kSpeakerPort:
            portB_ = value;
            speaker_.setControl(now, value);
            break;
        case kMpuDataPort:
            mpu_.writeData(value, now);
            break;
        case kMpuStatusPort:
            mpu_.writeCommand(value, now);
            break;
        case kOplIndexPort:
            if (opl_) opl_->writeIndex(value);
            break;
        case kOplDataPort:
            if (opl_) opl_->writeData(value, now);
            break;
        default:
            break;
    }
}

void SoundDevices::channel2Programmed(Clocks now, std::uint32_t reload, PitMode mode) {
    speaker_.programmed(now, reload, static_cast<std::uint8_t>(mode));
}

std::size_t SoundDevices::pullAudio(Clocks now, std::vector<std::int16_t>& out) {
    return mixer_ ? mixer_->pull(now, out) : 0;
}

// With no mixer there are no frames to lose, so the answer is true; after false, pullAudio still
// delivers the frames.
bool SoundDevices::passSilentAudio(Clocks now) {
    return mixer_ == nullptr || mixer_->passSilence(now);
}

}  // namespace machine
