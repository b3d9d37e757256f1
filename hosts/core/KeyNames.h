// Key names of the host scripts, as set-1 make codes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "machine/KeyboardController.h"

namespace hosts {

// esc, enter, a, kp7, up, f1, ... or a make code written 0xNN.
std::optional<machine::KeyCode> keyByName(std::string_view name);

// The name a script writes for a key: its name for the keys behind an 0xE0 prefix,
// 0xNN for the others.
std::string nameForKey(machine::KeyCode key);

// The key that types a character on a US keyboard, and whether Shift is held for it.
struct CharacterKey {
    machine::KeyCode key;
    bool shift = false;
};
std::optional<CharacterKey> keyForCharacter(char c);

}  // namespace hosts
