/*
 * Converts paths to and from UTF-8 by copying bytes through char8_t strings.
 */
#include "platform/Text.h"

namespace platform {

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    // The char8_t element type makes the constructor read UTF-8.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace platform
