// Display set-up and the flip: the row-address and transparency tables, and the copy of
// the back buffer to the screen at the start of a vertical retrace.
#include "video/cga/CgaScreen.h"

#include "machine/Pc.h"
#include "machine/Ports.h"

namespace video::cga {

namespace {

constexpr std::uint16_t kStatusPort = machine::ports::kInputStatus1;
constexpr std::uint8_t kStatusVerticalRetrace = 0x08;

}  // namespace

CgaScreen::CgaScreen(machine::Pc& machine, const data::CgaArt& art)
    : machine_(machine), art_(art) {}

void CgaScreen::initDisplay() {
    for (int k = 0; k < kBankRows; ++k) {
        const auto rowStart = static_cast<std::uint16_t>(k * kRowBytes);
        rowAddressTable_[2 * k] = rowStart;
        rowAddressTable_[2 * k + 1] = static_cast<std::uint16_t>(kOddBankOffset + rowStart);
    }
    // The back buffer is the drawing page for the whole run; there is nothing to select.
    for (int g = 0; g < 256; ++g) {
        std::uint8_t keep = 0;
        for (int shift = 0; shift < 8; shift += 2) {
            if (((g >> shift) & 3) == 0) keep = static_cast<std::uint8_t>(keep | 3 << shift);
        }
        transparencyTable_[g] = keep;
    }
}

void CgaScreen::flipPages() {
    // The polls leave interrupts enabled: the timer keeps running through the wait.
    const auto inRetrace = [this] {
        const std::uint8_t status = machine_.in(kStatusPort);
        return (status & kStatusVerticalRetrace) != 0;
    };
    while (inRetrace()) {
    }
    while (!inRetrace()) {
    }
    // Top of the screen down, alternating the banks, so the copy stays ahead of the beam.
    for (int k = 0; k < kBankRows; ++k) {
        for (const std::uint16_t bank : {std::uint16_t{0}, kOddBankOffset}) {
            const auto rowStart = static_cast<std::uint16_t>(bank + k * kRowBytes);
            for (int b = 0; b < kRowBytes; ++b) {
                const auto offset = static_cast<std::uint16_t>(rowStart + b);
                machine_.writeByte(kScreenSegment, offset, backBuffer_[offset]);
            }
        }
    }
}

const ScreenColours& CgaScreen::colours() const {
    static constexpr ScreenColours kColours{2, 0, 3};
    return kColours;
}

}  // namespace video::cga
