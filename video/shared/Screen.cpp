/*
 * Steps through a glyph string, advancing 12 pixels even for codes drawGlyph leaves undrawn.
 */
#include "video/Screen.h"

namespace video {

void Screen::drawGlyphString(std::int16_t x, std::int16_t y, GlyphString text) {
    for (const std::uint8_t code : text) {
        if (code == 0xFF) return;
        drawGlyph(x, y, code);
        x = static_cast<std::int16_t>(x + 12);
    }
}

}  // namespace video
