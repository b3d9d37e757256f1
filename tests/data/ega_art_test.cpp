// The EGA art as the blits and the glyph drawing read it: planar pictures, portrait
// banks and the FontBlock.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/Assets.h"

namespace {

using data::Bytes;

// A planar image: four planes and a mask plane, each `height` rows of `rowBytes`.
struct Planar {
    // Planes 0 to 3 and then the mask lie back to back, so an image takes 5 * rowBytes * height
    // bytes: 5 * 40 * 200 = 40000 for a full picture, 5 * 10 * 80 = 4000 for a portrait and 5 * 2
    // * 14 = 140 for a glyph.
    Bytes bytes;
    int rowBytes;
    int height;

    std::size_t planeSize() const { return static_cast<std::size_t>(rowBytes) * height; }
    // Plane 4 is the mask. With 40 bytes a row, the pixel at x 19, y 2 is in byte 2 * 40 + 19 / 8
    // = 82 of its plane.
    std::uint8_t planeByte(int plane, int x, int y) const {
        return bytes[plane * planeSize() + static_cast<std::size_t>(y) * rowBytes + x / 8];
    }
    // Plane p supplies bit p of the colour, and the leftmost of a byte's eight pixels is its top
    // bit. A pixel set in planes 0 and 3 alone has colour 1 + 8 = 9.
    int colour(int x, int y) const {
        int c = 0;
        for (int p = 0; p < 4; ++p) {
            if (planeByte(p, x, y) & (0x80 >> (x % 8))) c |= 1 << p;
        }
        return c;
    }
    bool opaque(int x, int y) const { return planeByte(4, x, y) & (0x80 >> (x % 8)); }
};

// Bit c set when colour c occurs in the box.
std::uint16_t coloursIn(const Planar& img, int x0, int y0, int w, int h) {
    std::uint16_t set = 0;
    for (int y = y0; y < y0 + h; ++y) {
        // The mask is not consulted here, so transparent pixels count too, with whatever colour
        // their planes give.
        for (int x = x0; x < x0 + w; ++x) set |= static_cast<std::uint16_t>(1u << img.colour(x, y));
    }
    return set;
}

// Builds the same kind of set as coloursIn so the two compare directly: {0, 7, 8, 15} gives
// 0x8181.
std::uint16_t colourSet(std::initializer_list<int> colours) {
    std::uint16_t set = 0;
    for (int c : colours) set |= static_cast<std::uint16_t>(1u << c);
    return set;
}

// Works on whole bytes, eight pixels at a time. An image that passes has colour 0 exactly where it
// is transparent, which later checks can lean on. The ASSERT leaves only this helper at the first
// mismatch; the calling test goes on.
void expectMaskIsOrOfPlanes(const Planar& img, const std::string& what) {
    for (std::size_t i = 0; i < img.planeSize(); ++i) {
        std::uint8_t any = 0;
        for (int p = 0; p < 4; ++p) any |= img.bytes[p * img.planeSize() + i];
        ASSERT_EQ(img.bytes[4 * img.planeSize() + i], any) << what << " byte " << i;
    }
}

// Both numbers count from 1, with the three slots of a character side by side: character 2, slot 3
// starts at (1 * 3 + 2) * 4000 = 20000.
Planar portrait(int character, int slot) {
    const auto all = data::egaArt().portraits;
    const std::size_t start = static_cast<std::size_t>((character - 1) * 3 + (slot - 1)) * 4000;
    return {all.subspan(start, 4000), 10, 80};
}

// The font starts with a table of 16-bit little-endian offsets, counted from the start of the
// font. Entry 2 * code is the plain glyph and entry 2 * code + 1 the same glyph shifted right.
Planar glyphImage(int entry) {
    const auto font = data::egaArt().font;
    const int offset = font[2 * entry] | (font[2 * entry + 1] << 8);
    return {font.subspan(static_cast<std::size_t>(offset), 140), 2, 14};
}

TEST(EgaArt, SizesOfEveryBlock) {
    const auto& art = data::egaArt();
    EXPECT_EQ(art.logo.size(), 40000u);
    EXPECT_EQ(art.title.size(), 40000u);
    EXPECT_EQ(art.galaxy.size(), 40000u);
    EXPECT_EQ(art.frames.size(), 40000u);
    EXPECT_EQ(art.portraits.size(), 5u * 12000u);
    // 192 bytes of offset table and 92 images of 140 bytes: 192 + 12880 = 13072.
    EXPECT_EQ(art.font.size(), 13072u);
}

TEST(EgaArt, PicturesUseExactlyTheirColoursAndCarryTheirMasks) {
    const auto& art = data::egaArt();
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint16_t colours;
    };
    const Case cases[] = {
        {"logo", art.logo, colourSet({0, 3, 4, 6, 7, 14, 15})},
        {"title", art.title, colourSet({0, 3, 6, 7, 8, 11, 15})},
        {"galaxy", art.galaxy, 0xFFFF},
        {"frames", art.frames, colourSet({0, 7, 8, 15})},
    };
    for (const auto& c : cases) {
        const Planar img{c.bytes, 40, 200};
        // Equality makes a missing colour fail as well as a stray one; 0xFFFF asks for all
        // sixteen.
        EXPECT_EQ(coloursIn(img, 0, 0, 320, 200), c.colours) << c.name;
        expectMaskIsOrOfPlanes(img, c.name);
    }
}

