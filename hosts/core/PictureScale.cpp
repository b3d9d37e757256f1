#include "hosts/core/PictureScale.h"

#include <algorithm>
#include <cstring>

namespace hosts {

namespace {

// The first output pixel (from the rectangle's edge) that shows screen pixel `screen` or
// a later one: the first o with o * screenSize / size >= screen.
int firstShowing(int screen, int size, int screenSize) {
    return (screen * size + screenSize - 1) / screenSize;
}

}  // namespace

ViewRect PictureScaler::draw(const machine::ScreenImage& picture, const Colours& colours,
                             const ViewRect& r, const PictureView::Box& box, std::uint32_t* out,
                             int pitch) {
    if (r.w <= 0 || r.h <= 0 || box.empty() || box.y1 <= box.y0) return {};
    const int ox0 = firstShowing(box.x0, r.w, machine::kScreenWidth);
    const int ox1 = firstShowing(box.x1, r.w, machine::kScreenWidth);
    const int oy0 = firstShowing(box.y0, r.h, machine::kScreenHeight);
    const int oy1 = firstShowing(box.y1, r.h, machine::kScreenHeight);
    if (ox1 <= ox0 || oy1 <= oy0) return {};
    columns_.resize(static_cast<std::size_t>(ox1 - ox0));
    for (int x = ox0; x < ox1; ++x) {
        columns_[static_cast<std::size_t>(x - ox0)] = x * machine::kScreenWidth / r.w;
    }
    // A screen row is drawn once and copied to the output rows that repeat it.
    int lastRow = -1;
    const std::uint32_t* drawn = nullptr;
    const std::size_t width = static_cast<std::size_t>(ox1 - ox0);
    for (int y = oy0; y < oy1; ++y) {
        std::uint32_t* row = out + static_cast<std::ptrdiff_t>(r.y + y) * pitch + r.x + ox0;
        const int screenRow = y * machine::kScreenHeight / r.h;
        if (screenRow == lastRow) {
            std::memcpy(row, drawn, width * sizeof(std::uint32_t));
            continue;
        }
        const std::uint8_t* source =
            &picture[static_cast<std::size_t>(screenRow) * machine::kScreenWidth];
        for (std::size_t i = 0; i < width; ++i) row[i] = colours[source[columns_[i]]];
        lastRow = screenRow;
        drawn = row;
    }
    return ViewRect{r.x + ox0, r.y + oy0, ox1 - ox0, oy1 - oy0};
}

}  // namespace hosts
