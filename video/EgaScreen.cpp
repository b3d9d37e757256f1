#include "video/EgaScreen.h"

namespace video {

EgaScreen::EgaScreen(machine::Machine& machine, const data::EgaArt& art)
    : machine_(machine), art_(art) {}

void EgaScreen::initDisplay() {}
void EgaScreen::flipPages() {}
void EgaScreen::drawPicture(Picture) {}
void EgaScreen::drawPortrait(int, int) {}
void EgaScreen::setDrawColour(std::uint8_t) {}
void EgaScreen::endDrawColour() {}
void EgaScreen::drawHLine(std::int16_t, std::int16_t, std::int16_t) {}
void EgaScreen::drawVLine(std::int16_t, std::int16_t, std::int16_t) {}
void EgaScreen::fillRect(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::uint8_t) {}
void EgaScreen::frameRect(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::uint8_t) {}
void EgaScreen::drawGlyph(std::int16_t, std::int16_t, std::uint8_t) {}
const ScreenColours& EgaScreen::colours() const {
    static constexpr ScreenColours kColours{9, 0, 15};
    return kColours;
}

}  // namespace video
