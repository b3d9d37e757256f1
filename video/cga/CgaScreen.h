// The CGA build's display: one back buffer in program memory, in the screen's own
// interleaved layout, copied to the screen at each flip.
#pragma once

#include <array>
#include <cstdint>

#include "data/Assets.h"
#include "machine/MachineFwd.h"
#include "video/Screen.h"

namespace video::cga {

// Offset of the start of each screen row 0..199: even rows in the first 8 KB bank,
// odd rows in the second.
using RowAddressTable = std::array<std::uint16_t, 200>;
// For each glyph byte: 11 in every 2-bit field that is 00 (transparent) in the byte,
// 00 in the others, so that (screen AND t) OR glyph keeps the screen behind the gaps.
using TransparencyTable = std::array<std::uint8_t, 256>;
// The drawing page of the whole run, laid out exactly as display memory.
using BackBuffer = std::array<std::uint8_t, 0x4000>;

// Where a pixel lies: its byte and its index in that byte (0 = bits 7-6).
struct PixelAddress {
    std::int32_t offset = 0;
    std::uint8_t pixelIndex = 0;
};

class CgaScreen : public Screen {
  public:
    static constexpr std::uint16_t kScreenSegment = 0xB800;
    static constexpr int kRowBytes = 80;
    static constexpr int kBankRows = 100;
    static constexpr std::uint16_t kOddBankOffset = 0x2000;
    static constexpr int kScreenWidthPixels = 320;
    static constexpr int kScreenHeightRows = 200;

    CgaScreen(machine::Pc& machine, const data::CgaArt& art);

    void initDisplay() override;
    void flipPages() override;
    void drawPicture(Picture picture) override;
    void drawPortrait(int bank, int k) override;

    // The CGA lines take their colour (0..3) with each call.
    void drawHLine(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour);
    void drawVLine(std::int16_t x, std::int16_t y1, std::int16_t y2, std::uint8_t colour);

    // The shared interface brackets a group of lines with one colour; here that only
    // picks the colour the following lines pass on.
    void setDrawColour(std::uint8_t colour) override { drawColour_ = colour; }
    void endDrawColour() override {}
    void drawHLine(std::int16_t x1, std::int16_t x2, std::int16_t y) override {
        drawHLine(x1, x2, y, drawColour_);
    }
    void drawVLine(std::int16_t x, std::int16_t y1, std::int16_t y2) override {
        drawVLine(x, y1, y2, drawColour_);
    }
    void fillRect(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                  std::uint8_t colour) override;
    void frameRect(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                   std::uint8_t colour) override;
    void drawGlyph(std::int16_t x, std::int16_t y, std::uint8_t code) override;
    const ScreenColours& colours() const override;
    bool drawingPageSurvivesFlip() const override { return true; }

    // Nothing is clamped: the lines and glyphs drop what lies off the screen before
    // they write.
    PixelAddress pixelAddress(std::int16_t x, std::int16_t y) const;

    // Module state, for tests.
    const RowAddressTable& rowAddressTable() const { return rowAddressTable_; }
    const TransparencyTable& transparencyTable() const { return transparencyTable_; }
    const BackBuffer& backBuffer() const { return backBuffer_; }

  private:
    // Byte of a row under a mask: (byte AND NOT mask) OR (colour bits AND mask).
    void setUnderMask(std::int32_t offset, std::uint8_t mask, std::uint8_t colourBits);
    void copyRows(data::Bytes source, std::int32_t destination, int rows, int rowBytes);

    machine::Pc& machine_;
    const data::CgaArt& art_;
    RowAddressTable rowAddressTable_{};
    TransparencyTable transparencyTable_{};
    BackBuffer backBuffer_{};
    std::uint8_t drawColour_ = 0;
};

}  // namespace video::cga
