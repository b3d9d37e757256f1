// Lines, rectangles and glyphs on the CGA back buffer.
#include <gtest/gtest.h>

#include "tests/video/cga/CgaFixture.h"

namespace {

using cgatest::byteOf;
using cgatest::CgaFixture;
using cgatest::pixelOf;

// Each test starts on a newly initialised screen whose buffer is all colour 0. Tests that compare
// two drawings, or run several cases, build further CgaFixture objects so that nothing drawn
// earlier shows through.
class CgaDrawing : public CgaFixture, public ::testing::Test {
  protected:
    // Every screen pixel, checked against what the case expects there.
    template <typename Expected>
    void expectScreen(Expected expected) {
        // A failed ASSERT leaves this helper at the first wrong pixel but does not end the calling
        // test.
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                ASSERT_EQ(pixelOf(buffer(), x, y), expected(x, y)) << "x " << x << " y " << y;
            }
        }
    }
    // The 192 bytes after each bank's 100 rows are never drawn on.
    void expectUnusedBytesClear() {
        for (std::size_t at = 8000; at < 0x2000; ++at) {
            ASSERT_EQ(buffer()[at], 0) << at;
            ASSERT_EQ(buffer()[0x2000 + at], 0) << 0x2000 + at;
        }
    }
};

TEST_F(CgaDrawing, HLineInOneByteChangesOnlyItsMaskedFields) {
    screen.drawHLine(5, 6, 10, 2);
    EXPECT_EQ(buffer()[byteOf(4, 10)], 0x28);  // byte 1: fields 00 10 10 00

    // The width is the distance to the last column, so 319 covers x 0..319, while the height 1 is
    // a count of rows.
    screen.fillRect(0, 20, 319, 1, 3);
    screen.drawHLine(5, 6, 20, 2);
    // The line clears its two fields and then sets them: 0xFF without 0x3C is 0xC3, and 0xC3 |
    // 0x28 is 0xEB.
    EXPECT_EQ(buffer()[byteOf(4, 20)], 0xEB);  // mask 0x3C: 11 10 10 11
    EXPECT_EQ(buffer()[byteOf(0, 20)], 0xFF);
    EXPECT_EQ(buffer()[byteOf(8, 20)], 0xFF);
}

TEST_F(CgaDrawing, HLineCoversBothEndsInEitherOrder) {
    struct Case {
        std::int16_t x1, x2;
        int first, last;
    };
    // The pairs cover one byte, swapped ends, a single pixel, two neighbouring bytes (3 to 4, 6 to
    // 9), whole bytes between partial ones (1 to 14) and a right end cut at 319.
    const Case cases[] = {
        {5, 6, 5, 6},     {6, 5, 5, 6},     {7, 7, 7, 7},   {3, 4, 3, 4},     {6, 9, 6, 9},
        {16, 95, 16, 95}, {95, 16, 16, 95}, {1, 14, 1, 14}, {0, 319, 0, 319}, {318, 400, 318, 319},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x1 " << c.x1 << " x2 " << c.x2);
        CgaFixture fresh;
        fresh.screen.drawHLine(c.x1, c.x2, 77, 1);
        // Row 77 is in the odd bank and rows 76 and 78 in the even one, so a write to the wrong
        // bank shows up here.
        for (int y = 76; y <= 78; ++y) {
            for (int x = 0; x < 320; ++x) {
                const int want = y == 77 && x >= c.first && x <= c.last ? 1 : 0;
                ASSERT_EQ(pixelOf(fresh.buffer(), x, y), want) << "x " << x << " y " << y;
            }
        }
    }
}

TEST_F(CgaDrawing, HLineOfWholeBytesWritesTheColourByte) {
    screen.drawHLine(16, 95, 36, 3);
    // x 16..95 starts and ends on byte borders: 16 / 4 = 4 and 95 / 4 = 23, so no partial masks
    // are involved.
    for (int b = 0; b < 80; ++b) {
        EXPECT_EQ(buffer()[byteOf(4 * b, 36)], b >= 4 && b <= 23 ? 0xFF : 0x00) << b;
    }
}

TEST_F(CgaDrawing, VLineStepsThroughBothBanks) {
    screen.drawVLine(16, 36, 115, 3);
    expectScreen([](int x, int y) { return x == 16 && y >= 36 && y <= 115 ? 3 : 0; });
    EXPECT_EQ(buffer()[byteOf(16, 36)], 0xC0);        // even bank, bank row 18
    // The offset is spelled out here: row 37 has the same bank row, 18, as row 36, so the step
    // between them adds 0x2000 and no 80.
    EXPECT_EQ(buffer()[0x2000 + 18 * 80 + 4], 0xC0);  // row 37, odd bank
    EXPECT_EQ(buffer()[byteOf(16, 115)], 0xC0);

    CgaFixture reversed;
    reversed.screen.drawVLine(16, 115, 36, 3);
    EXPECT_EQ(reversed.buffer(), buffer());
}

