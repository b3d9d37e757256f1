/*
 * Compares each scanned picture with the last one kept and reduces the difference to a few boxes,
 * which a host can convert and draw alone. The rest is stateless: placing the picture in an
 * output, mapping a pointer back to a screen pixel, and turning colour indices into 32-bit pixels
 * or bytes.
 */
#include "hosts/core/PictureView.h"

#include <algorithm>

#include "machine/DisplayAdapter.h"

namespace hosts {

// Fits by width first and by height if that is too tall: 1920x1080 at 4:3 would need 1440 rows, so
// it becomes 1440x1080 at x 240. With whole multiples the scale is 4, giving 1280x960 at (320,
// 60).
ViewRect fitPicture(int width, int height, const ViewShape& shape) {
    const double aspect = static_cast<double>(machine::kScreenWidth) / shape.unitHeight();
    int pw = width, ph = static_cast<int>(width / aspect);
    if (ph > height) {
        ph = height;
        pw = static_cast<int>(height * aspect);
    }
    if (shape.integerScale) {
        // At least 1, so an output smaller than the picture gets a negative offset and shows its
        // middle.
        const int scale =
            std::max(1, std::min(pw / machine::kScreenWidth, ph / shape.unitHeight()));
        pw = machine::kScreenWidth * scale;
        ph = shape.unitHeight() * scale;
    }
    return ViewRect{(width - pw) / 2, (height - ph) / 2, pw, ph};
}

ScreenPoint screenPointAt(const ViewRect& r, int x, int y) {
    if (r.w <= 0 || r.h <= 0) return {};
    return ScreenPoint{
        std::clamp((x - r.x) * machine::kScreenWidth / r.w, 0, machine::kScreenWidth - 1),
        std::clamp((y - r.y) * machine::kScreenHeight / r.h, 0, machine::kScreenHeight - 1)};
}

// When this returns false, the parts and the first flag still describe the last new picture.
bool PictureView::retrace(const machine::DisplayAdapter& display) {
    const std::uint64_t version = display.pictureVersion();
    // The version alone cannot tell that nothing was scanned yet, hence haveShown_.
    if (haveShown_ && version == scannedVersion_) return false;
    scannedVersion_ = version;
    display.scanOut(image_);
    if (haveShown_ && image_ == shown_) return false;
    first_ = !haveShown_;
    // Compared before shown_ is overwritten below.
    parts_ = first_ ? Parts{} : changedParts(shown_, image_);
    shown_ = image_;
    haveShown_ = true;
    return true;
}

bool PictureView::black() const {
    return std::all_of(shown_.begin(), shown_.end(), [](std::uint8_t c) { return c == 0; });
}

PictureView::Box PictureView::changedBox(const machine::ScreenImage& before,
                                         const machine::ScreenImage& after) {
    // Starts inside out, so the first differing row sets every edge, and equal pictures leave a
    // box that counts as empty.
    Box box{machine::kScreenWidth, machine::kScreenHeight, 0, 0};
    for (int y = 0; y < machine::kScreenHeight; ++y) {
        const std::uint8_t* a = &before[static_cast<std::size_t>(y) * machine::kScreenWidth];
        const std::uint8_t* b = &after[static_cast<std::size_t>(y) * machine::kScreenWidth];
        if (std::equal(a, a + machine::kScreenWidth, b)) continue;
        // The row is known to differ, which is what stops both scans inside it.
        int x0 = 0, x1 = machine::kScreenWidth;
        while (a[x0] == b[x0]) ++x0;
        while (a[x1 - 1] == b[x1 - 1]) --x1;
        box = Box{std::min(box.x0, x0), std::min(box.y0, y), std::max(box.x1, x1), y + 1};
    }
    return box;
}

// Cuts each row into runs and extends a box from the row above where the columns match exactly;
// otherwise a run opens a new box.
PictureView::Parts PictureView::changedParts(const machine::ScreenImage& before,
                                             const machine::ScreenImage& after) {
    Parts parts;
    bool tooMany = false;
    for (int y = 0; y < machine::kScreenHeight && !tooMany; ++y) {
        const std::uint8_t* a = &before[static_cast<std::size_t>(y) * machine::kScreenWidth];
        const std::uint8_t* b = &after[static_cast<std::size_t>(y) * machine::kScreenWidth];
        if (std::equal(a, a + machine::kScreenWidth, b)) continue;
        int x = 0;
        while (x < machine::kScreenWidth && !tooMany) {
            while (x < machine::kScreenWidth && a[x] == b[x]) ++x;
            if (x == machine::kScreenWidth) break;
            // A run ends at kJoinGap equal pixels in a row, or at the row's end.
            const int x0 = x;
            // x1 stays just past the last changed pixel, so the equal pixels that end a run are
            // left out. Changes at 10 and 18 have seven equal pixels between them and give one
            // run, 10 to 19; changes at 10 and 19 give two.
            int x1 = x + 1, same = 0;
            for (++x; x < machine::kScreenWidth && same < kJoinGap; ++x) {
                if (a[x] == b[x]) {
                    ++same;
                } else {
                    same = 0;
                    x1 = x + 1;
                }
            }
            // The same columns as a box that reaches down to this row: it grows by it.
            Box* grown = nullptr;
            for (std::size_t i = 0; i < parts.count && grown == nullptr; ++i) {
                Box& box = parts.boxes[i];
                if (box.y1 == y && box.x0 == x0 && box.x1 == x1) grown = &box;
            }
            if (grown != nullptr) {
                grown->y1 = y + 1;
            } else if (parts.count < kMaxParts) {
                parts.boxes[parts.count++] = Box{x0, y, x1, y + 1};
            } else {
                tooMany = true;
            }
        }
    }
    if (tooMany) {
        // The boxes so far miss the rows not yet looked at, so they are dropped for one box over
        // the whole change.
        parts = Parts{};
        parts.boxes[0] = changedBox(before, after);
        parts.count = 1;
    }
    return parts;
}

// Pixels outside the box keep what the buffer held. Indices past the palette's end wrap round, so
// the palette must not be empty.
void pictureToArgb(const machine::ScreenImage& picture, std::span<const machine::Rgb> palette,
                   const PictureView::Box& box, std::uint32_t* pixels) {
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * machine::kScreenWidth + x;
            const machine::Rgb c = palette[picture[i] % palette.size()];
            pixels[i] = 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
        }
    }
}

void pictureToRgba(const machine::ScreenImage& picture, std::span<const machine::Rgb> palette,
                   std::uint8_t* rgba) {
    for (const std::uint8_t index : picture) {
        const machine::Rgb c = palette[index % palette.size()];
        *rgba++ = c.r;
        *rgba++ = c.g;
        *rgba++ = c.b;
        *rgba++ = 255;
    }
}

}  // namespace hosts
