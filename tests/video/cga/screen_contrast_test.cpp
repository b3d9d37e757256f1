// How the two screens drawn over pictures read, in both builds' art: the selection's
// white highlight box against dark on both sides, and the score table over a dark part
// of the galaxy. (In the CGA test program because it links both builds' data.)
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

#include "data/Assets.h"
#include "machine/CgaAdapter.h"
#include "machine/EgaAdapter.h"
#include "tests/video/cga/CgaFixture.h"

namespace {

// A colour index at a pixel of a picture, or of slot k (1..3) of bank b (1..5).
using PicturePixel = std::function<int(int x, int y)>;
using PortraitPixel = std::function<int(int bank, int k, int x, int y)>;

struct BuildArt {
    std::string name;
    PicturePixel frames, galaxy;
    PortraitPixel portrait;
    std::span<const machine::Rgb> palette;
    int highlight;  // the highlight box's colour
};

int planarPixel(data::Bytes image, int rowBytes, int height, int x, int y) {
    const std::size_t plane = static_cast<std::size_t>(rowBytes) * height;
    int c = 0;
    for (std::size_t p = 0; p < 4; ++p) {
        const std::uint8_t bits = image[p * plane + static_cast<std::size_t>(y * rowBytes + x / 8)];
        if (bits & (0x80 >> (x % 8))) c |= 1 << p;
    }
    return c;
}

// Rows 0, 2, ... then rows 1, 3, ...: `half` bytes into the image.
int interleavedPixel(data::Bytes image, int rowBytes, int half, int x, int y) {
    const auto at = static_cast<std::size_t>((y % 2) * half + (y / 2) * rowBytes + x / 4);
    return cgatest::fieldOf(image[at], x % 4);
}

BuildArt egaBuild() {
    static const machine::EgaAdapter adapter;
    const data::EgaArt& art = data::egaArt();
    const auto picture = [](data::Bytes image) {
        return [image](int x, int y) { return planarPixel(image, 40, 200, x, y); };
    };
    const data::Bytes portraits = art.portraits;
    return {"EGA",
            picture(art.frames),
            picture(art.galaxy),
            [portraits](int bank, int k, int x, int y) {
                const auto slot = static_cast<std::size_t>((bank - 1) * 12000 + (k - 1) * 4000);
                return planarPixel(portraits.subspan(slot, 4000), 10, 80, x, y);
            },
            adapter.palette(),
            15};
}

BuildArt cgaBuild() {
    static const machine::CgaAdapter adapter;
    const data::CgaArt& art = data::cgaArt();
    const auto picture = [](data::Bytes image) {
        return [image](int x, int y) { return interleavedPixel(image, 80, 8000, x, y); };
    };
    const data::Bytes portraits = art.portraits;
    return {"CGA",
            picture(art.frames),
            picture(art.galaxy),
            [portraits](int bank, int k, int x, int y) {
                const auto slot = static_cast<std::size_t>((bank - 1) * 4800 + (k - 1) * 1600);
                return interleavedPixel(portraits.subspan(slot, 1600), 20, 800, x, y);
            },
            adapter.palette(),
            3};
}

// Luma (ITU-R BT.601) of a colour, 0..1.
double luminance(machine::Rgb c) {
    return (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) / 255.0;
}

// The share of the pixels on the outline of the box (x0, y0)-(x1, y1) that `bright` picks.
double shareOnOutline(int x0, int y0, int x1, int y1, const PicturePixel& pixel,
                      const std::function<bool(int)>& bright) {
    int count = 0, hits = 0;
    const auto look = [&](int x, int y) {
        ++count;
        hits += bright(pixel(x, y)) ? 1 : 0;
    };
    for (int x = x0; x <= x1; ++x) {
        look(x, y0);
        look(x, y1);
    }
    for (int y = y0 + 1; y < y1; ++y) {
        look(x0, y);
        look(x1, y);
    }
    return static_cast<double>(hits) / count;
}

TEST(ScreenContrast, HighlightBoxHasDarkOnBothSidesInEveryColumn) {
    for (const BuildArt& build : {egaBuild(), cgaBuild()}) {
        const double box = luminance(build.palette[static_cast<std::size_t>(build.highlight)]);
        // Within 40 % of the box's brightness.
        const auto nearBox = [&](int colour) {
            const double l = luminance(build.palette[static_cast<std::size_t>(colour)]);
            return l >= 0.6 * box && l <= 1.4 * box;
        };
        for (int k = 1; k <= 3; ++k) {
            const int left = k == 1 ? 16 : k == 2 ? 120 : 224;
            // The box is on the window's outermost pixels, x left..left+79, y 36..115.
            EXPECT_LE(shareOnOutline(left - 1, 35, left + 80, 116, build.frames, nearBox), 0.10)
                << build.name << " frames around window " << k;
            for (int bank = 1; bank <= 5; ++bank) {
                const PicturePixel slot = [&](int x, int y) {
                    return build.portrait(bank, k, x, y);
                };
                EXPECT_LE(shareOnOutline(1, 1, 78, 78, slot, nearBox), 0.10)
                    << build.name << " portrait " << k << " of character " << bank;
            }
        }
    }
}

TEST(ScreenContrast, ScoreTableStandsOnDarkCalmGalaxy) {
    // Where the names, the digits and the player's score stand.
    constexpr int kLeft = 56, kRight = 244, kTop = 66, kBottom = 186;
    for (const BuildArt& build : {egaBuild(), cgaBuild()}) {
        const double darkGrey = luminance({0x55, 0x55, 0x55});
        int bright = 0, inside = 0;
        int brightOutside = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const int colour = build.galaxy(x, y);
                const bool isBright =
                    luminance(build.palette[static_cast<std::size_t>(colour)]) > darkGrey;
                if (x >= kLeft && x <= kRight && y >= kTop && y <= kBottom) {
                    ++inside;
                    bright += isBright ? 1 : 0;
                } else if (y >= kTop) {
                    brightOutside += isBright ? 1 : 0;
                }
            }
        }
        EXPECT_LE(static_cast<double>(bright) / inside, 0.05) << build.name;
        // The galaxy's light went beside the table, not away: below the lettering there
        // is far more of it outside the table's area than in it.
        EXPECT_GT(brightOutside, 10 * bright) << build.name;
    }
}

}  // namespace
