/*
 * Turns an SDL key press into the make code and prefix flag that a PC keyboard would send. Keys
 * whose character depends on the player's layout are looked up by that character first; the
 * others, and characters the lookup does not know, are matched by position. Nothing is remembered
 * between calls, so a release looked up after a layout change could name another key; the window
 * host therefore asks on the press only and keeps the answer for the release.
 */
#include "hosts/window/SdlKeys.h"

namespace hosts {

namespace {

// The keys of the main block whose place a layout may give another character.
bool mainBlock(SDL_Scancode s) {
    // Relies on the order of SDL's scancodes: letters, then 1 to 9, then 0. Return, Escape,
    // Backspace, Tab and Space lie between 0 and minus, so two ranges are needed to leave them
    // out.
    return (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_0) ||
           (s >= SDL_SCANCODE_MINUS && s <= SDL_SCANCODE_SLASH) || s == SDL_SCANCODE_NONUSBACKSLASH;
}

// The make code of the US keyboard's key that types `c` without Shift, or 0.
std::uint8_t usKeyTyping(SDL_Keycode c) {
    if (c >= 'a' && c <= 'z') {
        // Indexed by the alphabet, while the codes follow the rows of the keyboard: q, w and e are
        // 0x10, 0x11 and 0x12.
        static constexpr std::uint8_t kLetters[26] = {
            0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
            0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        return kLetters[c - 'a'];
    }
    // The digit row counts up from 0x02, so '5' gives 0x06. '0' comes before '1' as a character
    // but after 9 on the keyboard, hence its own case below.
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x02 + (c - '1'));
    switch (c) {
        case '0':
            return 0x0B;
        case '-':
            return 0x0C;
        case '=':
            return 0x0D;
        case '[':
            return 0x1A;
        case ']':
            return 0x1B;
        case ';':
            return 0x27;
        case '\'':
            return 0x28;
        case '`':
            return 0x29;
        case '\\':
            return 0x2B;
        case ',':
            return 0x33;
        case '.':
            return 0x34;
        case '/':
            return 0x35;
        default:
            // No key has make code 0, so it can stand for "not typed without Shift" and sends the
            // caller on to the position.
            return 0;
    }
}

// The key at the same place on the PC's keyboard.
std::optional<machine::KeyCode> keyAt(SDL_Scancode s) {
    using machine::KeyCode;
    // SDL numbers these positions by their US letters, so the letter table serves here too: the
    // position of Q becomes 'q' and gives 0x10.
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
        return KeyCode{usKeyTyping('a' + (s - SDL_SCANCODE_A)), false};
    }
    // Here 0 follows 9, unlike in the character codes, so one range covers the row: 0 gives 0x02 +
    // 9 = 0x0B.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0) {
        return KeyCode{static_cast<std::uint8_t>(0x02 + (s - SDL_SCANCODE_1)), false};
    }
    // F10 ends the run at 0x44. F11 and F12 get no code here; the window host keeps both for
    // itself.
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) {
        return KeyCode{static_cast<std::uint8_t>(0x3B + (s - SDL_SCANCODE_F1)), false};
    }
    switch (s) {
        case SDL_SCANCODE_ESCAPE:
            return KeyCode{0x01, false};
        case SDL_SCANCODE_MINUS:
            return KeyCode{0x0C, false};
        case SDL_SCANCODE_EQUALS:
            return KeyCode{0x0D, false};
        case SDL_SCANCODE_BACKSPACE:
            return KeyCode{0x0E, false};
        case SDL_SCANCODE_TAB:
            return KeyCode{0x0F, false};
        case SDL_SCANCODE_LEFTBRACKET:
            return KeyCode{0x1A, false};
        case SDL_SCANCODE_RIGHTBRACKET:
            return KeyCode{0x1B, false};
        case SDL_SCANCODE_RETURN:
            return KeyCode{0x1C, false};
        case SDL_SCANCODE_LCTRL:
            return KeyCode{0x1D, false};
        case SDL_SCANCODE_SEMICOLON:
            return KeyCode{0x27, false};
        case SDL_SCANCODE_APOSTROPHE:
            return KeyCode{0x28, false};
        case SDL_SCANCODE_GRAVE:
            return KeyCode{0x29, false};
        case SDL_SCANCODE_LSHIFT:
            return KeyCode{0x2A, false};
        case SDL_SCANCODE_BACKSLASH:
            return KeyCode{0x2B, false};
        case SDL_SCANCODE_COMMA:
            return KeyCode{0x33, false};
        case SDL_SCANCODE_PERIOD:
            return KeyCode{0x34, false};
        case SDL_SCANCODE_SLASH:
            return KeyCode{0x35, false};
        case SDL_SCANCODE_RSHIFT:
            return KeyCode{0x36, false};
        case SDL_SCANCODE_KP_MULTIPLY:
            return KeyCode{0x37, false};
        case SDL_SCANCODE_LALT:
            return KeyCode{0x38, false};
        case SDL_SCANCODE_SPACE:
            return KeyCode{0x39, false};
        case SDL_SCANCODE_CAPSLOCK:
            return KeyCode{0x3A, false};
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return KeyCode{0x45, false};
        case SDL_SCANCODE_SCROLLLOCK:
            return KeyCode{0x46, false};
        // The pad's codes run row by row from 0x47 to 0x53, with minus and plus in between. They
        // are the same whether Num Lock is on or off.
        case SDL_SCANCODE_KP_7:
            return KeyCode{0x47, false};
        case SDL_SCANCODE_KP_8:
            return KeyCode{0x48, false};
        case SDL_SCANCODE_KP_9:
            return KeyCode{0x49, false};
        case SDL_SCANCODE_KP_MINUS:
            return KeyCode{0x4A, false};
        case SDL_SCANCODE_KP_4:
            return KeyCode{0x4B, false};
        case SDL_SCANCODE_KP_5:
            return KeyCode{0x4C, false};
        case SDL_SCANCODE_KP_6:
            return KeyCode{0x4D, false};
        case SDL_SCANCODE_KP_PLUS:
            return KeyCode{0x4E, false};
        case SDL_SCANCODE_KP_1:
            return KeyCode{0x4F, false};
        case SDL_SCANCODE_KP_2:
            return KeyCode{0x50, false};
        case SDL_SCANCODE_KP_3:
            return KeyCode{0x51, false};
        case SDL_SCANCODE_KP_0:
            return KeyCode{0x52, false};
        case SDL_SCANCODE_KP_PERIOD:
            return KeyCode{0x53, false};
        // The extra key of ISO keyboards. It gets here only when its character is not one a US key
        // types unshifted, such as '<'; a layout that has a backslash there gives 0x2B instead.
        case SDL_SCANCODE_NONUSBACKSLASH:
            return KeyCode{0x56, false};
        // Grey keys come behind an 0xE0 prefix.
        case SDL_SCANCODE_KP_ENTER:
            // The same code as Return; only the flag tells them apart, as it does Up from the
            // pad's 8 (both 0x48).
            return KeyCode{0x1C, true};
        case SDL_SCANCODE_RCTRL:
            return KeyCode{0x1D, true};
        case SDL_SCANCODE_KP_DIVIDE:
            return KeyCode{0x35, true};
        case SDL_SCANCODE_RALT:
            return KeyCode{0x38, true};
        case SDL_SCANCODE_HOME:
            return KeyCode{0x47, true};
        case SDL_SCANCODE_UP:
            return KeyCode{0x48, true};
        case SDL_SCANCODE_PAGEUP:
            return KeyCode{0x49, true};
        case SDL_SCANCODE_LEFT:
            return KeyCode{0x4B, true};
        case SDL_SCANCODE_RIGHT:
            return KeyCode{0x4D, true};
        case SDL_SCANCODE_END:
            return KeyCode{0x4F, true};
        case SDL_SCANCODE_DOWN:
            return KeyCode{0x50, true};
        case SDL_SCANCODE_PAGEDOWN:
            return KeyCode{0x51, true};
        case SDL_SCANCODE_INSERT:
            return KeyCode{0x52, true};
        case SDL_SCANCODE_DELETE:
            return KeyCode{0x53, true};
        case SDL_SCANCODE_PAUSE:
            // The code a PC keyboard sends for Ctrl+Break. Plain Pause is a longer sequence
            // starting with 0xE1, which one code and a flag cannot hold.
            return KeyCode{0x46, true};
        default:
            return std::nullopt;
    }
}

}  // namespace

// On a French layout the key at the US Q types 'a' and gives 0x1E, not 0x10; the key at the US 1
// types '&', which the lookup does not know, and gives 0x02 by position. An empty result means the
// PC key is unknown, and the window host then feeds nothing.
std::optional<machine::KeyCode> keyFromSdl(SDL_Scancode s, SDL_Keycode sym) {
    if (mainBlock(s)) {
        if (const std::uint8_t typing = usKeyTyping(sym); typing != 0)
            return machine::KeyCode{typing, false};
    }
    return keyAt(s);
}

}  // namespace hosts
