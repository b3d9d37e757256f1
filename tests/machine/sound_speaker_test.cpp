// The PC speaker: PIT channel 2 as a square wave gated by port 0x61, its pitch, its
// silence, the absence of aliased energy, and what port 0x61 reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "machine/Machine.h"
#include "machine/SoundDevices.h"
#include "machine/audio/Mixer.h"
#include "machine/audio/Speaker.h"
#include "tests/support/AudioMeasures.h"
#include "tests/support/TestMachine.h"

namespace {

using machine::Clocks;
using machine::kPitHz;
using testsupport::TestMachine;
using testsupport::zeroCrossingHz;

TestMachine synthesizingMachine() {
    machine::MachineConfig config = TestMachine::defaultConfig();
    config.synthesizeAudio = true;
    return TestMachine(config);
}

void setDivisor(machine::Machine& m, std::uint16_t divisor) {
    m.out(0x43, 0xB6);
    m.out(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
    m.out(0x42, static_cast<std::uint8_t>(divisor >> 8));
}

// The left channel of everything the mixer has up to now.
std::vector<double> pullLeft(machine::Machine& m) {
    std::vector<std::int16_t> out;
    m.sound().pullAudio(m.now(), out);
    std::vector<double> left;
    for (std::size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    return left;
}

TEST(Speaker, Divisor2710WithGateOnSounds440Hz) {
    TestMachine t = synthesizingMachine();
    setDivisor(t.machine, 2710);
    t.machine.out(0x61, t.machine.in(0x61) | 0x03);
    t.runForMs(500);
    std::vector<double> left = pullLeft(t.machine);
    ASSERT_GT(left.size(), 20000u);
    left.erase(left.begin(), left.begin() + 480);  // from 10 ms on, past the switch-on
    EXPECT_NEAR(zeroCrossingHz(left), 1193182.0 / 2710, 2.0);
}

TEST(Speaker, GateOrDataOffIsSilent) {
    for (std::uint8_t bits : {0x00, 0x01, 0x02}) {
        TestMachine t = synthesizingMachine();
        setDivisor(t.machine, 2710);
        t.machine.out(0x61, 0x03);
        t.runForMs(50);
        t.machine.out(0x61, bits);
        pullLeft(t.machine);
        t.runForMs(20);  // the band-limited step settles within a millisecond
        pullLeft(t.machine);
        t.runForMs(100);
        for (double v : pullLeft(t.machine)) ASSERT_EQ(v, 0.0) << int{bits};
    }
}

TEST(Speaker, AToneAfterALongSilenceStartsOnItsFrame) {
    // Silent stretches are skipped rather than mixed; the frames must still be counted,
    // and the tone must start where its switch-on falls.
    TestMachine t = synthesizingMachine();
    setDivisor(t.machine, 2710);
    std::vector<double> all;
    for (int i = 0; i < 3; ++i) {
        t.runForMs(100);
        const auto part = pullLeft(t.machine);
        all.insert(all.end(), part.begin(), part.end());
    }
    const std::uint64_t onFrame = machine::audio::frameAt(t.machine.now());
    t.machine.out(0x61, t.machine.in(0x61) | 0x03);
    t.runForMs(50);
    const auto tone = pullLeft(t.machine);
    all.insert(all.end(), tone.begin(), tone.end());

    EXPECT_EQ(all.size(), machine::audio::frameAt(t.machine.now()));
    const auto first = std::find_if(all.begin(), all.end(), [](double v) { return v != 0; });
    ASSERT_NE(first, all.end());
    const auto firstFrame = static_cast<std::uint64_t>(first - all.begin());
    // The band-limited step spreads over the 32 frames from the switch-on's own.
    EXPECT_GE(firstFrame, onFrame);
    EXPECT_LT(firstFrame, onFrame + 32);
    EXPECT_NEAR(zeroCrossingHz(std::vector<double>(
                    all.begin() + static_cast<std::ptrdiff_t>(onFrame) + 480, all.end())),
                1193182.0 / 2710, 2.0);
}

TEST(Speaker, SilencePassedOverUnwrittenLeavesTheSoundAsPulled) {
    // Two machines play the same beeps; one pulls every frame, the other passes silence
    // over wherever the mixer allows it and pulls the rest. Put back as zeros, the passed
    // frames must give the very same samples, and no frame of a beep (nor of its
    // band-limited tail) may be passed.
    TestMachine pulled = synthesizingMachine();
    TestMachine passed = synthesizingMachine();
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> rebuilt;
    int passes = 0;
    int refusals = 0;
    // Each step: port 0x61's bits, then the milliseconds to run before looking.
    const struct {
        std::uint8_t bits;
        int ms;
    } steps[] = {{0x00, 40}, {0x00, 250}, {0x03, 30}, {0x03, 7},  {0x00, 1},
                 {0x00, 60}, {0x03, 2},   {0x00, 3},  {0x00, 250}};
    for (TestMachine* t : {&pulled, &passed}) setDivisor(t->machine, 2710);
    for (const auto& step : steps) {
        for (TestMachine* t : {&pulled, &passed}) {
            t->machine.out(0x61, step.bits);
            t->runForMs(step.ms);
        }
        pulled.machine.sound().pullAudio(pulled.machine.now(), all);
        const std::uint64_t end = machine::audio::frameAt(passed.machine.now());
        const std::size_t had = rebuilt.size() / 2;
        if (passed.machine.sound().passSilentAudio(passed.machine.now())) {
            ++passes;
            rebuilt.resize(2 * end, 0);
        } else {
            ++refusals;
            passed.machine.sound().pullAudio(passed.machine.now(), rebuilt);
            EXPECT_TRUE(std::any_of(rebuilt.begin() + static_cast<std::ptrdiff_t>(2 * had),
                                    rebuilt.end(), [](std::int16_t v) { return v != 0; }))
                << "a look at silence was refused";
        }
    }
    EXPECT_GE(passes, 3);
    EXPECT_GE(refusals, 3);
    ASSERT_EQ(rebuilt.size(), all.size());
    EXPECT_TRUE(rebuilt == all);
}

// Power spectrum of a Hann-windowed block (plain DFT at the bins asked for).
double binPower(const std::vector<double>& s, double hz) {
    std::complex<double> sum = 0;
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1));
        sum += s[i] * w * std::polar(1.0, -2 * std::numbers::pi * hz * i / 48000.0);
    }
    return std::norm(sum);
}

