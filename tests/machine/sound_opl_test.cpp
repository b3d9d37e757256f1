// The OPL2 at 0x388/0x389: the timer test that finds the chip, an absent chip, the
// pitch of a known register setting, and wave select held off by register 0x01.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machine/Machine.h"
#include "machine/SoundDevices.h"
#include "machine/audio/Mixer.h"
#include "machine/audio/Opl2.h"
#include "tests/support/AudioMeasures.h"
#include "tests/support/TestMachine.h"

namespace {

using machine::Clocks;
using machine::usToClocks;
using machine::audio::Mixer;
using machine::audio::Opl2;
using testsupport::TestMachine;
using testsupport::zeroCrossingHz;

void writeOpl(machine::Machine& m, std::uint8_t reg, std::uint8_t value) {
    m.out(0x388, reg);
    m.out(0x389, value);
}

TEST(Opl2, DetectionSequenceSeesTimerOneOverflow) {
    TestMachine t;
    machine::Machine& m = t.machine;
    writeOpl(m, 0x04, 0x60);
    writeOpl(m, 0x04, 0x80);
    EXPECT_EQ(m.in(0x388) & 0xE0, 0x00);
    writeOpl(m, 0x02, 0xFF);
    writeOpl(m, 0x04, 0x21);
    const Clocks started = m.now();
    // One step of timer 1 is 80 us: not yet overflowed a little before.
    while (m.now() < started + usToClocks(70)) EXPECT_EQ(m.in(0x388) & 0xE0, 0x00);
    std::uint8_t s2 = 0;
    for (int i = 0; i < 200; ++i) s2 = m.in(0x388);
    EXPECT_EQ(s2 & 0xE0, 0xC0);
    EXPECT_EQ(s2 & 0x1F, Opl2::kStatusIdleBits);
    // Masking and resetting clears the flags again.
    writeOpl(m, 0x04, 0x60);
    writeOpl(m, 0x04, 0x80);
    EXPECT_EQ(m.in(0x388) & 0xE0, 0x00);
}

TEST(Opl2, TimersCountFromTheirPresets) {
    struct Case {
        const char* what;
        std::uint8_t preset2, preset3, control;
        std::uint64_t beforeUs, afterUs;
        std::uint8_t flags;
    };
    const Case cases[] = {
        {"timer 1, 16 steps", 0xF0, 0x00, 0x01, 16 * 80 - 5, 16 * 80 + 5, 0xC0},
        {"timer 2, 2 steps, timer 1 masked", 0x00, 0xFE, 0x42, 2 * 320 - 5, 2 * 320 + 5, 0xA0},
        {"timer 1 masked: overflows without a flag", 0xFF, 0x00, 0x41, 70, 200, 0x00},
    };
    for (const Case& c : cases) {
        Opl2 opl(nullptr);
        auto write = [&](std::uint8_t reg, std::uint8_t value, Clocks at) {
            opl.writeIndex(reg);
            opl.writeData(value, at);
        };
        write(0x02, c.preset2, 0);
        write(0x03, c.preset3, 0);
        write(0x04, c.control, 0);
        EXPECT_EQ(opl.readStatus(usToClocks(c.beforeUs)) & 0xE0, 0) << c.what;
        EXPECT_EQ(opl.readStatus(usToClocks(c.afterUs)) & 0xE0, c.flags) << c.what;
        // The timer goes on counting: an IRQ reset is followed by the next overflow.
        write(0x04, 0x80, usToClocks(c.afterUs));
        EXPECT_EQ(opl.readStatus(usToClocks(c.afterUs)) & 0xE0, 0) << c.what;
        EXPECT_EQ(opl.readStatus(usToClocks(2 * c.afterUs + 10)) & 0xE0, c.flags) << c.what;
    }
}

TEST(Opl2, AbsentChipReadsAllOnesAndIgnoresWrites) {
    machine::MachineConfig config = TestMachine::defaultConfig();
    config.opl = false;
    TestMachine t(config);
    EXPECT_FALSE(t.machine.sound().oplPresent());
    writeOpl(t.machine, 0x04, 0x60);
    writeOpl(t.machine, 0x04, 0x80);
    EXPECT_EQ(t.machine.in(0x388), 0xFF);
    writeOpl(t.machine, 0x02, 0xFF);
    writeOpl(t.machine, 0x04, 0x21);
    t.runFor(usToClocks(500));
    EXPECT_EQ(t.machine.in(0x388), 0xFF);
    EXPECT_EQ(t.machine.in(0x389), 0xFF);
}

TEST(Opl2, KnowsWhichRegistersTheChipHas) {
    for (int reg : {0x01, 0x02, 0x04, 0x08, 0x20, 0x35, 0x48, 0x95, 0xA8, 0xB8, 0xBD, 0xC8, 0xF5}) {
        EXPECT_TRUE(Opl2::isRegister(static_cast<std::uint8_t>(reg))) << std::hex << reg;
    }
    for (int reg : {0x00, 0x05, 0x07, 0x26, 0x2E, 0x36, 0xA9, 0xB9, 0xBC, 0xC9, 0xF6, 0xFF}) {
        EXPECT_FALSE(Opl2::isRegister(static_cast<std::uint8_t>(reg))) << std::hex << reg;
    }
}

// A sustained carrier on channel 0; the modulator is fully attenuated, so the output is
// the carrier's wave alone.
struct Tone {
    Mixer mixer;
    Opl2 opl{&mixer};
    Clocks now = 0;

