// The message table: GlyphStrings end to end, each with its own 0xFF.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "data/Assets.h"

namespace {

// Cuts the table at each 0xFF and drops that byte. A table that ends in 0xFF leaves one extra
// empty string at the back, which both tests pop: 1, 0xFF, 2, 0xFF gives {1}, {2} and {}.
std::vector<std::vector<std::uint8_t>> splitStrings(data::Bytes table) {
    std::vector<std::vector<std::uint8_t>> strings(1);
    for (std::uint8_t b : table) {
        if (b == 0xFF) {
            strings.emplace_back();
        } else {
            strings.back().push_back(b);
        }
    }
    return strings;
}

TEST(MessageTable, TwentySevenStringsOfTheirFixedLengths) {
    const auto table = data::messageTable();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.back(), 0xFF) << "the last string must be terminated";
    auto strings = splitStrings(table);
    ASSERT_TRUE(strings.back().empty());
    strings.pop_back();

    std::vector<std::size_t> lengths = {15, 16};
    // Two strings and then five groups of five, of which only the last length varies: 2 + 5 * 5 =
    // 27.
    for (std::size_t bottom : {19, 18, 19, 18, 19}) {
        lengths.insert(lengths.end(), {6, 6, 6, 6, bottom});
    }
    ASSERT_EQ(strings.size(), lengths.size());
    for (std::size_t i = 0; i < strings.size(); ++i) {
        EXPECT_EQ(strings[i].size(), lengths[i]) << "string " << i;
        for (std::uint8_t code : strings[i]) EXPECT_LE(code, 45) << "string " << i;
    }
}

TEST(MessageTable, CaptionsAreNotBlank) {
    auto strings = splitStrings(data::messageTable());
    strings.pop_back();
    for (std::size_t i = 0; i < strings.size(); ++i) {
        bool shown = false;
        // Codes 14 to 19 are the glyphs without opaque pixels, so a string made only of them would
        // be invisible.
        for (std::uint8_t code : strings[i]) shown |= code < 14 || code > 19;
        EXPECT_TRUE(shown) << "string " << i << " draws nothing";
    }
}

}  // namespace
