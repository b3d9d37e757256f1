// A CGA screen on a test machine with art made up by the test, and a reading of the
// back buffer's pixels that does not go through the screen's own tables.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/CgaAdapter.h"
#include "tests/support/TestMachine.h"
#include "video/cga/CgaScreen.h"

namespace cgatest {

inline machine::MachineConfig cgaConfig() {
    machine::MachineConfig config = testsupport::TestMachine::defaultConfig();
    config.display = machine::DisplayKind::cga;
    return config;
}

// The interleaved layout: even rows from 0, odd rows from 0x2000, 80 bytes a row.
inline std::size_t byteOf(int x, int y) {
    return static_cast<std::size_t>((y % 2) * 0x2000 + (y / 2) * 80 + x / 4);
}
inline int fieldOf(std::uint8_t byte, int pixel) {
    return (byte >> (6 - 2 * pixel)) & 3;
}

template <typename Bytes>
int pixelOf(const Bytes& memory, int x, int y) {
    return fieldOf(memory[byteOf(x, y)], x % 4);
}

// Art the tests can predict: pictures and portraits of counted bytes, and a font whose
// only glyph (code 5) mixes opaque and transparent fields.
struct MadeUpArt {
    static constexpr std::uint8_t kGlyphCode = 5;

    MadeUpArt() : picture(16000), portraits(5 * 4800), font(2128) {
        for (std::size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<std::uint8_t>(i * 7 + 3);
        for (std::size_t i = 0; i < portraits.size(); ++i) {
            portraits[i] = static_cast<std::uint8_t>(i * 13 + i / 1600);
        }
        for (std::size_t i = 0; i < 92; ++i) {
            const std::size_t offset = 192 + 42 * i;
            font[2 * i] = static_cast<std::uint8_t>(offset & 0xFF);
            font[2 * i + 1] = static_cast<std::uint8_t>(offset >> 8);
        }
        static constexpr std::uint8_t kBytes[] = {0xC3, 0x30, 0x0C, 0xFF, 0x00, 0x41, 0x9C};
        for (std::size_t i = 0; i < 42; ++i) glyph[i] = kBytes[i % 7];
        std::copy(glyph.begin(), glyph.end(), font.begin() + 192 + 42 * kGlyphCode);
        art = data::CgaArt{picture, picture, picture, picture, portraits, font};
    }

    std::vector<std::uint8_t> picture, portraits, font;
    std::array<std::uint8_t, 42> glyph{};
    data::CgaArt art;
};

struct CgaFixture {
    CgaFixture() { screen.initDisplay(); }

    const video::cga::BackBuffer& buffer() const { return screen.backBuffer(); }
    const machine::CgaAdapter& adapter() {
        return *static_cast<const machine::CgaAdapter*>(test.display());
    }

    testsupport::TestMachine test{cgaConfig()};
    MadeUpArt madeUp;
    video::cga::CgaScreen screen{test.pc, madeUp.art};
};

}  // namespace cgatest
