// Glyph text shared by both builds: number formatting and the stored message table.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "records/RunRecords.h"
#include "video/Screen.h"

namespace video {

using records::kGlyphEnd;  // ends a GlyphString
inline constexpr std::uint8_t kGlyphBlank = 19;
inline constexpr std::uint8_t kGlyphCount = 46;

// Writes the n lowest decimal digits of value as glyph codes, most significant first.
void formatDigits(std::uint16_t value, std::span<std::uint8_t> destination);

// Five glyph codes and a fixed terminator.
struct DigitBuffer {
    std::array<std::uint8_t, 6> codes = {0, 0, 0, 0, 0, kGlyphEnd};
    GlyphString text() const { return codes; }
};

// The texts the screens show, found in the message table.
struct CaptionSet {
    GlyphString top, column1, column2, column3, bottom;
};
struct Messages {
    GlyphString namePrompt1, namePrompt2;
    std::array<CaptionSet, 5> captions;
};
// Splits the table at its terminators; each string keeps its 0xFF.
Messages findMessages(std::span<const std::uint8_t> table);

}  // namespace video
