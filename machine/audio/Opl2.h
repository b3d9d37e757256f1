// The YM3812 (OPL2) FM synthesizer at ports 0x388 (index, status) and 0x389 (data):
// its register file, its two timers and status byte computed from virtual time, and
// the sound from a software model of the chip, rendered up to each write before the
// write is applied.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/Clock.h"
#include "machine/audio/Mixer.h"
#include "machine/audio/SoundListener.h"

class Copl;

namespace machine::audio {

class Opl2 : public AudioSource {
  public:
    // Timer 1 counts in steps of 80 us, timer 2 in steps of 320 us.
    static constexpr std::uint64_t kTimer1StepUs = 80;
    static constexpr std::uint64_t kTimer2StepUs = 320;
    // A YM3812 reads back 1 in status bits 1 and 2 (a YMF262 reads 0 there).
    static constexpr std::uint8_t kStatusIdleBits = 0x06;
    // Scale of the emulation's output in the mix: twice (a shift of one bit). The menu
    // song's reference loudness (-20.7 LUFS, about -22.5 dBFS RMS), which the speaker and
    // the General MIDI synthesizer are set to match.
    static constexpr int kGainShift = 1;

    // With a null mixer the chip keeps registers and timers but synthesizes nothing.
    explicit Opl2(Mixer* mixer);
    ~Opl2() override;
    Opl2(const Opl2&) = delete;
    Opl2& operator=(const Opl2&) = delete;

    void setListener(SoundListener* listener) { listener_ = listener; }

    std::uint8_t readStatus(Clocks now);
    void writeIndex(std::uint8_t index) { state_.index = index; }
    void writeData(std::uint8_t value, Clocks now);

    // The last value written to a register (also those the chip does not have).
    std::uint8_t reg(std::uint8_t index) const { return state_.regs[index]; }

    // Whether the OPL2 has a register at this index.
    static bool isRegister(std::uint8_t index);

    void renderTo(Clocks now) override;

  private:
    struct Timer {
        bool running = false;
        Clocks period = 0;
        Clocks nextOverflow = kNever;
    };
    struct State {
        std::uint8_t index = 0;
        std::array<std::uint8_t, 256> regs{};
        std::uint8_t flags = 0;         // status bits 6 (timer 1) and 5 (timer 2)
        std::uint8_t timerControl = 0;  // masks (bits 6, 5) and starts (bits 0, 1)
        Timer timer1, timer2;
        // The output stays silent until some channel has been keyed on.
        bool keyed = false;
    };

    void runTimers(Clocks now);
    void startTimer(Timer& timer, std::uint8_t preset, std::uint64_t stepUs, Clocks now);
    void writeTimerControl(std::uint8_t value, Clocks now);
    void toChip(std::uint8_t reg, std::uint8_t value);
    void applyWaveSelectEnable(bool enabled);

    Mixer* mixer_;
    SoundListener* listener_ = nullptr;
    State state_;
    std::unique_ptr<Copl> chip_;
    std::uint64_t frame_ = 0;  // next frame to render
    std::vector<short> block_;
};

}  // namespace machine::audio
