// What the window and the page show of the display: where the picture goes in an output,
// which screen pixel a pointer is on, and which part of a new picture changed.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hosts/core/PictureView.h"

namespace {

using Box = hosts::PictureView::Box;
using hosts::fitPicture;
using hosts::PictureView;
using hosts::ScreenPoint;
using hosts::screenPointAt;
using hosts::ViewRect;
using hosts::ViewShape;

// The largest rectangle of the shape that fits is centred, so each offset is half of what is left
// over. In 1920 x 1080 a 4:3 picture of the full height is 1440 wide, leaving (1920 - 1440) / 2 =
// 240 on each side. An output smaller than 320 x 240 with whole scales gives negative offsets,
// (200 - 320) / 2 = -60, so the picture overhangs evenly on both sides.
TEST(PictureView, FitsThePictureCentredInItsShape) {
    struct Case {
        int width, height;
        ViewShape shape;
        ViewRect expected;
    };
    const Case cases[] = {
        {960, 720, {}, {0, 0, 960, 720}},                           // 4:3 exactly
        {1920, 1080, {}, {240, 0, 1440, 1080}},                     // bars left and right
        {640, 1000, {}, {0, 260, 640, 480}},                        // bars above and below
        {640, 400, {.squarePixels = true}, {0, 0, 640, 400}},       // 16:10
        {1000, 700, {.integerScale = true}, {180, 110, 640, 480}},  // 2x, not 2.9x
        {200, 100, {.integerScale = true}, {-60, -70, 320, 240}},   // never below 1x
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitPicture(c.width, c.height, c.shape), c.expected)
            << c.width << " x " << c.height;
    }
}

// The offset into the picture is scaled down and rounded down: x 244 is 4 pixels in, 4 / 4.5 gives
// column 0, while 245 gives 5 / 4.5, column 1. Points outside are clamped on each axis by itself,
// so one on the left bar keeps its row, 540 / 5.4 = 100. A rectangle without size has to give a
// point too, with no scale to divide by.
TEST(PictureView, PointerFallsOnScreenPixelsOrTheNearestEdge) {
    const ViewRect picture{240, 0, 1440, 1080};  // 4.5 x 5.4 output pixels a screen pixel
    EXPECT_EQ(screenPointAt(picture, 240, 0), (ScreenPoint{0, 0}));
    EXPECT_EQ(screenPointAt(picture, 244, 5), (ScreenPoint{0, 0}));
    EXPECT_EQ(screenPointAt(picture, 245, 6), (ScreenPoint{1, 1}));
    EXPECT_EQ(screenPointAt(picture, 1679, 1079), (ScreenPoint{319, 199}));
    EXPECT_EQ(screenPointAt(picture, 0, 540), (ScreenPoint{0, 100}));        // the left bar
    EXPECT_EQ(screenPointAt(picture, 1900, 2000), (ScreenPoint{319, 199}));  // beyond
    EXPECT_EQ(screenPointAt(ViewRect{}, 10, 10), (ScreenPoint{0, 0}));       // no picture yet
}

// The far edges are exclusive, so a change in the last pixel gives the screen's full width and
// height. Each edge may come from a different pixel: left and top from the one at 7,5, right and
// bottom from the last one, while the one at 300,9 lies inside and moves none.
TEST(PictureView, ChangedBoxHoldsEveryChangedPixelAndNoMore) {
    machine::ScreenImage before{}, after{};
    EXPECT_TRUE(PictureView::changedBox(before, after).empty());
    after[5 * machine::kScreenWidth + 7] = 1;
    after[9 * machine::kScreenWidth + 300] = 2;
    after[machine::kScreenWidth * machine::kScreenHeight - 1] = 3;  // the last pixel
    const PictureView::Box box = PictureView::changedBox(before, after);
    EXPECT_EQ(box.x0, 7);
    EXPECT_EQ(box.y0, 5);
    EXPECT_EQ(box.x1, machine::kScreenWidth);
    EXPECT_EQ(box.y1, machine::kScreenHeight);
}

// Flipping is its own inverse: where two boxes overlap, the pixel is back at its old value and
// counts as unchanged.
void flip(machine::ScreenImage& image, const Box& box) {
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) image[static_cast<std::size_t>(y * 320 + x)] ^= 1;
    }
}

// A frame's outline, two pixels thick.
void outline(machine::ScreenImage& image, const Box& box, std::uint8_t colour) {
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            // The far edges are exclusive, so the last two columns are x1 - 2 and x1 - 1, and
            // likewise for the rows.
            const bool edge =
                y < box.y0 + 2 || y >= box.y1 - 2 || x < box.x0 + 2 || x >= box.x1 - 2;
            if (edge) image[static_cast<std::size_t>(y * 320 + x)] = colour;
        }
    }
}

// As text, a mismatch prints the boxes' coordinates, and the order of the boxes counts in the
// comparison as well.
std::string shown(std::span<const Box> boxes) {
    std::string text;
    for (const Box& b : boxes) {
        text += "{" + std::to_string(b.x0) + "," + std::to_string(b.y0) + "," +
                std::to_string(b.x1) + "," + std::to_string(b.y1) + "} ";
    }
    return text;
}

