// The machine's sound hardware: the PC speaker behind port 0x61 and PIT channel 2, an
// OPL2 FM chip at 0x388/0x389 and an MPU-401 at 0x330/0x331, and the mixer the hosts
// pull audio from.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "machine/IoDevice.h"
#include "machine/MachineConfig.h"
#include "machine/Pit.h"
#include "machine/Ports.h"
#include "machine/audio/Mixer.h"
#include "machine/audio/Mpu401.h"
#include "machine/audio/Opl2.h"
#include "machine/audio/SoundListener.h"
#include "machine/audio/Speaker.h"

namespace machine {

class SoundDevices : public IoDevice, public Channel2Listener {
  public:
    static constexpr std::uint16_t kSpeakerPort = ports::kSpeakerGate;
    static constexpr std::uint16_t kMpuDataPort = ports::kMpuData;
    static constexpr std::uint16_t kMpuStatusPort = ports::kMpuStatus;
    static constexpr std::uint16_t kOplIndexPort = ports::kOplIndex;
    static constexpr std::uint16_t kOplDataPort = ports::kOplData;

    SoundDevices(const MachineConfig& config, Pit& pit);
    ~SoundDevices() override;
    SoundDevices(const SoundDevices&) = delete;
    SoundDevices& operator=(const SoundDevices&) = delete;

    // The ports these devices decode.
    std::vector<std::uint16_t> ports() const;

    std::uint8_t readPort(std::uint16_t port, Clocks now) override;
    void writePort(std::uint16_t port, std::uint8_t value, Clocks now) override;
    void channel2Programmed(Clocks now, std::uint32_t reload, PitMode mode) override;

    std::uint8_t speakerControl() const { return portB_; }

    // Sees every OPL2 register write, MIDI byte and speaker change (the captures).
    void setListener(audio::SoundListener* listener);

    // Whether audio is synthesized at all (MachineConfig::synthesizeAudio).
    bool synthesizing() const { return mixer_ != nullptr; }
    // Appends the mixed frames up to `now` (48 kHz, interleaved 16-bit stereo) to `out`
    // and returns their number; none when nothing is synthesized.
    std::size_t pullAudio(Clocks now, std::vector<std::int16_t>& out);
    // The frames up to `now` are passed over unwritten when they are all silence
    // (audio::Mixer::passSilence), or when nothing is synthesized: true then.
    bool passSilentAudio(Clocks now);

    bool oplPresent() const { return opl_ != nullptr; }
    bool mpuPresent() const { return mpu_.present(); }
    audio::Opl2* opl() { return opl_.get(); }
    audio::Mpu401& mpu() { return mpu_; }
    audio::Speaker& speaker() { return speaker_; }

  private:
    static audio::MidiSink* midiOutput(const MachineConfig& config, audio::MidiSink* synth);

    std::unique_ptr<audio::Mixer> mixer_;
    audio::Speaker speaker_;
    std::unique_ptr<audio::Opl2> opl_;
    std::unique_ptr<audio::MidiSink> synth_;  // the General MIDI synthesizer, when made
    audio::Mpu401 mpu_;
    std::uint8_t portB_ = 0;
};

}  // namespace machine
