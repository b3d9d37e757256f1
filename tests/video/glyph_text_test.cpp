// Decimal digits as glyph codes, shared by both builds.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "video/shared/GlyphText.h"

namespace {

TEST(FormatDigits, WritesTheLowestDigitsMostSignificantFirst) {
    struct Case {
        std::uint16_t value;
        std::vector<std::uint8_t> digits;
    };
    const Case cases[] = {
        {7, {0, 0, 0, 0, 7}},
        {65535, {6, 5, 5, 3, 5}},
        {1234, {3, 4}},  // higher digits dropped
        {0, {0}},
        {10000, {1, 0, 0, 0, 0}},
        {9, {0, 0, 0, 0, 0, 0, 9}},
    };
    for (const Case& c : cases) {
        // Bytes around the destination must stay as they were: no terminator is written.
        std::vector<std::uint8_t> buffer(c.digits.size() + 2, 0xAA);
        video::formatDigits(c.value, std::span(buffer).subspan(1, c.digits.size()));
        EXPECT_EQ(std::vector(buffer.begin() + 1, buffer.end() - 1), c.digits) << c.value;
        EXPECT_EQ(buffer.front(), 0xAA);
        EXPECT_EQ(buffer.back(), 0xAA);
    }
}

TEST(FormatDigits, FillsADigitBufferThatStaysAGlyphString) {
    video::DigitBuffer buffer;
    video::formatDigits(420, std::span(buffer.codes).first(5));
    EXPECT_EQ(buffer.codes, (std::array<std::uint8_t, 6>{0, 0, 4, 2, 0, 0xFF}));
    EXPECT_EQ(buffer.text().size(), 6u);
}

}  // namespace
