// The General MIDI synthesizer's loudness on Debian's TimGM6mb, which the other
// SoundFonts are brought to, measured as the host measures a new SoundFont.
#include <gtest/gtest.h>

#include "data/Assets.h"
#include "hosts/core/Loudness.h"
#include "hosts/core/SoundFontGain.h"
#include "machine/audio/GmSynth.h"
#include "tests/support/SoundFonts.h"

namespace {

TEST(SoundFontLoudness, TimGm6mbPlaysTheSongAtTheReferenceAndNeedsNoGain) {
    const std::filesystem::path font = testsupport::installedSoundFont();
    if (font.empty()) GTEST_SKIP() << "Debian's TimGM6mb SoundFont is not installed";
    const std::vector<std::int16_t> sound = machine::audio::GmSynth::renderSong(
        font, data::menuSong(), hosts::SoundFontGains::kMeasuredSeconds);
    ASSERT_EQ(sound.size(),
              2 * 48000 * static_cast<std::size_t>(hosts::SoundFontGains::kMeasuredSeconds));
    const double lufs = hosts::integratedLoudness(sound.data(), sound.size() / 2);
    EXPECT_NEAR(lufs, hosts::SoundFontGains::kReferenceLufs, hosts::SoundFontGains::kStepDb / 2);
    // So the measure gives it exactly no gain of its own.
    hosts::SoundFontGains gains({}, hosts::SoundFontGains::songMeasure(data::menuSong()));
    EXPECT_EQ(gains.gainDb(font), 0.0);
}

}  // namespace