TEST_F(CgaDrawing, VLineKeepsTheOtherPixelsOfItsBytes) {
    screen.fillRect(0, 0, 319, 200, 1);
    // Rows 37 and 38 make the line cross from the odd bank to the next row of the even one.
    screen.drawVLine(18, 37, 38, 2);
    expectScreen([](int x, int y) { return x == 18 && (y == 37 || y == 38) ? 2 : 1; });
    EXPECT_EQ(buffer()[byteOf(18, 37)], 0x59);  // 01 01 10 01: pixel 2 of the byte set to 10
}

TEST_F(CgaDrawing, RectanglesHaveTheSharedGeometry) {
    screen.fillRect(44, 60, 216, 72, 2);
    screen.frameRect(45, 61, 214, 69, 0);
    // fillRect takes its width as a distance and its height as a count: 44 + 216 = 260 is the last
    // column, 60 + 72 - 1 = 131 the last row. frameRect takes both as distances, ending at 45 +
    // 214 = 259 and 61 + 69 = 130.
    expectScreen([](int x, int y) {
        if (x < 44 || x > 260 || y < 60 || y > 131) return 0;
        const bool outline = ((x == 45 || x == 259) && y >= 61 && y <= 130) ||
                             ((y == 61 || y == 130) && x >= 45 && x <= 259);
        return outline ? 0 : 2;
    });

    CgaFixture column;
    // Width 0 still draws one column, because the right edge x + w is included.
    column.screen.fillRect(100, 10, 0, 3, 3);
    for (int y = 8; y < 15; ++y) {
        for (int x = 98; x < 103; ++x) {
            EXPECT_EQ(pixelOf(column.buffer(), x, y), x == 100 && y >= 10 && y <= 12 ? 3 : 0);
        }
    }
}

TEST_F(CgaDrawing, InterfaceLinesDrawInTheColourSetForTheGroup) {
    screen.setDrawColour(3);
    screen.drawHLine(16, 95, 36);
    screen.drawVLine(16, 36, 115);
    screen.endDrawColour();
    screen.setDrawColour(1);
    screen.drawHLine(16, 95, 115);
    expectScreen([](int x, int y) {
        // Row 115 is tested first because pixel (16, 115) belongs to both lines and the later one,
        // in colour 1, wins.
        if (y == 115 && x >= 16 && x <= 95) return 1;
        return (y == 36 && x >= 16 && x <= 95) || (x == 16 && y >= 36 && y <= 115) ? 3 : 0;
    });
    EXPECT_EQ(screen.colours().nameBox, 2);
    EXPECT_EQ(screen.colours().outline, 0);
    EXPECT_EQ(screen.colours().highlight, 3);
    EXPECT_TRUE(screen.drawingPageSurvivesFlip());
}

TEST_F(CgaDrawing, LinesOffTheScreenAreDropped) {
    screen.drawHLine(0, 319, 200, 3);
    screen.drawHLine(0, 319, -1, 3);
    screen.drawVLine(320, 0, 199, 3);
    screen.drawVLine(-1, 0, 199, 3);
    // A line that is partly on the screen is cut, not dropped: rows 190..199 remain.
    screen.drawVLine(5, 190, 250, 3);
    screen.fillRect(300, 195, 100, 20, 2);
    expectScreen([](int x, int y) {
        if (x >= 300 && y >= 195) return 2;
        return x == 5 && y >= 190 ? 3 : 0;
    });
    // Row 200 would start at 100 * 80 = 8000, the first unused byte, where expectScreen does not
    // look.
    expectUnusedBytesClear();
}

TEST_F(CgaDrawing, GlyphLandsOnTheByteHoldingX) {
    // x is rounded down to a multiple of 4, so 62 draws the same as 60, with no shifting of the
    // glyph.
    screen.drawGlyph(62, 40, cgatest::MadeUpArt::kGlyphCode);
    CgaFixture atSixty;
    atSixty.screen.drawGlyph(60, 40, cgatest::MadeUpArt::kGlyphCode);
    EXPECT_EQ(buffer(), atSixty.buffer());
    // Even glyph rows from the first half of the image, odd rows from the second.
    const auto& glyph = madeUp.glyph;
    for (int row = 0; row < 14; ++row) {
        for (int b = 0; b < 3; ++b) {
            const std::size_t at = static_cast<std::size_t>((row % 2) * 21 + (row / 2) * 3 + b);
            // Over a clear background, transparent fields give 0 as well, so the buffer bytes
            // equal the image bytes.
            EXPECT_EQ(buffer()[byteOf(60 + 4 * b, 40 + row)], glyph[at]) << row << " " << b;
        }
    }
    EXPECT_EQ(buffer()[byteOf(56, 40)], 0);
    EXPECT_EQ(buffer()[byteOf(72, 40)], 0);
}

