// The General MIDI synthesizer over a SoundFont: the MPU-401 it plays behind, a note at
// its time, what it says of its SoundFont, and its loudness on Debian's TimGM6mb, which
// the other SoundFonts are brought to, measured as the host measures a new SoundFont.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/Assets.h"
#include "hosts/core/Loudness.h"
#include "hosts/core/SoundFontGain.h"
#include "machine/Machine.h"
#include "machine/SoundDevices.h"
#include "machine/audio/Mixer.h"
#include "soundfont/GmSynth.h"
#include "tests/support/SoundFonts.h"
#include "tests/support/TestMachine.h"

namespace {

using machine::Clocks;
using machine::audio::MidiSink;
using soundfont::GmSynth;
using testsupport::installedSoundFont;
using testsupport::TestMachine;

// Takes the default test machine and gives it a SoundFont and the function that makes its
// synthesizer; an empty path stands for no SoundFont.
machine::MachineConfig withSynth(const std::filesystem::path& font) {
    machine::MachineConfig config = TestMachine::defaultConfig();
    config.soundFont = font;
    config.midiSynth = &GmSynth::make;
    return config;
}

TEST(Mpu401, ReachedThroughItsPortsWithTheProgramsDetection) {
    const machine::MachineConfig config = withSynth(installedSoundFont());
    if (config.soundFont.empty()) GTEST_SKIP() << "no SoundFont installed";
    TestMachine t(config);  // the synthesizer counts as opened when its SoundFont is readable
    machine::Machine& m = t.machine;
    // In the status port a clear bit 6 means the interface accepts a byte, and a clear bit 7 means
    // one is waiting to be read. The reset command 0xFF is answered with 0xFE, and 0x3F then
    // switches to UART mode, so the order of these steps is fixed.
    EXPECT_EQ(m.in(0x331) & 0x40, 0);
    m.out(0x331, 0xFF);
    ASSERT_EQ(m.in(0x331) & 0x80, 0);
    EXPECT_EQ(m.in(0x330), 0xFE);
    m.out(0x331, 0x3F);
    EXPECT_TRUE(m.sound().mpu().uartMode());
}

TEST(Mpu401, MissingSoundFontLeavesTheInterfaceAbsent) {
    // An unset path and one that names no file must end alike: no interface, and a status port
    // that reads 0xFF. With bits 6 and 7 both set, a program probing it sees neither readiness nor
    // an answer.
    for (const char* font : {"", "/nonexistent/none.sf2"}) {
        TestMachine t(withSynth(font));
        EXPECT_FALSE(t.machine.sound().mpuPresent()) << font;
        EXPECT_EQ(t.machine.in(0x331), 0xFF) << font;
    }
}

TEST(Mpu401, SynthesizerSoundsANoteAtItsTime) {
    const std::filesystem::path font = installedSoundFont();
    if (font.empty()) GTEST_SKIP() << "no SoundFont installed";
    machine::audio::Mixer mixer;
    GmSynth synth(font, &mixer);
    ASSERT_TRUE(synth.ready());
    // At 48000 frames a second, 100 ms is frame 4800 and the 300 ms pulled below are 14400 frames.
    const Clocks noteAt = machine::msToClocks(100);
    // Program 0 on channel 0, then note 69 at velocity 100, all stamped with the same time
    // although nothing has been pulled from the mixer yet.
    for (std::uint8_t b : {0xC0, 0x00, 0x90, 0x45, 0x64}) synth.midiByte(b, noteAt);
    std::vector<std::int16_t> out;
    mixer.pull(machine::msToClocks(300), out);
    ASSERT_EQ(out.size(), 2 * machine::audio::frameAt(machine::msToClocks(300)));
    // Takes frame numbers, not sample indexes: the output is interleaved stereo, so frame n starts
    // at sample 2n. The end is held to the size of the buffer.
    auto peak = [&](std::size_t from, std::size_t to) {
        int p = 0;
        for (std::size_t i = 2 * from; i < std::min(2 * to, out.size()); ++i) {
            // Widened to int before abs, so that -32768 gives 32768, which a 16-bit value cannot
            // hold.
            p = std::max(p, std::abs(int{out[i]}));
        }
        return p;
    };
    // Every frame before the note must be exactly silent, which shows that the time stamp is
    // honoured and the note is not played on arrival.
    EXPECT_EQ(peak(0, 4800), 0);
    // The first 128 frames after the start are left out, so the note need not begin on the exact
    // frame.
    EXPECT_GT(peak(4800 + 128, 14400), 500);
}

// Hears what the synthesizer says about its SoundFont.
struct Report : machine::audio::SoundFontReport {
    void soundFontLoaded(const std::filesystem::path& font) override { loaded.push_back(font); }
    void soundFontFailed(const std::filesystem::path& font, const std::string& why) override {
        failed.push_back(font);
        reason = why;
    }
    void synthesizerMissing(const std::string& why) override { missing.push_back(why); }
    // Lists and not flags, so that a second report about the same SoundFont breaks the comparison
    // with a one-entry list. The reason keeps only the latest failure.
    std::vector<std::filesystem::path> loaded, failed;
    std::vector<std::string> missing;
    std::string reason;
};

TEST(GmSynth, SaysOnceWhetherItsSoundFontLoadedAndKeepsTheLibraryQuiet) {
    const std::filesystem::path good = installedSoundFont();
    if (good.empty()) GTEST_SKIP() << "no SoundFont installed";
    // This file exists and can be read, so its failure shows only when the library tries to load
    // it, not when the synthesizer is made.
    const std::filesystem::path junk = std::filesystem::temp_directory_path() / "gm-synth-junk.sf2";
    std::ofstream(junk, std::ios::binary) << "RIFF\x04\0\0\0sfbk";
    for (const auto& font : {good, junk}) {
        Report report;
        machine::audio::Mixer mixer;
        GmSynth synth(font, &mixer, &report);
        ::testing::internal::CaptureStderr();
        // Two notes are sent, so a synthesizer that reported at each note would be caught
        // reporting twice. The capture around them and the pull catches what the library itself
        // would print to stderr.
        for (std::uint8_t b : {0xC0, 0x00, 0x90, 0x45, 0x64, 0x90, 0x48, 0x64})
            synth.midiByte(b, 0);
        std::vector<std::int16_t> out;
        mixer.pull(machine::msToClocks(200), out);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << font;
        EXPECT_TRUE(report.missing.empty()) << report.missing.front();
        const bool sounded =
            std::any_of(out.begin(), out.end(), [](std::int16_t v) { return v != 0; });
        // The good SoundFont must be reported as loaded and be heard; the junk one must be
        // reported as failed, with the library's reason, and give pure silence.
        if (font == good) {
            EXPECT_EQ(report.loaded, std::vector<std::filesystem::path>{good});
            EXPECT_TRUE(report.failed.empty());
            EXPECT_TRUE(sounded);
        } else {
            EXPECT_TRUE(report.loaded.empty());
            EXPECT_EQ(report.failed, std::vector<std::filesystem::path>{junk});
            EXPECT_NE(report.reason.find("Failed to load SoundFont"), std::string::npos)
                << report.reason;
            EXPECT_FALSE(sounded);
        }
    }
    std::filesystem::remove(junk);
}

// The synthesizer library is opened at run time. Where its file is not where the build
// found it, it is opened when the synthesizer is made, and one that will not open leaves
// the MPU-401 absent; where the file is, it is opened at the first MIDI byte, and one
// that will not open then leaves the General MIDI music silent.
TEST(GmSynth, ALibraryThatWillNotOpenIsSaidOnceAndMakesNoSound) {
    const soundfont::FluidLibraryPlace built = GmSynth::builtLibrary();
    if (built.name.empty()) GTEST_SKIP() << "this build has no SoundFont synthesizer";
    const std::filesystem::path font = std::filesystem::temp_directory_path() / "gm-synth-any.sf2";
    std::ofstream(font, std::ios::binary) << "RIFF";  // read only once the library is open
    const std::string nowhere = "/nonexistent/libfluidsynth.so.3";
    // For each case, ready is what the synthesizer must say right after it is made, and missing is
    // whether synthesizerMissing must have been called by then.
    struct Case {
        soundfont::FluidLibraryPlace library;
        bool ready, missing;
    };
    // In the first case neither the file nor the name opens, so the failure comes at construction.
    // In the second the name opens at once and only the SoundFont is bad. In the third the file is
    // there, so the opening waits for the first MIDI byte and then fails on the name.
    for (const Case& c :
         {Case{{nowhere, nowhere}, false, true}, Case{{nowhere, built.name}, true, false},
          Case{{built.file, nowhere}, true, false}}) {
        const std::string where = c.library.file.string() + " " + c.library.name;
        Report report;
        machine::audio::Mixer mixer;
        GmSynth synth(font, &mixer, &report, c.library);
        EXPECT_EQ(synth.ready(), c.ready) << where;
        // Checked before any MIDI byte is sent, so only reports made during construction count. It
        // is an assertion because the next check reads the first entry.
        ASSERT_EQ(report.missing.size(), c.missing ? 1u : 0u) << where;
        if (c.missing) {
            EXPECT_NE(report.missing[0].find(nowhere), std::string::npos);
        }
        ::testing::internal::CaptureStderr();
        for (std::uint8_t b : {0x90, 0x45, 0x64}) synth.midiByte(b, 0);
        std::vector<std::int16_t> out;
        mixer.pull(machine::msToClocks(100), out);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << where;
        // All three cases end in silence: two have no library, and in the other the file is no
        // SoundFont.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t v) { return v == 0; }));
        EXPECT_TRUE(report.loaded.empty()) << where;
        // A library that fails late is reported through soundFontFailed, not synthesizerMissing,
        // since the synthesizer already counted as ready. The reason must name the library, which
        // tells this case from a bad SoundFont.
        if (c.library.name == nowhere && c.ready) {
            EXPECT_EQ(report.failed, std::vector<std::filesystem::path>{font});
            EXPECT_NE(report.reason.find("the SoundFont synthesizer cannot be loaded (" + nowhere),
                      std::string::npos)
                << report.reason;
        } else if (c.ready) {
            EXPECT_EQ(report.failed, std::vector<std::filesystem::path>{font}) << "not a SoundFont";
        } else {
            EXPECT_TRUE(report.failed.empty()) << where;
        }
    }
    // Through the machine's maker: the interface counts as absent.
    machine::MachineConfig config = withSynth(font);
    // Stands in for GmSynth::make in order to pass a library that cannot open. The SoundFont file
    // does exist here, so the absent interface is due to the library alone. Returning null is how
    // a maker says that there is no synthesizer.
    config.midiSynth = [&](const std::filesystem::path& f, machine::audio::Mixer* mixer,
                           machine::audio::SoundFontReport* report) -> std::unique_ptr<MidiSink> {
        auto synth = std::make_unique<GmSynth>(f, mixer, report,
                                               soundfont::FluidLibraryPlace{nowhere, nowhere});
        if (!synth->ready()) return nullptr;
        return synth;
    };
    TestMachine t(config);
    EXPECT_FALSE(t.machine.sound().mpuPresent());
    std::filesystem::remove(font);
}

TEST(SoundFontLoudness, TimGm6mbPlaysTheSongAtTheReferenceAndNeedsNoGain) {
    const std::filesystem::path font = installedSoundFont();
    if (font.empty()) GTEST_SKIP() << "Debian's TimGM6mb SoundFont is not installed";
    const std::vector<std::int16_t> sound =
        GmSynth::renderSong(font, data::menuSong(), hosts::SoundFontGains::kMeasuredSeconds);
    // Two samples per frame at 48000 frames a second. A shorter rendering would be measured over
    // less of the song than the reference was.
    ASSERT_EQ(sound.size(),
              2 * 48000 * static_cast<std::size_t>(hosts::SoundFontGains::kMeasuredSeconds));
    // The measure takes a count of frames, hence half the number of samples.
    const double lufs = hosts::integratedLoudness(sound.data(), sound.size() / 2);
    // Half a gain step is the widest miss for which the nearest whole step is still zero.
    EXPECT_NEAR(lufs, hosts::SoundFontGains::kReferenceLufs, hosts::SoundFontGains::kStepDb / 2);
    // So the measure gives it exactly no gain of its own.
    hosts::SoundFontGains gains(
        {}, hosts::SoundFontGains::songMeasure(data::menuSong(), &GmSynth::renderSong));
    // Goes through the same path as a newly added SoundFont, with renderSong as the renderer. The
    // comparison is exact because a gain of even one step would change the reference SoundFont
    // itself.
    EXPECT_EQ(gains.gainDb(font), 0.0);
}

}  // namespace
