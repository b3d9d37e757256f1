// The picture scaled into a host's own 32-bit image, nearest neighbour: output pixel
// (x, y) of the picture's rectangle r shows screen pixel ((x - r.x) * 320 / r.w,
// (y - r.y) * 200 / r.h). A part of the picture drawn alone is exactly what the whole
// picture holds there, so a changed part is all a new picture needs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hosts/core/PictureView.h"

namespace hosts {

class PictureScaler {
  public:
    // The colour of each picture value, in the output's own format.
    using Colours = std::array<std::uint32_t, 256>;

    // Draws the screen pixels of `box` into `out` (pitch in pixels), inside r, and
    // returns the output pixels drawn: those that show a pixel of the box.
    ViewRect draw(const machine::ScreenImage& picture, const Colours& colours, const ViewRect& r,
                  const PictureView::Box& box, std::uint32_t* out, int pitch);

  private:
    std::vector<int> columns_;  // the screen column of each output column drawn
};

}  // namespace hosts
