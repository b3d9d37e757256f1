// Glyphs of the CGA font: whole bytes at a byte boundary, the transparent fields keeping
// the background.
#include "video/cga/CgaScreen.h"
#include "video/shared/GlyphText.h"

namespace video::cga {

namespace {

// FontBlock: 96 little-endian offsets from the start of the block, then the images.
constexpr std::size_t kOffsetTableBytes = 192;
// 12 x 14 pixels: 7 rows of 3 bytes for the even glyph rows, then 7 for the odd ones.
constexpr int kHalfRows = 7;
constexpr int kGlyphRowBytes = 3;
constexpr std::size_t kHalfBytes = kHalfRows * kGlyphRowBytes;
constexpr std::size_t kGlyphImageBytes = 2 * kHalfBytes;

}  // namespace

void CgaScreen::drawGlyph(std::int16_t x, std::int16_t y, std::uint8_t code) {
    const data::Bytes font = art_.font;
    if (code >= kGlyphCount || font.size() < kOffsetTableBytes) return;
    const std::size_t imageAt = font[2u * code] | font[2u * code + 1] << 8;
    if (imageAt < kOffsetTableBytes || imageAt + kGlyphImageBytes > font.size()) return;
    const data::Bytes image = font.subspan(imageAt, kGlyphImageBytes);

    // x is taken down to a multiple of 4, the start of its byte.
    const int column = x >> 2;
    for (int half = 0; half < 2; ++half) {
        for (int r = 0; r < kHalfRows; ++r) {
            const int row = y + half + 2 * r;
            if (row < 0 || row >= kScreenHeightRows) continue;
            const std::int32_t rowStart = rowAddressTable_[static_cast<std::size_t>(row)];
            for (int b = 0; b < kGlyphRowBytes; ++b) {
                if (column + b < 0 || column + b >= kRowBytes) continue;
                const std::uint8_t g = image[half * kHalfBytes + r * kGlyphRowBytes + b];
                const std::uint8_t keep = transparencyTable_[g];
                std::uint8_t& byte = backBuffer_[static_cast<std::size_t>(rowStart + column + b)];
                byte = static_cast<std::uint8_t>((byte & keep) | (g & ~keep));
            }
        }
    }
}

}  // namespace video::cga
