// The EGA build's display: two pages of planar display memory, flipped at the
// vertical retrace.
#pragma once

#include "data/Assets.h"
#include "machine/Machine.h"
#include "video/Screen.h"

namespace video {

class EgaScreen : public Screen {
public:
    EgaScreen(machine::Machine& machine, const data::EgaArt& art);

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

private:
    machine::Machine& machine_;
    const data::EgaArt& art_;
};

}  // namespace video