// Power on a 20 Hz grid up to 18 kHz away from the square's own (odd) harmonics, over
// the power of the fundamental: only aliases of harmonics above 24 kHz can lie there.
double aliasRatio(const std::vector<double>& s, double f0) {
    double aliases = 0;
    for (double hz = 100; hz < 18'000; hz += 20) {
        const double harmonic = std::round((hz / f0 - 1) / 2) * 2 + 1;
        if (std::abs(hz - harmonic * f0) < 60) continue;
        aliases += binPower(s, hz);
    }
    return aliases / binPower(s, f0);
}

TEST(Speaker, FoldsNoEnergyBelowTheTone) {
    // A high tone has many harmonics above the Nyquist frequency.
    constexpr std::uint16_t kDivisor = 271;
    const double f0 = static_cast<double>(kPitHz) / kDivisor;
    TestMachine t = synthesizingMachine();
    setDivisor(t.machine, kDivisor);
    t.machine.out(0x61, 0x03);
    t.runForMs(120);
    std::vector<double> left = pullLeft(t.machine);
    left.erase(left.begin(), left.begin() + 960);  // from 20 ms on

    // The same square sampled without band limiting.
    constexpr double kPeak = machine::audio::Speaker::kAmplitude;
    std::vector<double> naive;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const Clocks at = static_cast<Clocks>(i) * kPitHz / 48000;
        naive.push_back(at % kDivisor < (kDivisor + 1) / 2 ? kPeak : -kPeak);
    }
    const double ours = aliasRatio(left, f0);
    const double plain = aliasRatio(naive, f0);
    EXPECT_GT(plain, 1e-4);
    EXPECT_LT(ours, plain / 100);
}

TEST(Speaker, Port61ReadsBackControlBitsAndTimerOutput) {
    TestMachine t;
    setDivisor(t.machine, 1000);
    t.machine.out(0x61, 0xF1);
    EXPECT_EQ(t.machine.in(0x61) & 0xDF, 0x01);
    int high = 0, low = 0;
    for (int i = 0; i < 2000; ++i) {
        (t.machine.in(0x61) & 0x20) != 0 ? ++high : ++low;
    }
    EXPECT_GT(high, 800);
    EXPECT_GT(low, 800);
    // Gate low: the output of channel 2 rests high.
    t.machine.out(0x61, 0x02);
    for (int i = 0; i < 1200; ++i) ASSERT_EQ(t.machine.in(0x61), 0x22);
}

class ChangeLog : public machine::audio::SoundListener {
  public:
    void oplWrite(Clocks, std::uint8_t, std::uint8_t) override {}
    void midiByte(Clocks, std::uint8_t) override {}
    void speakerChanged(Clocks, std::uint32_t divisor, bool on) override {
        changes.emplace_back(divisor, on);
    }
    std::vector<std::pair<std::uint32_t, bool>> changes;
};

TEST(Speaker, ReportsEachChangeOfDivisorOrOnState) {
    TestMachine t;
    ChangeLog log;
    t.machine.sound().setListener(&log);
    setDivisor(t.machine, 2710);
    t.machine.out(0x61, 0x03);
    t.machine.out(0x61, 0x03);  // no change
    setDivisor(t.machine, 2710);
    setDivisor(t.machine, 1139);
    t.machine.out(0x61, 0x01);
    const std::vector<std::pair<std::uint32_t, bool>> expected{
        {2710, false}, {2710, true}, {1139, true}, {1139, false}};
    EXPECT_EQ(log.changes, expected);
}

}  // namespace
