// The CGA build's display: one back buffer in program memory, copied to the screen at
// each flip.
#pragma once

#include "machine/Machine.h"
#include "video/Screen.h"

namespace video::cga {

class CgaScreen : public Screen {
public:
    explicit CgaScreen(machine::Machine& machine);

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
    bool drawingPageSurvivesFlip() const override { return true; }

private:
    machine::Machine& machine_;
};

}  // namespace video::cga