    void write(std::uint8_t reg, std::uint8_t value) {
        opl.writeIndex(reg);
        opl.writeData(value, now);
        now += 40;
    }
    void play(std::uint8_t carrierWave) {
        write(0x20, 0x21);
        write(0x40, 0x3F);
        write(0x60, 0xF0);
        write(0x23, 0x21);
        write(0x43, 0x00);
        write(0x63, 0xF0);
        write(0x83, 0x00);
        write(0xC0, 0x00);
        write(0xE3, carrierWave);
        write(0xA0, 0x44);
        write(0xB0, 0x32);  // key on, block 4, F-number 0x244
    }
    // The left channel from 100 ms on, up to `ms`.
    std::vector<int> render(std::uint64_t ms) {
        std::vector<std::int16_t> out;
        mixer.pull(machine::msToClocks(ms), out);
        std::vector<int> left;
        for (std::size_t i = 2 * 4800; i < out.size(); i += 2) left.push_back(out[i]);
        return left;
    }
};

TEST(Opl2, A4SettingSoundsAt440Hz) {
    Tone tone;
    tone.play(0);
    const std::vector<int> left = tone.render(1100);
    ASSERT_GT(*std::max_element(left.begin(), left.end()), 1000);
    EXPECT_NEAR(zeroCrossingHz(left), 440.0, 4.4);
}

TEST(Opl2, WaveSelectIsIgnoredWhileRegisterOneBitFiveIsClear) {
    auto extremes = [](const std::vector<int>& s) {
        return std::pair{*std::min_element(s.begin(), s.end()),
                         *std::max_element(s.begin(), s.end())};
    };
    // Wave 1 (half sine) written while wave select is off: a full sine sounds.
    Tone off;
    off.play(1);
    const auto [offMin, offMax] = extremes(off.render(300));
    EXPECT_GT(offMax, 1000);
    EXPECT_LT(offMin, -offMax * 8 / 10);

    // With wave select on, the half sine has no negative half.
    Tone on;
    on.write(0x01, 0x20);
    on.play(1);
    const auto [onMin, onMax] = extremes(on.render(300));
    EXPECT_GT(onMax, 1000);
    EXPECT_GT(onMin, -onMax / 10);

    // Turning wave select on later brings in the wave written before.
    off.write(0x01, 0x20);
    off.render(400);
    const auto [laterMin, laterMax] = extremes(off.render(700));
    EXPECT_GT(laterMin, -laterMax / 10);
}

TEST(Opl2, WithoutAMixerNothingIsSynthesized) {
    TestMachine t;
    ASSERT_FALSE(t.machine.sound().synthesizing());
    std::vector<std::int16_t> out;
    EXPECT_EQ(t.machine.sound().pullAudio(t.machine.now(), out), 0u);
    EXPECT_TRUE(out.empty());
}

}  // namespace
