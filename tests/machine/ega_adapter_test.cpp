// The machine's EGA: latches, write mode 0 with map mask, set/reset and bit mask, the
// start address taken at the vertical retrace, the status register and the scan-out.
#include <gtest/gtest.h>

#include "machine/EgaAdapter.h"

namespace {

using machine::CrtTiming;
using machine::EgaAdapter;

void setGraphics(EgaAdapter& ega, std::uint8_t index, std::uint8_t value) {
    ega.writePort(0x3CE, index, 0);
    ega.writePort(0x3CF, value, 0);
}
void setMapMask(EgaAdapter& ega, std::uint8_t planes) {
    ega.writePort(0x3C4, 2, 0);
    ega.writePort(0x3C5, planes, 0);
}

TEST(EgaAdapter, WritesCombineDataSetResetAndLatchesUnderTheMasks) {
    EgaAdapter ega;
    // Plane p of byte 100 holds 0x11 << p, written one plane at a time.
    for (int p = 0; p < 4; ++p) {
        setMapMask(ega, static_cast<std::uint8_t>(1 << p));
        ega.writeMemory(100, static_cast<std::uint8_t>(0x11 << p), 0);
    }
    setMapMask(ega, 0x0F);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(ega.plane(p, 100), static_cast<std::uint8_t>(0x11 << p));

    // Read map select picks the plane a read returns.
    setGraphics(ega, 4, 2);
    EXPECT_EQ(ega.readMemory(100, 0), 0x44);
    setGraphics(ega, 4, 0);

    // Set/reset for planes 0 and 2 only (colour 0b0101 there), data 0xF0 for the
    // others, bit mask 0x3C: masked-out bits come from the latches of the read.
    ega.readMemory(100, 0);
    setGraphics(ega, 0, 0x05);
    setGraphics(ega, 1, 0x05);
    setGraphics(ega, 8, 0x3C);
    ega.writeMemory(100, 0xF0, 0);
    EXPECT_EQ(ega.plane(0, 100), (0x11 & 0xC3) | 0x3C);
    EXPECT_EQ(ega.plane(1, 100), (0x22 & 0xC3) | (0xF0 & 0x3C));
    EXPECT_EQ(ega.plane(2, 100), (0x44 & 0xC3) | 0x3C);
    EXPECT_EQ(ega.plane(3, 100), (0x88 & 0xC3) | (0xF0 & 0x3C));

    // The latches hold what the last read found, whatever address is written.
    ega.readMemory(7, 0);  // all planes 0 there
    setGraphics(ega, 1, 0);
    setGraphics(ega, 8, 0x0F);
    ega.writeMemory(100, 0xFF, 0);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(ega.plane(p, 100), 0x0F) << p;
}

TEST(EgaAdapter, TheStartAddressIsTakenAtTheNextVerticalRetrace) {
    EgaAdapter ega;
    const machine::Clocks first = ega.nextEventTime();
    EXPECT_EQ(first, CrtTiming::kRetraceFirstLine * CrtTiming::kLineClocks);
    ega.writePort(0x3D4, 0x0C, 10);
    ega.writePort(0x3D5, 0x20, 10);
    EXPECT_EQ(ega.shownStartAddress(), 0x0000);
    ega.runEvents(first - 1);
    EXPECT_EQ(ega.shownStartAddress(), 0x0000);
    ega.runEvents(first);
    EXPECT_EQ(ega.shownStartAddress(), 0x2000);
    EXPECT_EQ(ega.nextEventTime(), first + CrtTiming::kFrameClocks);
}

TEST(EgaAdapter, StatusReportsBlankingAndTheVerticalRetrace) {
    EgaAdapter ega;
    const machine::Clocks line = CrtTiming::kLineClocks;
    struct Case {
        machine::Clocks at;
        std::uint8_t status;
    };
    const Case cases[] = {
        {0, 0x00},
        {52, 0x00},  // last clock of picture on line 0
        {53, 0x01},  // horizontal blanking
        {199 * line + 10, 0x00},
        {200 * line, 0x01},  // vertical blanking before the retrace
        {224 * line - 1, 0x01},
        {224 * line, 0x09},
        {240 * line - 1, 0x09},
        {240 * line, 0x01},
        {CrtTiming::kFrameClocks, 0x00},  // the next frame
        {CrtTiming::kFrameClocks + 230 * line, 0x09},
    };
    for (const Case& c : cases) EXPECT_EQ(ega.readPort(0x3DA, c.at), c.status) << c.at;
}

TEST(EgaAdapter, ScanOutShowsThePageAtTheStartAddress) {
    EgaAdapter ega;
    // Page 1, row 3, byte 5: pixel 40 (bit 7) colour 9, pixel 47 (bit 0) colour 6.
    const std::uint32_t at = 0x2000 + 3 * 40 + 5;
    const std::uint8_t planes[4] = {0x80, 0x01, 0x01, 0x80};
    for (int p = 0; p < 4; ++p) {
        setMapMask(ega, static_cast<std::uint8_t>(1 << p));
        ega.writeMemory(at, planes[p], 0);
    }
    ega.writePort(0x3D4, 0x0C, 0);
    ega.writePort(0x3D5, 0x20, 0);
    machine::ScreenImage image;
    ega.scanOut(image);
    EXPECT_EQ(image[3 * 320 + 40], 0);  // still page 0
    ega.runEvents(ega.nextEventTime());
    ega.scanOut(image);
    EXPECT_EQ(image[3 * 320 + 40], 9);
    EXPECT_EQ(image[3 * 320 + 47], 6);
    EXPECT_EQ(image[3 * 320 + 41], 0);
    EXPECT_EQ(ega.palette()[6].g, 0x55);  // brown, not dark yellow
}

}  // namespace
