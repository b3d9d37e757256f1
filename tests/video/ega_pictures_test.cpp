// Full-screen pictures and portraits copied onto the EGA drawing page.
#include <gtest/gtest.h>

#include "tests/video/ega_fixture.h"

namespace {

using egatest::Image;
using egatest::imageOf;
using egatest::sameImage;

// Draws whole pictures and portraits from made-up art and compares the page held in the adapter's
// planes with an image computed from the same colour functions. Those functions fill the art,
// which the fixture hands to the screen as spans, so the art has to be built first and outlive the
// screen. After initDisplay drawing goes to page 1, and flipPages moves it to page 0. Portraits
// out of range and art cut short must leave the page as it was.
int stripes(int x, int y) {
    return (x / 3 + y) % 16;
}
// Colour 0 in many places, so that a copy that skips black pixels shows.
int sparse(int x, int y) {
    return (x + 2 * y) % 5 == 0 ? 0 : (x * y) % 16;
}
// bank * 3 + k runs from 4 for portrait (1, 1) to 18 for (5, 3), fifteen values that stay distinct
// modulo 16. A portrait taken from the wrong bank or slot therefore differs at every pixel.
int portrait(int bank, int k, int x, int y) {
    return (bank * 3 + k + x / 10 + y / 7) % 16;
}

struct EgaPictures : ::testing::Test {
    egatest::Art art{egatest::planarPicture(stripes),
                     egatest::planarPicture(sparse),
                     egatest::planarPicture(sparse, false),  // mask plane all zero
                     egatest::planarPicture(egatest::backgroundColour),
                     egatest::portraitBanks(portrait),
                     {}};
    egatest::EgaFixture fx{art.spans()};

    EgaPictures() { fx.screen.initDisplay(); }
};

TEST_F(EgaPictures, APictureReplacesEveryPixelOfTheDrawingPage) {
    fx.screen.drawPicture(video::Picture::logo);
    // Drawn over the stripes on purpose: if black pixels of sparse were not copied, the stripes
    // would show through.
    fx.screen.drawPicture(video::Picture::title);
    EXPECT_TRUE(sameImage(imageOf(sparse), fx.page(1)));
    EXPECT_TRUE(sameImage(Image(320 * 200, 0), fx.page(0)));
    EXPECT_TRUE(fx.plainWriteState());

    fx.screen.flipPages();
    fx.screen.drawPicture(video::Picture::frames);
    EXPECT_TRUE(sameImage(imageOf(egatest::backgroundColour), fx.page(0)));
    EXPECT_TRUE(sameImage(imageOf(sparse), fx.page(1)));
}

TEST_F(EgaPictures, TheMaskPlaneHasNoEffect) {
    fx.screen.drawPicture(video::Picture::logo);
    fx.screen.drawPicture(video::Picture::galaxy);  // `sparse` with its mask zeroed
    EXPECT_TRUE(sameImage(imageOf(sparse), fx.page(1)));
    // Nor does it reach memory: the planes after the page hold nothing.
    for (std::uint32_t at = 0x2000 + 8000; at < 0x4000; ++at) {
        for (int p = 0; p < 4; ++p) ASSERT_EQ(fx.adapter.plane(p, at), 0) << at;
    }
}

TEST_F(EgaPictures, APortraitChangesExactlyTheWindowOfItsFrame) {
    const int windowLeft[] = {16, 120, 224};
    for (int bank = 1; bank <= 5; ++bank) {
        for (int k = 1; k <= 3; ++k) {
            // A fresh picture wipes the portrait of the round before, so nothing left over can
            // pass for this one.
            fx.screen.drawPicture(video::Picture::frames);
            fx.screen.drawPortrait(bank, k);
            const int left = windowLeft[k - 1];
            const Image expected = imageOf([&](int x, int y) {
                if (x >= left && x < left + 80 && y >= 36 && y < 116) {
                    return portrait(bank, k, x - left, y - 36);
                }
                return egatest::backgroundColour(x, y);
            });
            ASSERT_TRUE(sameImage(expected, fx.page(1))) << "bank " << bank << " slot " << k;
            ASSERT_TRUE(fx.plainWriteState());
        }
    }
}

TEST_F(EgaPictures, OutOfRangePortraitsAndShortDataDrawNothing) {
    fx.screen.drawPicture(video::Picture::frames);
    for (const auto& [bank, k] : {std::pair{0, 1}, {6, 1}, {1, 0}, {1, 4}, {-1, 2}}) {
        fx.screen.drawPortrait(bank, k);
    }
    const Image background = imageOf(egatest::backgroundColour);
    EXPECT_TRUE(sameImage(background, fx.page(1)));

    // Banks cut short inside bank 5, slot 3; a picture cut short in its last plane.
    egatest::Art shortArt{
        std::vector<std::uint8_t>(art.logo.begin(), art.logo.begin() + 31999),
        art.frames,
        {},
        art.frames,
        std::vector<std::uint8_t>(art.portraits.begin(), art.portraits.end() - 801),
        {}};
    egatest::EgaFixture cut(shortArt.spans());
    cut.screen.initDisplay();
    cut.screen.drawPicture(video::Picture::frames);
    cut.screen.drawPicture(video::Picture::logo);
    cut.screen.drawPicture(video::Picture::galaxy);
    // Bank 5, slot 3 starts at byte 56000 and its four colour planes end at 59200, but the cut
    // banks hold 59199 bytes. One missing colour byte is enough for nothing to be drawn.
    cut.screen.drawPortrait(5, 3);
    EXPECT_TRUE(sameImage(background, cut.page(1)));
    cut.screen.drawPortrait(5, 2);
    // Slot 2 is whole and still draws: its first pixel is (15 + 2) % 16 = 1, where the background
    // has 4.
    EXPECT_EQ(cut.page(1)[36 * 320 + 120], portrait(5, 2, 0, 0));
    EXPECT_TRUE(cut.plainWriteState());
}

}  // namespace
