// The player's keys as the set-1 codes a PC keyboard sends.
#pragma once

#include <SDL.h>

#include <optional>

#include "machine/KeyboardController.h"

namespace hosts {

// The key of the main block that types `sym` on the PC's US keyboard, and else the key at
// the position of `scancode`. A letter, digit or unshifted sign thus types what it shows
// on the player's layout (the machine's BIOS translates make codes as a US keyboard's);
// the key pad, cursor, function and control keys, characters a US keyboard types only
// with Shift and characters it has not (an umlaut, a Cyrillic letter) stay by position.
std::optional<machine::KeyCode> keyFromSdl(SDL_Scancode scancode, SDL_Keycode sym);

}  // namespace hosts
