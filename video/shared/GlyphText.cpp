/*
 * Turns numbers into glyph codes and cuts the message table into views of its own bytes, so the
 * table must outlive the Messages.
 */
#include "video/shared/GlyphText.h"

#include <algorithm>

namespace video {

// Fills from the right, zero-padded, dropping digits that don't fit: in three places 7 gives 0, 0,
// 7 and 1234 gives 2, 3, 4.
void formatDigits(std::uint16_t value, std::span<std::uint8_t> destination) {
    for (std::size_t i = destination.size(); i-- > 0;) {
        destination[i] = static_cast<std::uint8_t>(value % 10);
        value = static_cast<std::uint16_t>(value / 10);
    }
}

Messages findMessages(std::span<const std::uint8_t> table) {
    std::array<GlyphString, 27> strings{};
    std::size_t at = 0;
    // Once the table runs out, the remaining strings are empty.
    for (auto& s : strings) {
        const auto rest = table.subspan(std::min(at, table.size()));
        const auto end = std::find(rest.begin(), rest.end(), kGlyphEnd);
        const std::size_t length =
            static_cast<std::size_t>(end - rest.begin()) + (end != rest.end() ? 1 : 0);
        s = rest.first(length);
        at += length;
    }
    Messages m;
    m.namePrompt1 = strings[0];
    m.namePrompt2 = strings[1];
    for (std::size_t c = 0; c < 5; ++c) {
        const std::size_t b = 2 + 5 * c;
        m.captions[c] =
            CaptionSet{strings[b], strings[b + 1], strings[b + 2], strings[b + 3], strings[b + 4]};
    }
    return m;
}

}  // namespace video
