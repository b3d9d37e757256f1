// The window's icon: the menu entry's icon (data/tools/make_icon.py), made at build time.
#pragma once

namespace hosts {

struct WindowIconPixels {
    int size;                   // width and height
    const unsigned char* rgba;  // size * size pixels, 4 bytes each, top row first
};

WindowIconPixels windowIcon();

}  // namespace hosts
