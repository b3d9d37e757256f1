// Glyphs of the font, drawn plane by plane under their mask over the unchanged
// background.
#include "video/EgaPorts.h"
#include "video/EgaScreen.h"
#include "video/shared/GlyphText.h"

namespace video {

using namespace ega;

namespace {

// FontBlock: 96 little-endian offsets from the start of the block, then the images.
constexpr std::size_t kOffsetTableBytes = 192;
// A 16 x 14 cell: four planes and the mask, each 14 rows of 2 bytes.
constexpr int kGlyphRows = 14;
constexpr int kGlyphRowBytes = 2;
constexpr std::size_t kGlyphPlaneBytes = kGlyphRows * kGlyphRowBytes;
constexpr std::size_t kGlyphImageBytes = 5 * kGlyphPlaneBytes;
constexpr std::size_t kGlyphMaskAt = 4 * kGlyphPlaneBytes;

}  // namespace

void EgaScreen::drawGlyph(std::int16_t x, std::int16_t y, std::uint8_t code) {
    const data::Bytes font = art_.font;
    if (code >= kGlyphCount || font.size() < kOffsetTableBytes) return;
    // Entry 2 * code is the image for x mod 8 = 0, entry 2 * code + 1 the one shifted
    // right by 4 pixels for x mod 8 = 4; either is drawn from the byte holding x.
    const std::size_t entryAt = 4u * code + static_cast<std::size_t>((x & 7) / 2);
    const std::size_t imageAt = font[entryAt] | font[entryAt + 1] << 8;
    if (imageAt + kGlyphImageBytes > font.size()) return;
    const data::Bytes image = font.subspan(imageAt, kGlyphImageBytes);
    const data::Bytes mask = image.subspan(kGlyphMaskAt, kGlyphPlaneBytes);

    const std::int32_t top = pixelAddress(x, y).offset;
    for (int plane = 0; plane < 4; ++plane) {
        setMapMask(static_cast<std::uint8_t>(1 << plane));
        const data::Bytes bits = image.subspan(plane * kGlyphPlaneBytes, kGlyphPlaneBytes);
        std::size_t i = 0;
        for (int row = 0; row < kGlyphRows; ++row) {
            for (int b = 0; b < kGlyphRowBytes; ++b, ++i) {
                const std::int32_t at = top + row * kRowBytes + b;
                // The read loads the latches with all four planes; pixels outside the
                // mask are written back from them unchanged.
                readPageByte(at);
                setGraphicsRegister(kBitMaskIndex, mask[i]);
                writePageByte(at, bits[i]);
            }
        }
    }
    setGraphicsRegister(kBitMaskIndex, 0xFF);
    setMapMask(kAllPlanes);
}

}  // namespace video
