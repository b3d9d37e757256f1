// What the window and the page show of the display: where the picture goes in an output,
// which screen pixel a pointer is on, and which part of a new picture changed.
#include <gtest/gtest.h>

#include "hosts/core/PictureView.h"

namespace {

using hosts::fitPicture;
using hosts::PictureView;
using hosts::ScreenPoint;
using hosts::screenPointAt;
using hosts::ViewRect;
using hosts::ViewShape;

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

}  // namespace