TEST(EgaArt, FramesPictureIsBlackWhereDrawingGoes) {
    const Planar frames{data::egaArt().frames, 40, 200};
    struct Box {
        int x, y, w, h;
    };
    // the three portrait windows, then the caption boxes cleared at run time
    const Box boxes[] = {{16, 36, 80, 80},   {120, 36, 80, 80}, {224, 36, 80, 80},
                         {124, 5, 73, 14},   {20, 131, 73, 14}, {124, 131, 73, 14},
                         {228, 131, 73, 14}, {40, 157, 241, 14}};
    for (const auto& b : boxes) {
        // The set must be exactly bit 0, so a single pixel of another colour in the box fails. The
        // sides are sizes, not end points: the first window covers x 16 to 95.
        EXPECT_EQ(coloursIn(frames, b.x, b.y, b.w, b.h), colourSet({0})) << b.x << "," << b.y;
    }
    // and the machinery does reach the windows' edges
    EXPECT_NE(coloursIn(frames, 12, 32, 88, 4), colourSet({0}));
}

TEST(EgaArt, PortraitsStayInTheirColoursAndTogetherUseAll) {
    const std::uint16_t allowed = colourSet({0, 1, 3, 4, 5, 6, 7, 8, 9, 12, 14, 15});
    std::uint16_t used = 0;
    for (int character = 1; character <= 5; ++character) {
        for (int slot = 1; slot <= 3; ++slot) {
            const Planar img = portrait(character, slot);
            const std::uint16_t colours = coloursIn(img, 0, 0, 80, 80);
            EXPECT_EQ(colours & ~allowed, 0) << character << "/" << slot;
            // a portrait is a picture, not an empty window
            EXPECT_GE(std::popcount(colours), 5) << character << "/" << slot;
            // Gathered over all fifteen portraits, so the last check fails if an allowed colour
            // turns up in none of them.
            used |= colours;
            expectMaskIsOrOfPlanes(img, "portrait " + std::to_string(character));
        }
    }
    EXPECT_EQ(used, allowed);
}

TEST(EgaArt, FontTableOffsets) {
    const auto font = data::egaArt().font;
    for (int i = 0; i < 96; ++i) {
        const int offset = font[2 * i] | (font[2 * i + 1] << 8);
        // The 96 entries of two bytes fill 192 bytes, and the first glyph follows at once. Entries
        // 0 to 91 serve 46 codes with two images each; the last four are unused and hold 0. Entry
        // 91 gives 12932, and its 140 bytes end exactly at the font's size of 13072.
        EXPECT_EQ(offset, i < 92 ? 192 + 140 * i : 0) << "entry " << i;
    }
}

TEST(EgaArt, GlyphsStayInTheirBoxesInTheFontColours) {
    struct Box {
        int x0, x1, y0, y1;
    };
    for (int code = 0; code < 46; ++code) {
        // Bounds are inclusive: columns 1 to 10 and rows 1 to 12 unless one of the tighter boxes
        // for codes 10 to 13 replaces them.
        Box box{1, 10, 1, 12};
        if (code == 10) box = {2, 7, 5, 9};
        if (code == 11) box = {1, 7, 6, 8};
        if (code == 12) box = {4, 7, 3, 10};
        if (code == 13) box = {2, 8, 3, 10};
        // These six codes must have no opaque pixel at all, while the other glyphs need at least
        // one.
        const bool blank = code >= 14 && code <= 19;
        const Planar img = glyphImage(2 * code);
        expectMaskIsOrOfPlanes(img, "glyph " + std::to_string(code));
        int opaque = 0;
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Transparent pixels have colour 0 by the mask check above, which is not a font
                // colour, so they must be skipped before the colour test.
                if (!img.opaque(x, y)) continue;
                ++opaque;
                EXPECT_TRUE(x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1)
                    << "glyph " << code << " pixel " << x << "," << y;
                const int c = img.colour(x, y);
                EXPECT_TRUE(c == 9 || c == 7 || c == 15) << "glyph " << code << " colour " << c;
            }
        }
        if (blank) {
            EXPECT_EQ(opaque, 0) << "glyph " << code;
        } else {
            EXPECT_GT(opaque, 0) << "glyph " << code;
        }
    }
}

TEST(EgaArt, ShiftedGlyphIsTheSameGlyphFourColumnsRight) {
    for (int code = 0; code < 46; ++code) {
        const Planar plain = glyphImage(2 * code);
        const Planar shifted = glyphImage(2 * code + 1);
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int from = x - 4;
                // Columns 0 to 3 of the shifted image have no source and must be transparent.
                // Nothing falls off the right side, because plain glyphs reach column 10 at most
                // and so end at column 14 of 16.
                const bool was = from >= 0 && plain.opaque(from, y);
                ASSERT_EQ(shifted.opaque(x, y), was) << code << " at " << x << "," << y;
                if (was) {
                    ASSERT_EQ(shifted.colour(x, y), plain.colour(from, y));
                }
            }
        }
    }
}

TEST(EgaArt, DistinctGlyphsLookDistinct) {
    // digits and letters must all differ, or text would be ambiguous
    std::vector<std::vector<std::uint8_t>> seen;
    for (int code = 0; code < 46; ++code) {
        // The blank glyphs have identical images and would fail the comparison with each other.
        if (code >= 14 && code <= 19) continue;
        const Planar img = glyphImage(2 * code);
        // All 140 bytes are compared, planes and mask together, so glyphs of the same shape in
        // different colours count as distinct.
        std::vector<std::uint8_t> bits(img.bytes.begin(), img.bytes.end());
        for (const auto& other : seen) EXPECT_NE(bits, other) << "glyph " << code;
        seen.push_back(bits);
    }
}

}  // namespace
