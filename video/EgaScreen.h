// The EGA build's display: two pages of planar display memory, flipped at the
// vertical retrace.
#pragma once

#include <array>
#include <cstdint>

#include "data/Assets.h"
#include "machine/MachineFwd.h"
#include "video/Screen.h"

namespace video {

// Offset within a page of the start of row i - 200, for rows -200..399, so that a row
// up to one screen height off the screen needs no range test.
using RowAddressTable = std::array<std::int16_t, 600>;

// Where a pixel lies in a page: its byte and its index in that byte (0 = bit 7).
struct PixelAddress {
    std::int32_t offset = 0;
    std::uint8_t bitIndex = 0;
};

class EgaScreen : public Screen {
  public:
    static constexpr int kRowBytes = 40;
    static constexpr int kPageBytes = 8000;  // per plane; the last 192 bytes of 8 KB are unused
    static constexpr std::uint16_t kPageSegments[2] = {0xA000, 0xA200};

    EgaScreen(machine::Pc& machine, const data::EgaArt& art);

    void initDisplay() override;
    void flipPages() override;
    void drawPicture(Picture picture) override;
    void drawPortrait(int bank, int k) override;
    void setDrawColour(std::uint8_t colour) override;
    void endDrawColour() override;
    void drawHLine(std::int16_t x1, std::int16_t x2, std::int16_t y) override;
    void drawVLine(std::int16_t x, std::int16_t y1, std::int16_t y2) override;
    void fillRect(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                  std::uint8_t colour) override;
    void frameRect(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                   std::uint8_t colour) override;
    void drawGlyph(std::int16_t x, std::int16_t y, std::uint8_t code) override;
    const ScreenColours& colours() const override;
    bool drawingPageSurvivesFlip() const override { return false; }

    // Samples the status register until a vertical retrace shows; sets retraceSync.
    void probeRetrace();
    PixelAddress pixelAddress(std::int16_t x, std::int16_t y) const;

    // Module state, for tests.
    int drawingPage() const { return drawingPage_; }
    std::uint8_t retraceSync() const { return retraceSync_; }
    const RowAddressTable& rowAddressTable() const { return rowAddressTable_; }

  private:
    void setGraphicsRegister(std::uint8_t index, std::uint8_t value);
    void setMapMask(std::uint8_t planes);
    // One status sample: interrupts taken, then held off across the read.
    std::uint8_t sampleStatus();
    // Reads and writes the drawing page; bytes outside it (rows off the screen) are
    // neither read nor written.
    std::uint8_t readPageByte(std::int32_t offset);
    void writePageByte(std::int32_t offset, std::uint8_t value);
    // Read (loading the latches), then write: the bit mask picks which pixels change.
    void touchPageByte(std::int32_t offset, std::uint8_t value);
    void maskedTouch(std::int32_t offset, std::uint8_t bitMask);
    void copyRows(data::Bytes source, std::int32_t destination, int rows, int rowBytes);

    machine::Pc& machine_;
    const data::EgaArt& art_;
    RowAddressTable rowAddressTable_{};
    int drawingPage_ = 1;
    std::uint8_t retraceSync_ = 0;
};

}  // namespace video
