#include "hosts/MessageText.h"

#include <cstdint>
#include <cstdio>

namespace hosts {

namespace {

// The length of the UTF-8 sequence at `text`, and its code point; 0 when the bytes are
// not a well-formed sequence (overlong forms, surrogates and values past U+10FFFF are
// not).
std::size_t decodeUtf8(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0, lowest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    codePoint = value;
    return length;
}

// Characters a terminal shows as nothing, or that reorder what follows them.
bool invisible(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB);
}

}  // namespace

std::string messageText(std::string_view text, std::size_t maxCharacters) {
    std::string out;
    std::size_t characters = 0;
    std::size_t at = 0;
    char escape[16];
    while (at < text.size()) {
        if (characters == maxCharacters) {
            out += "...";
            break;
        }
        ++characters;
        char32_t c = 0;
        const std::size_t length = decodeUtf8(text.substr(at), c);
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<std::uint8_t>(text[at]));
            out += escape;
            ++at;
            continue;
        }
        if (c == '\\') {
            // Windows separates the folders of every path a message names with it: there
            // it stays as it is.
#ifdef _WIN32
            out += '\\';
#else
            out += "\\\\";
#endif
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
            out += escape;
        } else if (invisible(c)) {
            std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(c));
            out += escape;
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string quotedText(std::string_view text, std::size_t maxCharacters) {
    return "\"" + messageText(text, maxCharacters) + "\"";
}

std::string_view firstCharacter(std::string_view text) {
    if (text.empty()) return text;
    char32_t c = 0;
    const std::size_t length = decodeUtf8(text, c);
    return text.substr(0, length == 0 ? 1 : length);
}

}  // namespace hosts
