// The register and display-memory accesses every EGA drawing operation is built from.
#include "video/EgaScreen.h"

#include "machine/Pc.h"
#include "video/EgaPorts.h"

namespace video {

using namespace ega;

EgaScreen::EgaScreen(machine::Pc& machine, const data::EgaArt& art)
    : machine_(machine), art_(art) {}

const ScreenColours& EgaScreen::colours() const {
    // Light blue box, black outline and clearing, white highlight.
    static constexpr ScreenColours kColours{9, 0, 15};
    return kColours;
}

void EgaScreen::setGraphicsRegister(std::uint8_t index, std::uint8_t value) {
    // Index in the low byte, value in the high byte: one 16-bit OUT reaches both ports.
    machine_.outw(kGraphicsIndexPort, static_cast<std::uint16_t>(value << 8 | index));
}

void EgaScreen::setMapMask(std::uint8_t planes) {
    machine_.outw(kSequencerIndexPort, static_cast<std::uint16_t>(planes << 8 | kMapMaskIndex));
}

std::uint8_t EgaScreen::readPageByte(std::int32_t offset) {
    if (offset < 0 || offset >= kPageBytes) return 0;
    return machine_.readByte(kPageSegments[drawingPage_], static_cast<std::uint16_t>(offset));
}

void EgaScreen::writePageByte(std::int32_t offset, std::uint8_t value) {
    if (offset < 0 || offset >= kPageBytes) return;
    machine_.writeByte(kPageSegments[drawingPage_], static_cast<std::uint16_t>(offset), value);
}

void EgaScreen::touchPageByte(std::int32_t offset, std::uint8_t value) {
    if (offset < 0 || offset >= kPageBytes) return;
    const auto at = static_cast<std::uint16_t>(offset);
    machine_.readByte(kPageSegments[drawingPage_], at);
    machine_.writeByte(kPageSegments[drawingPage_], at, value);
}

void EgaScreen::maskedTouch(std::int32_t offset, std::uint8_t bitMask) {
    setGraphicsRegister(kBitMaskIndex, bitMask);
    // With set/reset enabled for all planes the byte written is ignored.
    touchPageByte(offset, 0xFF);
}

void EgaScreen::copyRows(data::Bytes source, std::int32_t destination, int rows, int rowBytes) {
    // Word moves, as a string copy does them; rowBytes is even.
    const std::uint16_t segment = kPageSegments[drawingPage_];
    std::size_t from = 0;
    for (int row = 0; row < rows; ++row, destination += kRowBytes) {
        for (int i = 0; i < rowBytes; i += 2, from += 2) {
            const auto word = static_cast<std::uint16_t>(source[from] | source[from + 1] << 8);
            machine_.writeWord(segment, static_cast<std::uint16_t>(destination + i), word);
        }
    }
}

}  // namespace video
