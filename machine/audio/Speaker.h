// The PC speaker: PIT channel 2 as a square-wave generator, gated by port 0x61 bit 0
// (timer gate) and bit 1 (speaker data). The square wave is synthesized band-limited:
// each edge adds a windowed-sinc step at its exact time, so tones far above the
// audible range fold no energy back into it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/Clock.h"
#include "machine/audio/Mixer.h"
#include "machine/audio/SoundListener.h"

namespace machine::audio {

class Speaker : public AudioSource {
  public:
    // Peak level of the square wave in the mix. Set with the General MIDI synthesizer's
    // gain so that the menu song is as loud by ear as on the FM chip (-20.7 LUFS, the
    // K-weighted loudness, over seconds 20 to 55 of the song): at equal RMS the
    // speaker's square wave, rich in treble, sounds about 2 LU louder.
    static constexpr std::int32_t kAmplitude = 2005;

    // With a null mixer the speaker keeps its state but synthesizes nothing.
    explicit Speaker(Mixer* mixer);

    void setListener(SoundListener* listener) { listener_ = listener; }

    // Channel 2 starts counting with a new reload value (1..65536) in a mode.
    void programmed(Clocks now, std::uint32_t reload, std::uint8_t mode);
    // Port 0x61 was written; bits 0 and 1 matter here.
    void setControl(Clocks now, std::uint8_t portB);
    // The output of channel 2 (port 0x61 bit 5).
    bool timerOutput(Clocks now) const;

    std::uint32_t divisor() const { return state_.reload; }
    bool on() const { return state_.gate && state_.data; }

    void renderTo(Clocks now) override;

  private:
    // Kernel of the band-limited step: taps per step and sub-sample phases.
    static constexpr int kTaps = 32;
    static constexpr int kPhases = 256;
    static constexpr int kKernelShift = 14;  // every phase's taps sum to 1 << kKernelShift
    static constexpr std::size_t kRingFrames = 4096;
    // Below this reload the tone lies above 20 kHz: only its average is heard.
    static constexpr std::uint32_t kMinAudibleReload = 60;

    struct State {
        std::uint32_t reload = 65536;
        std::uint8_t mode = 3;
        Clocks origin = 0;  // the counter's last (re)load: the wave starts high there
        bool gate = false;
        bool data = false;
    };
    struct Wave {
        bool high = true;  // the square's present half
        Clocks nextEdge = kNever;
        std::int32_t level = 0;  // the signal level now
    };
    struct Synth {
        std::uint64_t frame = 0;      // next frame to hand to the mixer
        std::int64_t sum = 0;         // running integral of the step impulses
        std::uint64_t quietFrom = 0;  // no step reaches this frame or any later one
        std::vector<std::int64_t> ring = std::vector<std::int64_t>(kRingFrames, 0);
    };

    std::int32_t levelNow() const;
    void restartWave(Clocks now);
    void edgesUntil(Clocks now);
    void addStep(Clocks at, std::int32_t delta);
    void emitUntil(std::uint64_t frame);
    void changed(Clocks now, std::uint32_t oldReload, bool wasOn);

    Mixer* mixer_;
    SoundListener* listener_ = nullptr;
    State state_;
    Wave wave_;
    Synth synth_;
    std::vector<std::int32_t> kernel_;  // kPhases rows of kTaps
};

}  // namespace machine::audio
