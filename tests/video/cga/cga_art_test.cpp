// The CGA build's constant data: sizes and layouts, the font against the EGA one, and
// the rules the pictures keep.
#include <gtest/gtest.h>

#include <set>

#include "data/Assets.h"
#include "tests/video/cga/CgaFixture.h"

namespace {

using cgatest::fieldOf;

// Pictures pack their two row groups tightly: odd rows begin at byte 8000, right after 100 even
// rows of 80 bytes, not at 0x2000 as in the back buffer. Pixel (5, 3) is in byte 8000 + 80 + 1 =
// 8081, field 1.
int picturePixel(data::Bytes picture, int x, int y) {
    return fieldOf(picture[static_cast<std::size_t>((y % 2) * 8000 + (y / 2) * 80 + x / 4)], x % 4);
}

// bank and k count from 1, so bank 2, slot 3 starts at 4800 + 3200 = 8000. A slot is 80 rows of 20
// bytes, with its odd rows from byte 800.
int portraitPixel(data::Bytes portraits, int bank, int k, int x, int y) {
    const std::size_t slot = static_cast<std::size_t>((bank - 1) * 4800 + (k - 1) * 1600);
    return fieldOf(portraits[slot + static_cast<std::size_t>((y % 2) * 800 + (y / 2) * 20 + x / 4)],
                   x % 4);
}

// Low byte first; at + 1 must also lie inside bytes.
std::size_t wordAt(data::Bytes bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}

TEST(CgaArt, SizesOfEveryBlock) {
    const data::CgaArt& art = data::cgaArt();
    for (const data::Bytes picture : {art.logo, art.title, art.galaxy, art.frames}) {
        EXPECT_EQ(picture.size(), 16000u);
    }
    EXPECT_EQ(art.portraits.size(), 5u * 4800u);
    // 96 table words take 192 bytes, 46 images of 42 bytes end at 2124, and four zero bytes fill
    // the rest.
    EXPECT_EQ(art.font.size(), 2128u);
}

TEST(CgaArt, FontTablePointsAtFortyTwoByteImages) {
    const data::Bytes font = data::cgaArt().font;
    for (std::size_t i = 0; i < 96; ++i) {
        // Entries 46..91 carry on in steps of 42 although the images end at 2124, so a nonzero
        // entry does not mean that a glyph exists.
        EXPECT_EQ(wordAt(font, 2 * i), i < 92 ? 192 + 42 * i : 0) << i;
    }
    for (std::size_t at = 2124; at < 2128; ++at) EXPECT_EQ(font[at], 0) << at;
}

TEST(CgaArt, GlyphsAreTheEgaBodiesInColourThree) {
    // The EGA image of code c (unshifted) is table entry 2c: four planes and a mask of
    // 14 rows of 2 bytes. Its body is colours 7 and 15; the colour-9 border is left out.
    const data::Bytes ega = data::egaArt().font;
    const data::Bytes cga = data::cgaArt().font;
    int bodyPixels = 0;
    for (std::size_t code = 0; code < 46; ++code) {
        // Entry 2c is a word, hence byte offset 4c. The 140 bytes are five blocks of 28; the loops
        // below read the four planes and leave the mask.
        const data::Bytes egaImage = ega.subspan(wordAt(ega, 4 * code), 140);
        const data::Bytes cgaImage = cga.subspan(wordAt(cga, 2 * code), 42);
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 12; ++x) {
                int colour = 0;
                for (int plane = 0; plane < 4; ++plane) {
                    const std::uint8_t bits =
                        egaImage[static_cast<std::size_t>(plane * 28 + y * 2 + x / 8)];
                    if (bits & (0x80 >> (x % 8))) colour |= 1 << plane;
                }
                const bool body = colour == 7 || colour == 15;
                bodyPixels += body ? 1 : 0;
                // Three bytes hold 12 pixels, and the seven even rows fill 21 bytes before the odd
                // ones start: row 5, x 6 is byte 21 + 6 + 1 = 28.
                const std::size_t at = static_cast<std::size_t>((y % 2) * 21 + (y / 2) * 3 + x / 4);
                ASSERT_EQ(fieldOf(cgaImage[at], x % 4), body ? 3 : 0)
                    << "code " << code << " x " << x << " y " << y;
            }
        }
    }
    EXPECT_GT(bodyPixels, 40 * 20);  // the EGA font really has bodies to compare
}

TEST(CgaArt, FramesPictureKeepsItsWindowsAndCaptionBoxesBlack) {
    struct Area {
        int x, y, w, h;
    };
    // The first three are the 80 by 80 places that drawPortrait fills for k 1..3; the others are
    // 14 rows tall, the height of a glyph.
    const Area areas[] = {
        {16, 36, 80, 80},  {120, 36, 80, 80},  {224, 36, 80, 80},  {124, 5, 73, 14},
        {20, 131, 73, 14}, {124, 131, 73, 14}, {228, 131, 73, 14}, {40, 157, 241, 14},
    };
    const data::Bytes frames = data::cgaArt().frames;
    for (const Area& a : areas) {
        for (int y = a.y; y < a.y + a.h; ++y) {
            for (int x = a.x; x < a.x + a.w; ++x) {
                ASSERT_EQ(picturePixel(frames, x, y), 0) << "x " << x << " y " << y;
            }
        }
    }
}

TEST(CgaArt, EveryPictureUsesAllFourColours) {
    const data::CgaArt& art = data::cgaArt();
    const std::pair<const char*, data::Bytes> pictures[] = {
        {"logo", art.logo}, {"title", art.title}, {"galaxy", art.galaxy}, {"frames", art.frames}};
    for (const auto& [name, picture] : pictures) {
        std::set<int> used;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) used.insert(picturePixel(picture, x, y));
        }
        EXPECT_EQ(used, (std::set<int>{0, 1, 2, 3})) << name;
    }
}

TEST(CgaArt, FifteenDistinctPortraits) {
    const data::Bytes portraits = data::cgaArt().portraits;
    std::set<std::vector<std::uint8_t>> seen;
    for (int bank = 1; bank <= 5; ++bank) {
        for (int k = 1; k <= 3; ++k) {
            const data::Bytes slot = portraits.subspan(
                static_cast<std::size_t>((bank - 1) * 4800 + (k - 1) * 1600), 1600);
            // The slot's bytes are copied so that the set compares contents; two equal portraits
            // would merge and leave fewer than 15.
            seen.insert(std::vector<std::uint8_t>(slot.begin(), slot.end()));
            std::set<int> used;
            for (int y = 0; y < 80; ++y) {
                for (int x = 0; x < 80; ++x) used.insert(portraitPixel(portraits, bank, k, x, y));
            }
            EXPECT_GE(used.size(), 3u) << "bank " << bank << " slot " << k;
        }
    }
    EXPECT_EQ(seen.size(), 15u);
}

}  // namespace
