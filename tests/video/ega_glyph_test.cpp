// Glyphs of the font on the EGA: image choice by position, transparency, and sound
// handling of codes and font data that do not fit.
#include <gtest/gtest.h>

#include <array>

#include "data/Assets.h"
#include "tests/video/ega_fixture.h"

namespace {

using egatest::Image;
using egatest::sameImage;

// Image i of the fixture font: opaque where (x + y + i) % 3 != 0 inside columns
// 1..14 and rows 1..12, in a colour that tells the images apart. The "shifted" images
// (odd i) are deliberately not shifts of their partners, so a wrong choice shows.
int fixtureGlyph(int image, int x, int y) {
    if (x < 1 || x > 14 || y < 1 || y > 12) return -1;
    if ((x + y + image) % 3 == 0) return -1;
    return 1 + (image * 5 + x / 4) % 15;
}

class EgaGlyphs : public ::testing::Test {
  protected:
    EgaGlyphs()
        : background_(egatest::planarPicture(egatest::backgroundColour)),
          font_(egatest::fontBlock(fixtureGlyph)),
          fx_(data::EgaArt{background_, {}, {}, {}, {}, font_}) {
        fx_.screen.initDisplay();
        fx_.screen.drawPicture(video::Picture::logo);
        before_ = fx_.drawingPage();
    }

    // What drawing image `image` at the byte holding x does to the expected page.
    void expectImage(Image& expected, int x, int y, int image) const {
        const int left = x & ~7;
        for (int cy = 0; cy < 14; ++cy) {
            for (int cx = 0; cx < 16; ++cx) {
                const int c = fixtureGlyph(image, cx, cy);
                if (c >= 0) egatest::setPixel(expected, left + cx, y + cy, c);
            }
        }
    }

    std::vector<std::uint8_t> background_, font_;
    egatest::EgaFixture fx_;
    Image before_;
};

TEST_F(EgaGlyphs, AStringAlternatesShiftedAndUnshiftedImagesOverTheBackground) {
    const std::array<std::uint8_t, 5> text = {1, 2, 45, 0, 0xFF};
    fx_.screen.drawGlyphString(60, 30, text);

    Image expected = before_;
    expectImage(expected, 60, 30, 2 * 1 + 1);   // x 60: shifted image from byte 7
    expectImage(expected, 72, 30, 2 * 2);       // x 72: unshifted image at byte 9
    expectImage(expected, 84, 30, 2 * 45 + 1);  // x 84: shifted, byte 10
    expectImage(expected, 96, 30, 2 * 0);       // x 96: unshifted, byte 12
    EXPECT_TRUE(sameImage(expected, fx_.drawingPage()));
    EXPECT_TRUE(fx_.plainWriteState());
}

TEST_F(EgaGlyphs, CodesOutsideTheFontAndStringsWithoutGlyphsDrawNothing) {
    for (const int code : {46, 47, 91, 100, 0xFE, 0xFF}) {
        fx_.screen.drawGlyph(40, 40, static_cast<std::uint8_t>(code));
    }
    const std::array<std::uint8_t, 3> empty = {0xFF, 3, 4};
    fx_.screen.drawGlyphString(100, 100, empty);
    fx_.screen.drawGlyphString(100, 120, {});
    EXPECT_TRUE(sameImage(before_, fx_.drawingPage()));
    EXPECT_TRUE(fx_.plainWriteState());
}

TEST_F(EgaGlyphs, AStringWithoutTerminatorEndsWithItsBytes) {
    const std::array<std::uint8_t, 2> text = {7, 8};
    fx_.screen.drawGlyphString(16, 50, text);
    Image expected = before_;
    expectImage(expected, 16, 50, 14);
    expectImage(expected, 28, 50, 17);
    EXPECT_TRUE(sameImage(expected, fx_.drawingPage()));
}

TEST_F(EgaGlyphs, BadOffsetsAndAShortFontNeverReadOutsideTheBlock) {
    struct Case {
        int entry;
        std::uint16_t offset;
    };
    // Past the end, and an image straddling the end.
    const Case cases[] = {{2 * 5, 0xFFFF}, {2 * 5 + 1, 13072 - 139}};
    for (const Case& c : cases) {
        font_[static_cast<std::size_t>(2 * c.entry)] = static_cast<std::uint8_t>(c.offset & 0xFF);
        font_[static_cast<std::size_t>(2 * c.entry + 1)] = static_cast<std::uint8_t>(c.offset >> 8);
    }
    fx_.screen.drawGlyph(0, 0, 5);
    fx_.screen.drawGlyph(12, 0, 5);
    EXPECT_TRUE(sameImage(before_, fx_.drawingPage()));

    // A font cut short draws what it holds and nothing beyond.
    egatest::EgaFixture shortFont(
        data::EgaArt{background_, {}, {}, {}, {}, data::Bytes(font_).first(340)});
    shortFont.screen.initDisplay();
    shortFont.screen.drawPicture(video::Picture::logo);
    shortFont.screen.drawGlyph(0, 0, 1);   // image 2 at 472 lies beyond the cut
    shortFont.screen.drawGlyph(28, 0, 0);  // so does image 1 at 332
    shortFont.screen.drawGlyph(24, 0, 0);  // image 0 at 192 fits
    Image expected = before_;
    expectImage(expected, 24, 0, 0);
    EXPECT_TRUE(sameImage(expected, shortFont.drawingPage()));

    egatest::EgaFixture noTable(
        data::EgaArt{background_, {}, {}, {}, {}, data::Bytes(font_).first(100)});
    noTable.screen.initDisplay();
    noTable.screen.drawPicture(video::Picture::logo);
    noTable.screen.drawGlyph(0, 0, 1);
    EXPECT_TRUE(sameImage(before_, noTable.drawingPage()));
    EXPECT_TRUE(noTable.plainWriteState());
}

TEST(EgaFont, BlankCodesOfTheProgramFontLeaveTheBackground) {
    const data::EgaArt& real = data::egaArt();
    ASSERT_EQ(real.font.size(), 13072u);
    const auto background = egatest::planarPicture(egatest::backgroundColour);
    egatest::EgaFixture fx(data::EgaArt{background, {}, {}, {}, {}, real.font});
    fx.screen.initDisplay();
    fx.screen.drawPicture(video::Picture::logo);
    const Image before = fx.drawingPage();

    const std::array<std::uint8_t, 7> blanks = {14, 15, 16, 17, 18, 19, 0xFF};
    fx.screen.drawGlyphString(60, 40, blanks);
    fx.screen.drawGlyphString(64, 80, blanks);
    EXPECT_TRUE(sameImage(before, fx.drawingPage()));

    // A letter does change the cell, within the 12-pixel advance it was drawn at.
    const std::array<std::uint8_t, 2> letter = {20, 0xFF};
    fx.screen.drawGlyphString(60, 40, letter);
    const Image after = fx.drawingPage();
    int changed = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * 320 + x);
            if (before[i] == after[i]) continue;
            ++changed;
            EXPECT_TRUE(x >= 60 && x < 72 && y >= 40 && y < 54) << x << "," << y;
        }
    }
    EXPECT_GT(changed, 0);
}

}  // namespace
