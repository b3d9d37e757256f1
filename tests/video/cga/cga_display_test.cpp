// The CGA tables, and the flip that copies the back buffer to display memory at the
// start of a vertical retrace.
#include <gtest/gtest.h>

#include "tests/video/cga/CgaFixture.h"

namespace {

using cgatest::CgaFixture;
using machine::CrtTiming;

class CgaDisplay : public CgaFixture, public ::testing::Test {
  protected:
    machine::ScreenImage shown() {
        machine::ScreenImage image{};
        adapter().scanOut(image);
        return image;
    }
};

TEST_F(CgaDisplay, RowAddressTableInterleavesTheBanks) {
    const auto& rows = screen.rowAddressTable();
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[1], 0x2000);
    EXPECT_EQ(rows[2], 80);
    EXPECT_EQ(rows[3], 0x2050);
    EXPECT_EQ(rows[198], 99 * 80);
    EXPECT_EQ(rows[199], 0x2000 + 99 * 80);
}

TEST_F(CgaDisplay, TransparencyTableMarksTheClearFields) {
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0x00, 0xFF}, {0x03, 0xFC}, {0xC0, 0x3F}, {0xFF, 0x00},
        {0x30, 0xCF}, {0x55, 0x00}, {0x81, 0x3C}, {0x0C, 0xF3},
    };
    for (const auto& [glyphByte, keep] : cases) {
        EXPECT_EQ(screen.transparencyTable()[glyphByte], keep) << int{glyphByte};
    }
}

TEST_F(CgaDisplay, FlipCopiesTheScreenRowsAndKeepsTheBuffer) {
    // The bytes after each bank's 100 rows are not part of the screen; the flip leaves
    // whatever is there.
    for (std::uint16_t at = 8000; at < 0x2000; ++at) {
        test.pc.writeByte(0xB800, at, 0x77);
        test.pc.writeByte(0xB800, static_cast<std::uint16_t>(0x2000 + at), 0x77);
    }
    screen.drawPicture(video::Picture::logo);
    const video::cga::BackBuffer before = buffer();
    screen.flipPages();
    for (std::uint32_t at = 0; at < 0x4000; ++at) {
        const bool screenByte = at % 0x2000 < 8000;
        ASSERT_EQ(adapter().byteAt(at), screenByte ? before[at] : 0x77) << at;
    }
    EXPECT_EQ(buffer(), before);
}

TEST_F(CgaDisplay, FlipWaitsForTheNextRetraceToBegin) {
    // Called during a retrace, the flip lets it end and waits for the following one;
    // called in the picture, it waits for the coming one. The copy follows at once.
    const machine::Clocks firstRetrace = CrtTiming::nextRetraceStart(test.pc.now());
    struct Case {
        const char* when;
        machine::Clocks at, copyFrom;
    };
    const Case cases[] = {
        {"during a retrace", firstRetrace + 5 * CrtTiming::kLineClocks,
         firstRetrace + CrtTiming::kFrameClocks},
        {"in the picture",
         firstRetrace + 2 * CrtTiming::kFrameClocks - 100 * CrtTiming::kLineClocks,
         firstRetrace + 2 * CrtTiming::kFrameClocks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        test.runUntil(c.at);
        screen.flipPages();
        const machine::Clocks end = test.pc.now();
        EXPECT_GE(end, c.copyFrom + 16000 / machine::Pc::kMemoryAccessesPerClock);
        EXPECT_LT(end, c.copyFrom + CrtTiming::kFrameClocks / 2);
        EXPECT_TRUE(test.interruptsEnabled());
    }
}

TEST_F(CgaDisplay, TimerInterruptsGoOnDuringFlips) {
    const std::uint16_t ticks = test.biosWord(0x6C);
    for (int i = 0; i < 8; ++i) screen.flipPages();  // about 130 ms; a BIOS tick is 55 ms
    EXPECT_GE(static_cast<std::uint16_t>(test.biosWord(0x6C) - ticks), 2);
}

TEST_F(CgaDisplay, FramesFollowTheBufferAcrossFlips) {
    screen.drawPicture(video::Picture::frames);
    screen.flipPages();
    const machine::ScreenImage first = shown();
    screen.flipPages();
    EXPECT_EQ(shown(), first);

    // A glyph drawn now comes on top of the frame already shown.
    screen.drawGlyph(124, 5, cgatest::MadeUpArt::kGlyphCode);
    screen.flipPages();
    const machine::ScreenImage second = shown();
    const auto& glyph = madeUp.glyph;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * 320 + x);
            int want = first[i];
            if (x >= 124 && x < 136 && y >= 5 && y < 19) {
                const int row = y - 5;
                const int g = cgatest::fieldOf(
                    glyph[static_cast<std::size_t>((row % 2) * 21 + (row / 2) * 3 + (x - 124) / 4)],
                    x % 4);
                if (g != 0) want = g;
            }
            ASSERT_EQ(second[i], want) << "x " << x << " y " << y;
        }
    }
}

}  // namespace