TEST_F(CgaDrawing, GlyphKeepsTheBackgroundBehindItsTransparentPixels) {
    screen.fillRect(0, 0, 319, 200, 2);
    // The odd top row puts even glyph rows into the odd bank, so the image half and the screen
    // bank no longer match.
    screen.drawGlyph(60, 41, cgatest::MadeUpArt::kGlyphCode);
    for (int row = 0; row < 14; ++row) {
        for (int x = 60; x < 72; ++x) {
            const std::size_t at =
                static_cast<std::size_t>((row % 2) * 21 + (row / 2) * 3 + (x - 60) / 4);
            const int glyphPixel = cgatest::fieldOf(madeUp.glyph[at], x % 4);
            // The first glyph byte, 0xC3, has fields 3 0 0 3; over colour 2 it reads 3 2 2 3.
            EXPECT_EQ(pixelOf(buffer(), x, 41 + row), glyphPixel != 0 ? glyphPixel : 2)
                << "x " << x << " row " << row;
        }
    }
    EXPECT_EQ(pixelOf(buffer(), 60, 40), 2);
    EXPECT_EQ(pixelOf(buffer(), 60, 55), 2);
}

TEST_F(CgaDrawing, GlyphCodesOutsideTheFontAndTheEndMarkDrawNothing) {
    // Codes 46 and 91 have nonzero table entries, so the limit has to come from the 46 glyphs and
    // not from the table.
    for (const std::uint8_t code : {46, 91, 200, 255}) screen.drawGlyph(60, 40, code);
    // The string stops at its first 0xFF, before the real glyph code.
    const std::uint8_t text[] = {0xFF, cgatest::MadeUpArt::kGlyphCode, 0xFF};
    screen.drawGlyphString(0, 0, text);
    expectScreen([](int, int) { return 0; });
}

TEST_F(CgaDrawing, GlyphPartsOffTheScreenAreDropped) {
    // Of x 312..323 bytes 78 and 79 fit, and of rows 192..205 the first eight.
    screen.drawGlyph(312, 192, cgatest::MadeUpArt::kGlyphCode);
    // Here the cut is at the top left: the glyph's first byte column and its rows 0..6 are lost,
    // so screen row 0 shows glyph row 7.
    screen.drawGlyph(-4, -7, cgatest::MadeUpArt::kGlyphCode);
    // Only rows 192..199 of bytes 78 and 79, and rows 0..6 of bytes 0 and 1 may change;
    // nothing wraps into the next row or past the banks.
    for (int y = 0; y < 200; ++y) {
        for (int b = 0; b < 80; ++b) {
            const bool mayChange = (y >= 192 && b >= 78) || (y <= 6 && b <= 1);
            if (mayChange) continue;
            ASSERT_EQ(buffer()[byteOf(4 * b, y)], 0) << "byte " << b << " y " << y;
        }
    }
    EXPECT_EQ(buffer()[byteOf(312, 192)], madeUp.glyph[0]);
    EXPECT_EQ(buffer()[byteOf(0, 0)], madeUp.glyph[21 + 3 * 3 + 1]);  // glyph row 7, byte 1
    expectUnusedBytesClear();
}

TEST_F(CgaDrawing, PictureReplacesEveryPixel) {
    // Filling with 3 first shows that a picture's colour 0 overwrites too, unlike a glyph's.
    screen.fillRect(0, 0, 319, 200, 3);
    screen.drawPicture(video::Picture::galaxy);
    const auto& picture = madeUp.picture;
    expectScreen([&](int x, int y) {
        const std::size_t at = static_cast<std::size_t>((y % 2) * 8000 + (y / 2) * 80 + x / 4);
        return cgatest::fieldOf(picture[at], x % 4);
    });
    expectUnusedBytesClear();
}

TEST_F(CgaDrawing, PortraitSlotKGoesIntoFrameKOnly) {
    const int lefts[] = {16, 120, 224};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        CgaFixture f;
        f.screen.fillRect(0, 0, 319, 200, 1);
        f.screen.drawPortrait(4, k);
        // Bank 4, slot 2 starts at 14400 + 1600 = 16000.
        const std::size_t slot = (4 - 1) * 4800 + static_cast<std::size_t>(k - 1) * 1600;
        const int left = lefts[k - 1];
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                int want = 1;
                if (x >= left && x < left + 80 && y >= 36 && y < 116) {
                    const int row = y - 36;
                    const std::size_t at =
                        slot +
                        static_cast<std::size_t>((row % 2) * 800 + (row / 2) * 20 + (x - left) / 4);
                    // The left edges are multiples of 4, so x % 4 is also the field within the
                    // portrait byte.
                    want = cgatest::fieldOf(f.madeUp.portraits[at], x % 4);
                }
                ASSERT_EQ(pixelOf(f.buffer(), x, y), want) << "x " << x << " y " << y;
            }
        }
    }
    // Banks outside 1..5 and slots outside 1..3 are ignored, leaving the buffer clear.
    screen.drawPortrait(0, 1);
    screen.drawPortrait(6, 1);
    screen.drawPortrait(1, 4);
    expectScreen([](int, int) { return 0; });
}

}  // namespace
