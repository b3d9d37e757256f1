// What the front-end exchanges with the main game, and the high-score table, as they
// live in memory for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace frontend {

struct RunParams {
    std::uint8_t firstRun = 0;
    std::uint16_t lastScore = 0;
    std::uint8_t inputDevice = 0;  // 1 = logical joystick 0, anything else = the mouse
    std::uint8_t soundSetting = 0;
    std::uint16_t character = 1;     // 1..5
    std::uint16_t column = 1;        // 1..3
    std::uint8_t stopRequested = 0;  // the exit code
};

inline constexpr std::size_t kNameBytes = 9;
inline constexpr std::size_t kScoreEntryBytes = 11;
inline constexpr std::size_t kScoreRows = 5;
inline constexpr std::size_t kScoreTableBytes = kScoreRows * kScoreEntryBytes;
inline constexpr std::uint8_t kGlyphEnd = 0xFF;

// One row: a 9-byte GlyphString name and a little-endian 16-bit score.
using ScoreEntry = std::array<std::uint8_t, kScoreEntryBytes>;

inline std::uint16_t entryScore(std::span<const std::uint8_t, kScoreEntryBytes> entry) {
    return static_cast<std::uint16_t>(entry[9] | (entry[10] << 8));
}
inline void setEntryScore(std::span<std::uint8_t, kScoreEntryBytes> entry, std::uint16_t score) {
    entry[9] = static_cast<std::uint8_t>(score & 0xFF);
    entry[10] = static_cast<std::uint8_t>(score >> 8);
}
inline ScoreEntry emptyScoreEntry() {
    return {kGlyphEnd, kGlyphEnd, kGlyphEnd, kGlyphEnd, kGlyphEnd, kGlyphEnd,
            kGlyphEnd, kGlyphEnd, kGlyphEnd, 0,         0};
}

// The five rows, best first, as the exact 55-byte image of score.dat.
struct ScoreTable {
    std::array<std::uint8_t, kScoreTableBytes> image = defaultImage();

    // Row 1..5.
    std::span<std::uint8_t, kScoreEntryBytes> row(int number) {
        return std::span<std::uint8_t, kScoreEntryBytes>(
            image.data() + static_cast<std::size_t>(number - 1) * kScoreEntryBytes,
            kScoreEntryBytes);
    }
    std::span<const std::uint8_t, kScoreEntryBytes> row(int number) const {
        return std::span<const std::uint8_t, kScoreEntryBytes>(
            image.data() + static_cast<std::size_t>(number - 1) * kScoreEntryBytes,
            kScoreEntryBytes);
    }

    static std::array<std::uint8_t, kScoreTableBytes> defaultImage() {
        std::array<std::uint8_t, kScoreTableBytes> bytes{};
        for (std::size_t r = 0; r < kScoreRows; ++r) {
            const ScoreEntry empty = emptyScoreEntry();
            for (std::size_t i = 0; i < kScoreEntryBytes; ++i)
                bytes[r * kScoreEntryBytes + i] = empty[i];
        }
        return bytes;
    }
};

}  // namespace frontend
