// A machine with an EGA screen over small made-up art, and the means to read a page
// back as colour indices and compare it with what the test expects.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/EgaAdapter.h"
#include "tests/support/TestMachine.h"
#include "video/EgaScreen.h"

namespace egatest {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
using Image = std::vector<std::uint8_t>;  // 320 x 200 colour indices

// A planar picture (40000 bytes, mask plane last) of colour(x, y).
inline std::vector<std::uint8_t> planarPicture(const std::function<int(int, int)>& colour,
                                               bool withMask = true) {
    std::vector<std::uint8_t> bytes(40000, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int c = colour(x, y) & 15;
            const std::size_t at = static_cast<std::size_t>(y * 40 + x / 8);
            const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
            for (int p = 0; p < 4; ++p) {
                if ((c >> p) & 1) bytes[static_cast<std::size_t>(p) * 8000 + at] |= bit;
            }
            if (withMask && c != 0) bytes[32000 + at] |= bit;
        }
    }
    return bytes;
}

// Five PortraitBanks; portrait (bank, k) has colour(bank, k, x, y) at its pixel (x, y).
inline std::vector<std::uint8_t> portraitBanks(
    const std::function<int(int, int, int, int)>& colour) {
    std::vector<std::uint8_t> bytes(5 * 12000, 0);
    for (int bank = 1; bank <= 5; ++bank) {
        for (int k = 1; k <= 3; ++k) {
            const std::size_t slot = static_cast<std::size_t>((bank - 1) * 12000 + (k - 1) * 4000);
            for (int y = 0; y < 80; ++y) {
                for (int x = 0; x < 80; ++x) {
                    const int c = colour(bank, k, x, y) & 15;
                    const std::size_t at = slot + static_cast<std::size_t>(y * 10 + x / 8);
                    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
                    for (int p = 0; p < 4; ++p) {
                        if ((c >> p) & 1) bytes[at + static_cast<std::size_t>(p) * 800] |= bit;
                    }
                    if (c != 0) bytes[at + 3200] |= bit;
                }
            }
        }
    }
    return bytes;
}

// A FontBlock of 92 images; image i has colour(i, x, y) at cell pixel (x, y) of its
// 16 x 14 cell, -1 for a transparent pixel.
inline std::vector<std::uint8_t> fontBlock(const std::function<int(int, int, int)>& colour) {
    std::vector<std::uint8_t> bytes(13072, 0);
    for (int i = 0; i < 92; ++i) {
        const int imageAt = 192 + 140 * i;
        bytes[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(imageAt & 0xFF);
        bytes[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(imageAt >> 8);
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int c = colour(i, x, y);
                if (c < 0) continue;
                const std::size_t at = static_cast<std::size_t>(imageAt + y * 2 + x / 8);
                const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
                for (int p = 0; p < 4; ++p) {
                    if ((c >> p) & 1) bytes[at + static_cast<std::size_t>(p) * 28] |= bit;
                }
                bytes[at + 112] |= bit;
            }
        }
    }
    return bytes;
}

// The background most tests draw over: every colour, changing from pixel to pixel.
inline int backgroundColour(int x, int y) {
    return (x * 7 + y * 3) % 16;
}

struct Art {
    std::vector<std::uint8_t> logo, title, galaxy, frames, portraits, font;
    data::EgaArt spans() const { return {logo, title, galaxy, frames, portraits, font}; }
};

struct EgaFixture {
    explicit EgaFixture(const data::EgaArt& art)
        : art(art),
          screen(tm.pc, this->art),
          adapter(*static_cast<machine::EgaAdapter*>(tm.display())) {}

    // The page's pixels, as the adapter's planes hold them.
    Image page(int number) const {
        Image image(kWidth * kHeight);
        const std::uint32_t base = number == 0 ? 0x0000 : 0x2000;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t at = base + static_cast<std::uint32_t>(y * 40 + x / 8);
                const int shift = 7 - x % 8;
                int c = 0;
                for (int p = 0; p < 4; ++p) c |= ((adapter.plane(p, at) >> shift) & 1) << p;
                image[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(c);
            }
        }
        return image;
    }
    Image drawingPage() const { return page(screen.drawingPage()); }

    bool plainWriteState() const {
        return adapter.graphicsRegister(0) == 0 && adapter.graphicsRegister(1) == 0 &&
               adapter.graphicsRegister(8) == 0xFF && adapter.mapMask() == 0x0F;
    }

    data::EgaArt art;
    testsupport::TestMachine tm;
    video::EgaScreen screen;
    machine::EgaAdapter& adapter;
};

inline Image imageOf(const std::function<int(int, int)>& colour) {
    Image image(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            image[static_cast<std::size_t>(y * kWidth + x)] =
                static_cast<std::uint8_t>(colour(x, y));
        }
    }
    return image;
}

inline void setPixel(Image& image, int x, int y, int colour) {
    image[static_cast<std::size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(colour);
}

// Fails with the first few differing pixels, so that a fault shows where it is.
inline ::testing::AssertionResult sameImage(const Image& expected, const Image& actual) {
    int shown = 0, differing = 0;
    std::string where;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * kWidth + x);
            if (expected[i] == actual[i]) continue;
            ++differing;
            if (shown++ < 8) {
                where += " (" + std::to_string(x) + "," + std::to_string(y) + "): expected " +
                         std::to_string(expected[i]) + " got " + std::to_string(actual[i]) + ";";
            }
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ:" << where;
}

}  // namespace egatest
