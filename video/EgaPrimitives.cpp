// Lines and boxes in one colour, through set/reset and the bit mask: one read (which
// loads the latches) and one write of a display byte colour up to eight pixels in all
// four planes.
#include <utility>

#include "video/EgaPorts.h"
#include "video/EgaScreen.h"

namespace video {

using namespace ega;

PixelAddress EgaScreen::pixelAddress(std::int16_t x, std::int16_t y) const {
    const int entry = y + 200;
    // Rows beyond the table lie outside the page all the same; their writes are dropped.
    const std::int32_t row = entry >= 0 && entry < static_cast<int>(rowAddressTable_.size())
                                 ? rowAddressTable_[static_cast<std::size_t>(entry)]
                                 : y * kRowBytes;
    int column = x >> 3;  // rounds down, also for negative x
    if (column < 0) column = 0;
    if (column > kRowBytes - 1) column = kRowBytes - 1;
    return {row + column, static_cast<std::uint8_t>(x & 7)};
}

void EgaScreen::setDrawColour(std::uint8_t colour) {
    setGraphicsRegister(kSetResetIndex, colour);
    setGraphicsRegister(kEnableSetResetIndex, kAllPlanes);
}

void EgaScreen::endDrawColour() {
    setGraphicsRegister(kSetResetIndex, 0);
    setGraphicsRegister(kEnableSetResetIndex, 0);
    setGraphicsRegister(kBitMaskIndex, 0xFF);
}

void EgaScreen::drawHLine(std::int16_t x1, std::int16_t x2, std::int16_t y) {
    auto left = static_cast<std::uint16_t>(x1);
    auto right = static_cast<std::uint16_t>(x2);
    if (!(left < right)) std::swap(left, right);
    const auto leftMask = static_cast<std::uint8_t>(0xFF >> (left & 7));
    const auto rightMask = static_cast<std::uint8_t>(0xFF << (7 - (right & 7)));
    const int middle = right / 8 - left / 8 - 1;  // whole bytes between the end bytes

    std::int32_t at = pixelAddress(static_cast<std::int16_t>(left), y).offset;
    if (middle < 0) {
        maskedTouch(at, static_cast<std::uint8_t>(leftMask & rightMask));
        return;
    }
    maskedTouch(at++, leftMask);
    if (middle > 0) {
        setGraphicsRegister(kBitMaskIndex, 0xFF);
        for (int i = 0; i < middle; ++i) touchPageByte(at++, 0xFF);
    }
    maskedTouch(at, rightMask);
}

void EgaScreen::drawVLine(std::int16_t x, std::int16_t y1, std::int16_t y2) {
    auto top = static_cast<std::uint16_t>(y1);
    auto bottom = static_cast<std::uint16_t>(y2);
    if (!(top < bottom)) std::swap(top, bottom);
    const PixelAddress start = pixelAddress(x, static_cast<std::int16_t>(top));
    setGraphicsRegister(kBitMaskIndex, static_cast<std::uint8_t>(0x80 >> start.bitIndex));
    std::int32_t at = start.offset;
    for (int n = bottom - top + 1; n > 0; --n, at += kRowBytes) touchPageByte(at, 0xFF);
}

void EgaScreen::fillRect(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                         std::uint8_t colour) {
    // h rows of w + 1 pixels; h of 0 or less draws nothing.
    setDrawColour(colour);
    const auto right = static_cast<std::int16_t>(x + w);
    for (int row = 0; row < h; ++row) drawHLine(x, right, static_cast<std::int16_t>(y + row));
    endDrawColour();
}

void EgaScreen::frameRect(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                          std::uint8_t colour) {
    const auto right = static_cast<std::int16_t>(x + w);
    const auto bottom = static_cast<std::int16_t>(y + h);
    setDrawColour(colour);
    drawHLine(x, right, y);
    drawHLine(x, right, bottom);
    drawVLine(x, y, bottom);
    drawVLine(right, y, bottom);
    endDrawColour();
}

}  // namespace video
