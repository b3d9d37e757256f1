// Lines and boxes on the EGA pages, read back from the adapter's planes.
#include <gtest/gtest.h>

#include "tests/video/ega_fixture.h"

namespace {

using egatest::Image;
using egatest::sameImage;
using egatest::setPixel;

// Draws lines, filled boxes and frames over a many-coloured background and compares the page with
// a copy of it in which the expected pixels were set one by one. The constructor draws the
// background on page 1 and keeps it in before_, from which the expected images are built. Lines
// take their colour from setDrawColour and need endDrawColour afterwards to bring back the plain
// write state; fillRect and frameRect take a colour argument and must leave that state by
// themselves.
class EgaPrimitives : public ::testing::Test {
  protected:
    // art_ has to stay declared before fx_, because spans() reads it while fx_ is being built and
    // the screen then keeps using those bytes.
    EgaPrimitives() : art_{egatest::planarPicture(egatest::backgroundColour)}, fx_(spans()) {
        fx_.screen.initDisplay();
        fx_.screen.drawPicture(video::Picture::logo);
        before_ = fx_.drawingPage();
    }

    data::EgaArt spans() const {
        data::EgaArt a;
        a.logo = art_;
        return a;
    }

    // The background with the given pixels in colour.
    Image withPixels(int colour, const std::vector<std::pair<int, int>>& pixels) const {
        Image image = before_;
        for (const auto& [x, y] : pixels) setPixel(image, x, y, colour);
        return image;
    }
    static std::vector<std::pair<int, int>> row(int x1, int x2, int y) {
        std::vector<std::pair<int, int>> pixels;
        for (int x = x1; x <= x2; ++x) pixels.emplace_back(x, y);
        return pixels;
    }

