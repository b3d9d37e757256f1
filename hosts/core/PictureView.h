// What a host shows of the display, whatever it draws with (a window, a page's canvas):
// the picture as it changes, the part that changed, where the picture goes in an output
// of a given size, and which screen pixel a pointer over that output is on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "machine/DisplayAdapter.h"

namespace hosts {

// A rectangle of output pixels.
struct ViewRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const ViewRect&) const = default;
};

// How the picture is fitted: at 4:3 (each of its pixels 1.2 times as high as wide, as on a
// PC's monitor) or with square pixels, and at any size or at whole multiples only.
struct ViewShape {
    bool squarePixels = false;
    bool integerScale = false;

    // The picture's height at its width of 320: 200 with square pixels, else 240 (4:3).
    int unitHeight() const {
        return squarePixels ? machine::kScreenHeight : machine::kScreenHeight4By3;
    }
};

// The largest picture of that shape that fits an output of width x height, centred.
ViewRect fitPicture(int width, int height, const ViewShape& shape);

// The mouse driver reports screen pixels: 0..319 and 0..199 over the picture, the
// nearest edge over the bars around it.
struct ScreenPoint {
    int x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};
ScreenPoint screenPointAt(const ViewRect& picture, int x, int y);

// The picture last seen at a vertical retrace, and what changed in it.
class PictureView {
  public:
    // The part of the picture that differs, [x0, x1) x [y0, y1); empty when x1 <= x0.
    struct Box {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0; }
    };

    // The changed pixels as a few boxes that hold them all: a selection frame that moves
    // changes its two outlines, a few hundred pixels, where the box around both holds
    // tens of thousands, each of which a host would scale and hand to the display again.
    // Rows' runs of changed pixels closer than kJoinGap pixels are one run; runs of the
    // same columns in rows one below the other are one box. A change of more shapes
    // than kMaxParts boxes is the one box around it all.
    static constexpr int kJoinGap = 8;
    static constexpr std::size_t kMaxParts = 16;
    struct Parts {
        std::array<Box, kMaxParts> boxes{};
        std::size_t count = 0;
        std::span<const Box> view() const { return {boxes.data(), count}; }
    };

    // Looks at the display at a vertical retrace: true when its picture differs from the
    // one seen before (or is the first). A picture left alone since the last look is not
    // scanned again (most retraces of a wait).
    bool retrace(const machine::DisplayAdapter& display);

    const machine::ScreenImage& picture() const { return shown_; }
    // The picture is the first one seen: there is nothing before it to change.
    bool first() const { return first_; }
    // What changed in the last new picture against the one before, as a few boxes (none
    // for the first).
    std::span<const Box> changedParts() const { return parts_.view(); }
    // Nothing but colour 0: a host need not show itself for it.
    bool black() const;
    // The display's picture version the picture was scanned at.
    std::uint64_t scannedVersion() const { return scannedVersion_; }

    static Box changedBox(const machine::ScreenImage& before, const machine::ScreenImage& after);
    static Parts changedParts(const machine::ScreenImage& before,
                              const machine::ScreenImage& after);

  private:
    machine::ScreenImage image_{};
    machine::ScreenImage shown_{};
    bool haveShown_ = false;
    bool first_ = false;
    Parts parts_;
    std::uint64_t scannedVersion_ = 0;
};

// The picture's pixels in `box` as 0xAARRGGBB (opaque), in a 320-wide buffer.
void pictureToArgb(const machine::ScreenImage& picture, std::span<const machine::Rgb> palette,
                   const PictureView::Box& box, std::uint32_t* pixels);

// The whole picture as bytes R, G, B, 255 a pixel (a page's canvas takes them so).
void pictureToRgba(const machine::ScreenImage& picture, std::span<const machine::Rgb> palette,
                   std::uint8_t* rgba);

}  // namespace hosts
