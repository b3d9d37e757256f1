// What the screens draw with. Each build has its own display behind it (two EGA pages,
// or the CGA back buffer); the screens, written once, see only this.
#pragma once

#include <cstdint>
#include <span>

namespace video {

enum class Picture { logo, title, galaxy, frames };

// The few colours the screens choose themselves; the rest comes with the art.
struct ScreenColours {
    std::uint8_t nameBox;    // the name-entry box and its field
    std::uint8_t outline;    // the box's outline and the caption clearing boxes
    std::uint8_t highlight;  // the box around the chosen portrait
};

using GlyphString = std::span<const std::uint8_t>;

class Screen {
  public:
    virtual ~Screen() = default;

    virtual void initDisplay() = 0;
    virtual void flipPages() = 0;

    virtual void drawPicture(Picture picture) = 0;
    // bank 1..5 (the character), k 1..3: slot k into frame k.
    virtual void drawPortrait(int bank, int k) = 0;

    // A group of lines in one colour: setDrawColour, the lines, endDrawColour.
    virtual void setDrawColour(std::uint8_t colour) = 0;
    virtual void endDrawColour() = 0;
    virtual void drawHLine(std::int16_t x1, std::int16_t x2, std::int16_t y) = 0;
    virtual void drawVLine(std::int16_t x, std::int16_t y1, std::int16_t y2) = 0;
    virtual void fillRect(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                          std::uint8_t colour) = 0;
    virtual void frameRect(std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t h,
                           std::uint8_t colour) = 0;

    // code 0..45; any other code draws nothing.
    virtual void drawGlyph(std::int16_t x, std::int16_t y, std::uint8_t code) = 0;

    // Draws the codes up to the 0xFF that ends the string, or up to the end of the
    // bytes given when none does (a name from score.dat may hold any byte).
    void drawGlyphString(std::int16_t x, std::int16_t y, GlyphString text);

    virtual const ScreenColours& colours() const = 0;
    // True when the drawing page keeps its picture across a flip (the CGA back buffer),
    // so a static background needs drawing once, not once per page.
    virtual bool drawingPageSurvivesFlip() const = 0;
};

}  // namespace video
