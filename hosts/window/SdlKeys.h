// The player's keys as the set-1 codes a PC keyboard sends.
#pragma once

#include <SDL.h>

#include <optional>

#include "machine/KeyboardController.h"

namespace hosts {

std::optional<machine::KeyCode> keyFromSdl(SDL_Scancode scancode);

}  // namespace hosts
