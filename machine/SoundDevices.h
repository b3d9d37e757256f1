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
#include "machine/sound/GmSynth.h"
#include "machine/sound/Mixer.h"
#include "machine/sound/Mpu401.h"
#include "machine/sound/Opl2.h"
#include "machine/sound/SoundListener.h"
#include "machine/sound/Speaker.h"

namespace machine {

class SoundDevices : public IoDevice, public Channel2Listener {
  public:
    static constexpr std::uint16_t kSpeakerPort = 0x61;
    static constexpr std::uint16_t kMpuDataPort = 0x330;
    static constexpr std::uint16_t kMpuStatusPort = 0x331;
    static constexpr std::uint16_t kOplIndexPort = 0x388;
    static constexpr std::uint16_t kOplDataPort = 0x389;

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
    void setListener(sound::SoundListener* listener);

    // Whether audio is synthesized at all (MachineConfig::synthesizeAudio).
    bool synthesizing() const { return mixer_ != nullptr; }
    // Appends the mixed frames up to `now` (48 kHz, interleaved 16-bit stereo) to `out`
    // and returns their number; none when nothing is synthesized.
    std::size_t pullAudio(Clocks now, std::vector<std::int16_t>& out);

    bool oplPresent() const { return opl_ != nullptr; }
    bool mpuPresent() const { return mpu_.present(); }
    sound::Opl2* opl() { return opl_.get(); }
    sound::Mpu401& mpu() { return mpu_; }
    sound::Speaker& speaker() { return speaker_; }

  private:
    static sound::MidiSink* midiOutput(const MachineConfig& config, sound::GmSynth* synth);

    std::unique_ptr<sound::Mixer> mixer_;
    sound::Speaker speaker_;
    std::unique_ptr<sound::Opl2> opl_;
    std::unique_ptr<sound::GmSynth> synth_;
    sound::Mpu401 mpu_;
    std::uint8_t portB_ = 0;
};

}  // namespace machine
