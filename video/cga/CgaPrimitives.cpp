// Lines and rectangles on the back buffer, two bits a pixel, the colour given with each
// line. Pixels off the screen are dropped.
#include <algorithm>
#include <utility>

#include "video/cga/CgaScreen.h"

namespace video::cga {

namespace {

// The colour in all four fields of a byte: 1 gives 0x55, 2 0xAA, 3 0xFF.
std::uint8_t colourByte(std::uint8_t colour) {
    return static_cast<std::uint8_t>((colour & 3) * 0x55);
}

// From an even row to the odd bank, from an odd row back to the even bank a row further.
constexpr std::int32_t kEvenToOddStep = 0x2000;
constexpr std::int32_t kOddToEvenStep = -0x1FB0;

}  // namespace

PixelAddress CgaScreen::pixelAddress(std::int16_t x, std::int16_t y) const {
    // Rows off the screen follow the same interleave, so they land outside the buffer
    // and the drawing drops them rather than reading past the table.
    const std::int32_t rowStart = y >= 0 && y < kScreenHeightRows
                                      ? rowAddressTable_[static_cast<std::size_t>(y)]
                                      : (y & 1) * kOddBankOffset + (y >> 1) * kRowBytes;
    return PixelAddress{rowStart + (x >> 2), static_cast<std::uint8_t>(x & 3)};
}

void CgaScreen::setUnderMask(std::int32_t offset, std::uint8_t mask, std::uint8_t colourBits) {
    if (offset < 0 || offset >= static_cast<std::int32_t>(backBuffer_.size())) return;
    std::uint8_t& byte = backBuffer_[static_cast<std::size_t>(offset)];
    byte = static_cast<std::uint8_t>((byte & ~mask) | (colourBits & mask));
}

void CgaScreen::drawHLine(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour) {
    if (static_cast<std::uint16_t>(y) >= kScreenHeightRows) return;
    // The ends compare unsigned: a negative x counts as far right of the screen.
    auto left = static_cast<std::uint16_t>(x1);
    auto right = static_cast<std::uint16_t>(x2);
    if (left > right) std::swap(left, right);
    if (left >= kScreenWidthPixels) return;
    right = std::min<std::uint16_t>(right, kScreenWidthPixels - 1);

    const std::uint8_t bits = colourByte(colour);
    const std::int32_t start = pixelAddress(static_cast<std::int16_t>(left), y).offset;
    const std::int32_t end = pixelAddress(static_cast<std::int16_t>(right), y).offset;
    const auto leftMask = static_cast<std::uint8_t>(0xFF >> (2 * (left % 4)));
    const auto rightMask = static_cast<std::uint8_t>(0xFF << (6 - 2 * (right % 4)));
    if (start == end) {
        setUnderMask(start, static_cast<std::uint8_t>(leftMask & rightMask), bits);
        return;
    }
    setUnderMask(start, leftMask, bits);
    for (std::int32_t at = start + 1; at < end; ++at) setUnderMask(at, 0xFF, bits);
    setUnderMask(end, rightMask, bits);
}

void CgaScreen::drawVLine(std::int16_t x, std::int16_t y1, std::int16_t y2, std::uint8_t colour) {
    if (static_cast<std::uint16_t>(x) >= kScreenWidthPixels) return;
    auto top = static_cast<std::uint16_t>(y1);
    auto bottom = static_cast<std::uint16_t>(y2);
    if (top > bottom) std::swap(top, bottom);
    if (top >= kScreenHeightRows) return;
    bottom = std::min<std::uint16_t>(bottom, kScreenHeightRows - 1);

    const int shift = 6 - 2 * (x % 4);
    const auto pixelMask = static_cast<std::uint8_t>(3 << shift);
    const auto bits = static_cast<std::uint8_t>((colour & 3) << shift);
    std::int32_t at = pixelAddress(x, static_cast<std::int16_t>(top)).offset;
    for (int row = top; row <= bottom; ++row) {
        setUnderMask(at, pixelMask, bits);
        at += (row & 1) == 0 ? kEvenToOddStep : kOddToEvenStep;
    }
}

void CgaScreen::fillRect(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                         std::uint8_t colour) {
    const auto right = static_cast<std::int16_t>(x + w);
    for (int row = 0; row < h; ++row)
        drawHLine(x, right, static_cast<std::int16_t>(y + row), colour);
}

void CgaScreen::frameRect(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                          std::uint8_t colour) {
    const auto right = static_cast<std::int16_t>(x + w);
    const auto bottom = static_cast<std::int16_t>(y + h);
    drawHLine(x, right, y, colour);
    drawHLine(x, right, bottom, colour);
    drawVLine(x, y, bottom, colour);
    drawVLine(right, y, bottom, colour);
}

}  // namespace video::cga
