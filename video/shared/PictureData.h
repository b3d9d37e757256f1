// Which bytes of a build's art hold a picture; both builds' art records name them alike.
#pragma once

#include "data/Assets.h"
#include "video/Screen.h"

namespace video {

template <typename Art>
data::Bytes pictureBytes(const Art& art, Picture picture) {
    switch (picture) {
        case Picture::logo:
            return art.logo;
        case Picture::title:
            return art.title;
        case Picture::galaxy:
            return art.galaxy;
        case Picture::frames:
            return art.frames;
    }
    return {};
}

}  // namespace video
