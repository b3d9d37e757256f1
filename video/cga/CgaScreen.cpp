#include "video/cga/CgaScreen.h"

namespace video::cga {

CgaScreen::CgaScreen(machine::Machine& machine) : machine_(machine) {}

void CgaScreen::initDisplay() {}
void CgaScreen::flipPages() {}
void CgaScreen::drawPicture(Picture) {}
void CgaScreen::drawPortrait(int, int) {}
void CgaScreen::setDrawColour(std::uint8_t) {}
void CgaScreen::endDrawColour() {}
void CgaScreen::drawHLine(std::int16_t, std::int16_t, std::int16_t) {}
void CgaScreen::drawVLine(std::int16_t, std::int16_t, std::int16_t) {}
void CgaScreen::fillRect(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::uint8_t) {}
void CgaScreen::frameRect(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::uint8_t) {}
void CgaScreen::drawGlyph(std::int16_t, std::int16_t, std::uint8_t) {}
const ScreenColours& CgaScreen::colours() const {
    static constexpr ScreenColours kColours{2, 0, 3};
    return kColours;
}

}  // namespace video::cga