    std::vector<std::uint8_t> art_;
    egatest::EgaFixture fx_;
    Image before_;
};

TEST_F(EgaPrimitives, PixelAddressUsesTheRowTableAndClampsTheByteColumn) {
    struct Case {
        std::int16_t x, y;
        std::int32_t offset;
        std::uint8_t bitIndex;
    };
    // The offset is y * 40 plus x >> 3 held within 0 to 39, counted from the start of the page;
    // the bit index is x & 7, taken before any clamping. For x = 330, y = 10 the column 41 becomes
    // 39, giving 400 + 39 = 439 and bit 2. Rows are not clamped: y = -200 with x = 12 gives -8000
    // + 1 = -7999.
    const Case cases[] = {
        {0, 0, 0, 0},         {319, 199, 7999, 7}, {-3, 10, 400, 5}, {330, 10, 439, 2},
        {12, -200, -7999, 4}, {9, 399, 15961, 1},  {-1, 0, 0, 7},    {100, 50, 2012, 4},
    };
    for (const Case& c : cases) {
        const video::PixelAddress a = fx_.screen.pixelAddress(c.x, c.y);
        EXPECT_EQ(a.offset, c.offset) << c.x << "," << c.y;
        EXPECT_EQ(a.bitIndex, c.bitIndex) << c.x << "," << c.y;
    }
}

TEST_F(EgaPrimitives, HorizontalLinesSetExactlyTheirPixelsInAllPlanes) {
    struct Case {
        std::int16_t x1, x2;
    };
    // One byte, two neighbouring bytes, whole bytes only, a long line, reversed ends.
    const Case cases[] = {{10, 12}, {6, 9},   {16, 95}, {3, 316}, {0, 319},
                          {12, 10}, {95, 16}, {7, 7},   {8, 15}};
    std::int16_t y = 20;
    // Colour 13 is binary 1101, so a line has to clear plane 1 as well as set the other three.
    fx_.screen.setDrawColour(13);
    for (const Case& c : cases) fx_.screen.drawHLine(c.x1, c.x2, y++);
    fx_.screen.endDrawColour();

    Image expected = before_;
    y = 20;
    for (const Case& c : cases) {
        for (const auto& [x, yy] : row(std::min(c.x1, c.x2), std::max(c.x1, c.x2), y)) {
            setPixel(expected, x, yy, 13);
        }
        ++y;
    }
    EXPECT_TRUE(sameImage(expected, fx_.drawingPage()));
    EXPECT_TRUE(fx_.plainWriteState());
}

TEST_F(EgaPrimitives, HorizontalLineBitMasksFollowTheEndBytes) {
    testsupport::PortRecorder recorder(fx_.tm.pc.portDevice(0x3CF));
    fx_.tm.attachPort(0x3CF, &recorder);
    auto masksOf = [&](std::int16_t x1, std::int16_t x2) {
        // Clearing here drops what setDrawColour or an earlier line wrote to the port, so only
        // this line's masks are compared.
        recorder.writes.clear();
        fx_.screen.drawHLine(x1, x2, 40);
        std::vector<std::uint8_t> masks;
        for (const auto& w : recorder.writes) masks.push_back(w.value);
        return masks;
    };
    fx_.screen.setDrawColour(2);
    EXPECT_EQ(masksOf(10, 12), (std::vector<std::uint8_t>{0x38}));
    // The leftmost pixel of a byte is its top bit. Pixels 6 and 7 are the low two bits of byte 0,
    // 0x03, and pixels 8 and 9 the high two bits of byte 1, 0xC0.
    EXPECT_EQ(masksOf(6, 9), (std::vector<std::uint8_t>{0x03, 0xC0}));
    for (const std::uint8_t mask : masksOf(16, 95)) EXPECT_EQ(mask, 0xFF);
    fx_.screen.endDrawColour();
}

TEST_F(EgaPrimitives, VerticalLinesSetOneColumn) {
    fx_.screen.setDrawColour(4);
    fx_.screen.drawVLine(13, 50, 50);
    fx_.screen.drawVLine(200, 120, 100);  // reversed ends
    fx_.screen.drawVLine(0, 0, 199);
    fx_.screen.endDrawColour();

    std::vector<std::pair<int, int>> pixels{{13, 50}};
    for (int y = 100; y <= 120; ++y) pixels.emplace_back(200, y);
    for (int y = 0; y <= 199; ++y) pixels.emplace_back(0, y);
    EXPECT_TRUE(sameImage(withPixels(4, pixels), fx_.drawingPage()));
    EXPECT_TRUE(fx_.plainWriteState());
}

TEST_F(EgaPrimitives, FillRectFillsHRowsOfWPlusOnePixels) {
    fx_.screen.fillRect(30, 40, 0, 12, 9);    // a column one pixel wide
    fx_.screen.fillRect(50, 90, 100, 1, 15);  // one line of 101 pixels
    // The width counts one less than the pixels drawn, but the height is the exact number of rows:
    // 17 and 3 cover columns 61 to 78 and rows 120 to 122.
    fx_.screen.fillRect(61, 120, 17, 3, 0);
    fx_.screen.fillRect(10, 10, 5, 0, 14);  // no rows

    std::vector<std::pair<int, int>> column;
    for (int y = 40; y < 52; ++y) column.emplace_back(30, y);
    Image expected = withPixels(9, column);
    for (const auto& [x, y] : row(50, 150, 90)) setPixel(expected, x, y, 15);
    for (int y = 120; y < 123; ++y) {
        for (const auto& [x, yy] : row(61, 78, y)) setPixel(expected, x, yy, 0);
    }
    EXPECT_TRUE(sameImage(expected, fx_.drawingPage()));
    EXPECT_TRUE(fx_.plainWriteState());
}

TEST_F(EgaPrimitives, FrameRectOutlinesThroughBothCorners) {
    // Here both sizes reach the far corner, unlike the height of fillRect: 45 + 214 = 259 and 61 +
    // 69 = 130 are still drawn.
    fx_.screen.frameRect(45, 61, 214, 69, 0);

    Image expected = before_;
    for (int x = 45; x <= 259; ++x) {
        setPixel(expected, x, 61, 0);
        setPixel(expected, x, 130, 0);
    }
    for (int y = 61; y <= 130; ++y) {
        setPixel(expected, 45, y, 0);
        setPixel(expected, 259, y, 0);
    }
    EXPECT_TRUE(sameImage(expected, fx_.drawingPage()));
    EXPECT_TRUE(fx_.plainWriteState());
}

TEST_F(EgaPrimitives, DrawingGoesToTheDrawingPageOnlyAndRowsOffTheScreenAreDropped) {
    const Image otherPage = fx_.page(0);
    // Rows above and below the screen reach no page: below page 0 lies page 1.
    fx_.screen.fillRect(0, -3, 319, 3, 12);
    fx_.screen.fillRect(0, 200, 319, 5, 12);
    fx_.screen.frameRect(100, 195, 50, 20, 12);
    fx_.screen.flipPages();
    // Drawing is now on page 0, which ends 192 bytes before page 1. Eight rows of 40 bytes are
    // 320, so without clipping this box would run into the top of page 1.
    fx_.screen.fillRect(0, 200, 319, 8, 12);
    fx_.screen.fillRect(0, -8, 319, 8, 12);

    std::vector<std::pair<int, int>> visible;
    for (int y = 195; y <= 199; ++y) {
        visible.emplace_back(100, y);
        visible.emplace_back(150, y);
    }
    for (const auto& p : row(100, 150, 195)) visible.push_back(p);
    EXPECT_TRUE(sameImage(withPixels(12, visible), fx_.page(1)));
    EXPECT_TRUE(sameImage(otherPage, fx_.page(0)));
    // Nor the unused bytes after each page.
    for (const std::uint32_t base : {0x0000u, 0x2000u}) {
        for (std::uint32_t at = base + 8000; at < base + 0x2000; ++at) {
            for (int p = 0; p < 4; ++p) ASSERT_EQ(fx_.adapter.plane(p, at), 0) << at;
        }
    }
}

}  // namespace
