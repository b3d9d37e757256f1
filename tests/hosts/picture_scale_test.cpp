// The picture scaled into a host's image: every output pixel shows the screen pixel under
// it, and a changed part drawn alone leaves the image as a whole redraw would.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "hosts/core/PictureScale.h"

namespace {

using hosts::PictureScaler;
using hosts::ViewRect;

machine::ScreenImage pattern(int seed) {
    machine::ScreenImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>((i * 7 + i / 320 * 3 + seed) % 16);
    }
    return image;
}

PictureScaler::Colours colours() {
    PictureScaler::Colours c{};
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = 0xFF000000u | static_cast<std::uint32_t>(i);
    return c;
}

TEST(PictureScale, EveryOutputPixelShowsTheScreenPixelUnderIt) {
    const machine::ScreenImage picture = pattern(0);
    for (const ViewRect r : {ViewRect{0, 0, 320, 200}, ViewRect{0, 0, 1280, 960},
                             ViewRect{13, 7, 999, 601}, ViewRect{5, 0, 310, 190}}) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
        const int width = r.x + r.w + 3, height = r.y + r.h + 2;
        std::vector<std::uint32_t> out(static_cast<std::size_t>(width * height), 0xDEAD);
        PictureScaler scaler;
        const ViewRect drawn =
            scaler.draw(picture, colours(), r, {0, 0, 320, 200}, out.data(), width);
        EXPECT_EQ(drawn, r);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t got = out[static_cast<std::size_t>(y * width + x)];
                if (x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) {
                    ASSERT_EQ(got, 0xDEADu) << x << "," << y;  // the bars are left alone
                    continue;
                }
                const int sx = (x - r.x) * 320 / r.w, sy = (y - r.y) * 200 / r.h;
                ASSERT_EQ(got, 0xFF000000u | picture[static_cast<std::size_t>(sy * 320 + sx)])
                    << x << "," << y;
            }
        }
    }
}

// `before` drawn whole into an image of r, then only `boxes` of `after` over it (`part`,
// with the rectangles each box went out as), beside `after` drawn whole (`whole`).
struct Redraw {
    std::vector<std::uint32_t> part, whole;
    std::vector<ViewRect> drawn;
};

Redraw redrawParts(const machine::ScreenImage& before, const machine::ScreenImage& after,
                   const ViewRect& r, std::span<const hosts::PictureView::Box> boxes) {
    const int width = r.x + r.w, height = r.y + r.h;
    Redraw out;
    out.part.resize(static_cast<std::size_t>(width * height));
    out.whole = out.part;
    PictureScaler scaler;
    scaler.draw(before, colours(), r, {0, 0, 320, 200}, out.part.data(), width);
    for (const hosts::PictureView::Box& box : boxes) {
        out.drawn.push_back(scaler.draw(after, colours(), r, box, out.part.data(), width));
    }
    scaler.draw(after, colours(), r, {0, 0, 320, 200}, out.whole.data(), width);
    return out;
}

TEST(PictureScale, AChangedPartDrawnAloneMatchesAWholeRedraw) {
    const machine::ScreenImage before = pattern(0);
    machine::ScreenImage after = before;
    const hosts::PictureView::Box box{101, 37, 173, 90};
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) after[static_cast<std::size_t>(y * 320 + x)] ^= 5;
    }
    for (const ViewRect r : {ViewRect{0, 32, 1280, 960}, ViewRect{7, 0, 1013, 759}}) {
        const Redraw redrawn = redrawParts(before, after, r, {&box, 1});
        EXPECT_EQ(redrawn.part, redrawn.whole) << r.w;
        const ViewRect& drawn = redrawn.drawn[0];
        // Only the part went out: no more than the box's scaled size and a pixel more.
        EXPECT_LE(drawn.w, (box.x1 - box.x0) * r.w / 320 + 2);
        EXPECT_LE(drawn.h, (box.y1 - box.y0) * r.h / 200 + 2);
    }
}

TEST(PictureScale, TheChangedPartsDrawnAloneMatchAWholeRedraw) {
    machine::ScreenImage before = pattern(0);
    machine::ScreenImage after = before;
    // A frame's outline moves, a word changes below it.
    for (int y = 36; y < 116; ++y) {
        for (const int x : {16, 17, 106, 107, 108, 109, 198, 199}) {
            after[static_cast<std::size_t>(y * 320 + x)] ^= 9;
        }
    }
    for (int x = 16; x < 200; ++x) after[static_cast<std::size_t>(36 * 320 + x)] ^= 9;
    for (int x = 140; x < 181; ++x) after[static_cast<std::size_t>(150 * 320 + x)] ^= 3;
    const hosts::PictureView::Parts parts = hosts::PictureView::changedParts(before, after);
    ASSERT_GT(parts.count, 1u);
    for (const ViewRect r : {ViewRect{0, 0, 1280, 960}, ViewRect{7, 3, 1013, 759}}) {
        const Redraw redrawn = redrawParts(before, after, r, parts.view());
        EXPECT_EQ(redrawn.part, redrawn.whole) << r.w;
        long drawnPixels = 0;
        for (const ViewRect& drawn : redrawn.drawn) {
            drawnPixels += static_cast<long>(drawn.w) * drawn.h;
        }
        // Far less than the box round all of it (184 x 115 screen pixels, scaled).
        EXPECT_LT(drawnPixels, 184L * 115 * r.w / 320 * r.h / 200 / 4) << r.w;
    }
}

}  // namespace
