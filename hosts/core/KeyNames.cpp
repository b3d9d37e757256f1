/*
 * Translates between key names, typed characters and the scan codes of a US PC keyboard. Names and
 * characters are looked up in constant tables, with letters, digits and function keys worked out
 * from their place in a row. There is no state, so calls can come in any order; what has no key
 * comes back as nullopt.
 */
#include "hosts/core/KeyNames.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <string>

namespace hosts {

namespace {

// Some keys share a make code and differ only in extended: 0x48 is kp8 without it and up with it.
struct NamedKey {
    std::string_view name;
    std::uint8_t make;
    bool extended;
};

// The size must match the entries. Too large a size would compile and leave entries with an empty
// name, which keyByName would then find for an empty name.
constexpr std::array<NamedKey, 38> kNamedKeys = {{
    {"esc", 0x01, false},       {"enter", 0x1C, false},    {"space", 0x39, false},
    {"backspace", 0x0E, false}, {"tab", 0x0F, false},      {"lshift", 0x2A, false},
    {"rshift", 0x36, false},    {"lctrl", 0x1D, false},    {"rctrl", 0x1D, true},
    {"lalt", 0x38, false},      {"minus", 0x0C, false},    {"kp0", 0x52, false},
    {"kp1", 0x4F, false},       {"kp2", 0x50, false},      {"kp3", 0x51, false},
    {"kp4", 0x4B, false},       {"kp5", 0x4C, false},      {"kp6", 0x4D, false},
    {"kp7", 0x47, false},       {"kp8", 0x48, false},      {"kp9", 0x49, false},
    {"kpenter", 0x1C, true},    {"up", 0x48, true},        {"down", 0x50, true},
    {"left", 0x4B, true},       {"right", 0x4D, true},     {"home", 0x47, true},
    {"end", 0x4F, true},        {"pgup", 0x49, true},      {"pgdn", 0x51, true},
    {"equals", 0x0D, false},    {"capslock", 0x3A, false}, {"numlock", 0x45, false},
    {"ralt", 0x38, true},       {"insert", 0x52, true},    {"delete", 0x53, true},
    {"kpslash", 0x35, true},    {"pause", 0x46, true},
}};

// Letters a..z and digits 1..9, 0 in scan-code order of a US keyboard.
constexpr std::string_view kLetterRows[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// The code of the first letter of each row; the others follow by position, so e, at position 2 of
// the first row, is 0x10 + 2 = 0x12.
constexpr std::uint8_t kLetterRowStart[3] = {0x10, 0x1E, 0x2C};

std::optional<std::uint8_t> letterCode(char c) {
    for (int row = 0; row < 3; ++row) {
        const auto at = kLetterRows[row].find(c);
        if (at != std::string_view::npos) {
            return static_cast<std::uint8_t>(kLetterRowStart[row] + at);
        }
    }
    return std::nullopt;
}

// 0 comes after 9 on the keyboard, so 1 to 9 are 0x02 to 0x0A and 0 is 0x0B.
std::optional<std::uint8_t> digitCode(char c) {
    if (c == '0') return 0x0B;
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x02 + (c - '1'));
    return std::nullopt;
}

struct Symbol {
    char normal, shifted;
    std::uint8_t make;
};
constexpr std::array<Symbol, 11> kSymbols = {{
    {'-', '_', 0x0C},
    {'=', '+', 0x0D},
    {'[', '{', 0x1A},
    {']', '}', 0x1B},
    {';', ':', 0x27},
    {'\'', '"', 0x28},
    {'`', '~', 0x29},
    {'\\', '|', 0x2B},
    {',', '<', 0x33},
    {'.', '>', 0x34},
    {'/', '?', 0x35},
}};
// The position is the digit on the same key: ! at 1 is the shifted 1, and ) at 0 the shifted 0.
constexpr std::string_view kShiftedDigits = ")!@#$%^&*(";

}  // namespace

// Names are tried first, then single characters, function keys and hexadecimal codes. Only lower
// case matches, as in the tables.
std::optional<machine::KeyCode> keyByName(std::string_view name) {
    for (const NamedKey& k : kNamedKeys) {
        if (k.name == name) return machine::KeyCode{k.make, k.extended};
    }
    if (name.size() == 1) {
        if (auto code = letterCode(name[0])) return machine::KeyCode{*code, false};
        if (auto code = digitCode(name[0])) return machine::KeyCode{*code, false};
    }
    // The length test leaves a lone f to be the letter.
    if (name.size() >= 2 && name[0] == 'f') {
        int n = 0;
        const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
        // f1 is 0x3B and f10 is 0x44. The codes of f11 and f12 do not follow on from these, so the
        // sum stops at 10.
        if (error == std::errc{} && end == name.data() + name.size() && n >= 1 && n <= 10) {
            return machine::KeyCode{static_cast<std::uint8_t>(0x3A + n), false};
        }
    }
    // Two hexadecimal digits exactly, 0x01 to 0x7F, since the top bit of a scan code marks a
    // release. The key is never an extended one.
    if (name.size() == 4 && name[0] == '0' && name[1] == 'x') {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(name.data() + 2, name.data() + 4, value, 16);
        if (error == std::errc{} && end == name.data() + 4 && value >= 1 && value <= 0x7F) {
            return machine::KeyCode{static_cast<std::uint8_t>(value), false};
        }
    }
    return std::nullopt;
}

// Only extended keys get their table name; a plain key is written as its code, so esc becomes
// 0x01, which keyByName reads back.
std::string nameForKey(machine::KeyCode key) {
    if (key.extended) {
        for (const NamedKey& k : kNamedKeys) {
            if (k.extended && k.make == key.make) return std::string(k.name);
        }
    }
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", key.make);
    return code;
}

std::optional<CharacterKey> keyForCharacter(char c) {
    // letterCode can be used without a test because the three rows hold all 26 letters.
    if (c >= 'a' && c <= 'z') return CharacterKey{{*letterCode(c), false}, false};
    if (c >= 'A' && c <= 'Z') {
        // A capital is the key of its small letter with the second value set, as for the shifted
        // characters below.
        return CharacterKey{{*letterCode(static_cast<char>(c - 'A' + 'a')), false}, true};
    }
    if (auto code = digitCode(c)) return CharacterKey{{*code, false}, false};
    const auto shiftedDigit = kShiftedDigits.find(c);
    if (shiftedDigit != std::string_view::npos) {
        // The position is 0 to 9, so digitCode has a value for each.
        return CharacterKey{{*digitCode(static_cast<char>('0' + shiftedDigit)), false}, true};
    }
    if (c == ' ') return CharacterKey{{0x39, false}, false};
    for (const Symbol& s : kSymbols) {
        if (c == s.normal) return CharacterKey{{s.make, false}, false};
        if (c == s.shifted) return CharacterKey{{s.make, false}, true};
    }
    // Characters outside the tables, such as a tab or a newline, have no key here.
    return std::nullopt;
}

}  // namespace hosts