TEST(PictureView, ChangedPartsAreFewBoxesRoundTheChangedPixels) {
    struct Case {
        const char* what;
        std::vector<Box> flipped;
        std::vector<Box> expected;
    };
    // The gap is counted between exclusive and inclusive edges: runs 10 to 11 and 18 to 19 leave
    // columns 11 to 17 equal, seven of them, and starting the second at 19 makes it eight. Rows
    // join into one box only while their columns agree, so the wider bar from row 60 starts a box
    // of its own.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one pixel", {{7, 5, 8, 6}}, {{7, 5, 8, 6}}},
        {"seven equal pixels between: one run", {{10, 3, 11, 4}, {18, 3, 19, 4}}, {{10, 3, 19, 4}}},
        {"eight between: two", {{10, 3, 11, 4}, {19, 3, 20, 4}}, {{10, 3, 11, 4}, {19, 3, 20, 4}}},
        {"the same columns row under row: one box", {{40, 50, 60, 90}}, {{40, 50, 60, 90}}},
        {"the whole picture", {{0, 0, 320, 200}}, {{0, 0, 320, 200}}},
        {"the last pixel", {{319, 199, 320, 200}}, {{319, 199, 320, 200}}},
        {"a box and a bar below it, of other columns",
         {{40, 50, 60, 60}, {30, 60, 70, 62}},
         {{40, 50, 60, 60}, {30, 60, 70, 62}}},
    };
    for (const Case& c : cases) {
        machine::ScreenImage before{}, after{};
        for (const Box& box : c.flipped) flip(after, box);
        const PictureView::Parts parts = PictureView::changedParts(before, after);
        EXPECT_EQ(shown(parts.view()), shown(c.expected)) << c.what;
    }
}

TEST(PictureView, AMovedFrameIsItsOutlinesNotTheBoxAroundBoth) {
    machine::ScreenImage before{}, after{};
    outline(before, {16, 36, 108, 116}, 3);
    // The old right side (columns 106 and 107) touches the new left side (108 and 109), which
    // makes one column of four. The bars hold 2 x 184 x 2 = 736 pixels and the sides 76 x (2 + 4 +
    // 2) = 608.
    outline(after, {108, 36, 200, 116}, 3);
    // The two tops and bottoms as one bar each, the three columns of sides between:
    // 1344 pixels, where the box round both frames holds 184 x 80.
    const std::vector<Box> expected = {{16, 36, 200, 38},
                                       {16, 38, 18, 114},
                                       {106, 38, 110, 114},
                                       {198, 38, 200, 114},
                                       {16, 114, 200, 116}};
    EXPECT_EQ(shown(PictureView::changedParts(before, after).view()), shown(expected));
}

TEST(PictureView, ChangedPartsHoldEveryChangedPixelAndStayFew) {
    // A fixed seed gives the same pictures on every run, so a failing round can be repeated.
    std::mt19937 random(23);
    for (int round = 0; round < 200; ++round) {
        machine::ScreenImage before{}, after{};
        // From a few scattered pixels to many: the many fall back to one box round all.
        const int changes = 1 + round % 40;
        for (int i = 0; i < changes; ++i) {
            const int x = static_cast<int>(random() % 320), y = static_cast<int>(random() % 200);
            const int w = 1 + static_cast<int>(random() % 12),
                      h = 1 + static_cast<int>(random() % 6);
            // Clipped at the right and bottom edges, as a box starting at column 319 could
            // otherwise run on into the next row or past the image.
            flip(after, {x, y, std::min(320, x + w), std::min(200, y + h)});
        }
        const PictureView::Parts parts = PictureView::changedParts(before, after);
        ASSERT_LE(parts.count, PictureView::kMaxParts);
        for (std::size_t i = 0; i < after.size(); ++i) {
            const int x = static_cast<int>(i % 320), y = static_cast<int>(i / 320);
            bool inside = false;
            for (const Box& b : parts.view()) {
                inside = inside || (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1);
            }
            // This goes one way only: a changed pixel must lie in a box, but a box may hold
            // unchanged ones, since short equal gaps are bridged.
            ASSERT_TRUE(inside || before[i] == after[i])
                << "round " << round << " at " << x << "," << y << ": " << shown(parts.view());
        }
        if (parts.count == 1) continue;
        // A box of more than one holds changed pixels in its first and last row.
        for (const Box& b : parts.view()) {
            // The last row is y1 - 1 as y1 is exclusive, and for a box one row high both are the
            // same row. Only the box's own columns are searched, because a change elsewhere in
            // that row belongs to another box.
            for (const int y : {b.y0, b.y1 - 1}) {
                bool changed = false;
                for (int x = b.x0; x < b.x1; ++x)
                    changed = changed || before[y * 320 + x] != after[y * 320 + x];
                ASSERT_TRUE(changed) << shown(parts.view());
            }
        }
    }
}

}  // namespace
