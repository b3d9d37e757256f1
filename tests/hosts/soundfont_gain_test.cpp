// The SoundFonts' gains kept in the cache folder: measured on first use, kept for the
// next, measured again when the file changed; and the loudness measure they rest on.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

#include "hosts/core/Loudness.h"
#include "hosts/core/SoundFontGain.h"

namespace {

namespace fs = std::filesystem;

class SoundFontGainsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() /
            ("frontend-gains-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path write(const char* name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
        return folder_ / name;
    }
    // A measure that says `lufs` and counts its calls.
    hosts::SoundFontGains::Measure measuring(double& lufs, int& calls) {
        return [&lufs, &calls](const fs::path&) -> std::optional<double> {
            ++calls;
            return lufs;
        };
    }
    fs::path cache() const { return folder_ / "cache" / "orbalon-frontend" / "soundfont-gains"; }

    fs::path folder_;
};

TEST_F(SoundFontGainsTest, AMeasureOnFirstUseIsKeptForTheNextAndTakenAgainForAChangedFile) {
    const fs::path loud = write("loud.sf2", "a loud SoundFont");
    const fs::path soft = write("soft.sf2", "a soft one");
    double lufs = hosts::SoundFontGains::kReferenceLufs + 4.14;
    int calls = 0;
    {
        hosts::SoundFontGains gains(cache(), measuring(lufs, calls));
        // First use: measured, and brought down to the reference in tenths of a dB.
        EXPECT_DOUBLE_EQ(gains.gainDb(loud), -4.1);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(fs::exists(cache()));
        lufs = hosts::SoundFontGains::kReferenceLufs - 2.0;
        EXPECT_NEAR(gains.gainDb(soft), 2.0, 1e-9);
        EXPECT_EQ(calls, 2);
    }
    // Second use, by another start: both kept, nothing measured.
    hosts::SoundFontGains again(cache(), measuring(lufs, calls));
    EXPECT_DOUBLE_EQ(again.gainDb(loud), -4.1);
    EXPECT_NEAR(again.gainDb(soft), 2.0, 1e-9);
    EXPECT_EQ(calls, 2);
    // Through a link it is the same file (where the system makes links).
    std::error_code linked;
    fs::create_symlink(loud, folder_ / "default-GM.sf2", linked);
    if (!linked) {
        EXPECT_DOUBLE_EQ(again.gainDb(folder_ / "default-GM.sf2"), -4.1);
    }
    EXPECT_EQ(calls, 2);
    // A changed file (another package put in its place) is measured again, and its new
    // gain replaces the old one; the other SoundFont's stays.
    write("loud.sf2", "another SoundFont, of another size");
    lufs = hosts::SoundFontGains::kReferenceLufs + 1.0;
    EXPECT_DOUBLE_EQ(again.gainDb(loud), -1.0);
    EXPECT_EQ(calls, 3);
    hosts::SoundFontGains third(cache(), measuring(lufs, calls));
    EXPECT_DOUBLE_EQ(third.gainDb(loud), -1.0);
    EXPECT_NEAR(third.gainDb(soft), 2.0, 1e-9);
    EXPECT_EQ(calls, 3);
}

TEST_F(SoundFontGainsTest, WhatCannotBeMeasuredOrKeptCostsOnlyTheGain) {
    const fs::path font = write("font.sf2", "a SoundFont");
    int calls = 0;
    // Not measurable (it does not play): no gain, and nothing kept.
    hosts::SoundFontGains silent(cache(), [&calls](const fs::path&) -> std::optional<double> {
        ++calls;
        return std::nullopt;
    });
    EXPECT_EQ(silent.gainDb(font), 0);
    EXPECT_FALSE(fs::exists(cache()));
    // A missing file is not measured.
    EXPECT_EQ(silent.gainDb(folder_ / "gone.sf2"), 0);
    EXPECT_EQ(calls, 1);
    // A cache that cannot be written (its folder is a file): measured every time.
    write("blocked", "");
    double lufs = hosts::SoundFontGains::kReferenceLufs - 3.0;
    hosts::SoundFontGains blocked(folder_ / "blocked" / "soundfont-gains", measuring(lufs, calls));
    EXPECT_NEAR(blocked.gainDb(font), 3.0, 1e-9);
    EXPECT_NEAR(blocked.gainDb(font), 3.0, 1e-9);
    EXPECT_EQ(calls, 3);
    // A damaged cache line is passed over.
    fs::create_directories(cache().parent_path());
    std::ofstream(cache()) << "not a gain\n1.5 x y " << font.string() << "\n";
    hosts::SoundFontGains damaged(cache(), measuring(lufs, calls));
    EXPECT_NEAR(damaged.gainDb(font), 3.0, 1e-9);
    EXPECT_EQ(calls, 4);
}

TEST(Loudness, ASineMeasuresAsTheRecommendationSays) {
    // 997 Hz at -20 dBFS peak: -20 LUFS in both channels, -23 in one; K-weighting lifts
    // a 4 kHz tone by about 3.3 dB and all but removes a 20 Hz one.
    struct Case {
        double hz;
        bool bothChannels;
        double lufs;
        double within;
    };
    for (const Case c : {Case{997, true, -20.0, 0.05}, Case{997, false, -23.0, 0.05},
                         Case{4000, true, -16.7, 0.2}, Case{20, true, -34.0, 3.0}}) {
        SCOPED_TRACE(c.hz);
        std::vector<std::int16_t> sound;
        for (int i = 0; i < 48000 * 3; ++i) {
            const double v = 3276.8 * std::sin(2 * std::numbers::pi * c.hz * i / 48000);
            sound.push_back(static_cast<std::int16_t>(std::lround(v)));
            sound.push_back(c.bothChannels ? static_cast<std::int16_t>(std::lround(v)) : 0);
        }
        EXPECT_NEAR(hosts::integratedLoudness(sound.data(), sound.size() / 2), c.lufs, c.within);
    }
    const std::vector<std::int16_t> silence(2 * 48000, 0);
    EXPECT_TRUE(std::isinf(hosts::integratedLoudness(silence.data(), 48000)));
}

}  // namespace
