// The records the whole program shares: what the front-end exchanges with the main game
// (in memory, and as param.dat's two layouts) and the high-score table. This header
// depends on nothing but the standard library, so every layer may use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace records {

struct RunParams {
    std::uint8_t firstRun = 0;
    std::uint16_t lastScore = 0;
    std::uint8_t inputDevice = 0;  // 1 = logical joystick 0, anything else = the mouse
    std::uint8_t soundSetting = 0;
    std::uint16_t character = 1;     // 1..5
    std::uint16_t column = 1;        // 1..3
    std::uint8_t stopRequested = 0;  // the exit code
};

// param.dat as the front-end reads it, whoever wrote it last. Up to 10 bytes are read and
// the first five used; bytes beyond the end of a shorter file count as 0.
struct ReturnRecord {
    static constexpr std::size_t kReadBytes = 10;

    std::uint8_t firstRun = 0;
    std::uint16_t lastScore = 0;  // little-endian in bytes 1 and 2
    std::uint8_t inputDevice = 0;
    std::uint8_t soundSetting = 0;

    static ReturnRecord fromBytes(std::span<const std::uint8_t, kReadBytes> bytes) {
        return ReturnRecord{
            .firstRun = bytes[0],
            .lastScore = static_cast<std::uint16_t>(bytes[1] | (bytes[2] << 8)),
            .inputDevice = bytes[3],
            .soundSetting = bytes[4],
        };
    }
};

// param.dat as the front-end writes it: exactly four bytes, the low bytes of the choice,
// then the input device and the sound setting.
struct ChoiceRecord {
    static constexpr std::size_t kBytes = 4;

    std::uint8_t character = 1;
    std::uint8_t column = 1;
    std::uint8_t inputDevice = 0;
    std::uint8_t soundSetting = 0;

    static ChoiceRecord of(const RunParams& params) {
        return ChoiceRecord{
            .character = static_cast<std::uint8_t>(params.character & 0xFF),
            .column = static_cast<std::uint8_t>(params.column & 0xFF),
            .inputDevice = params.inputDevice,
            .soundSetting = params.soundSetting,
        };
    }
    std::array<std::uint8_t, kBytes> bytes() const {
        return {character, column, inputDevice, soundSetting};
    }
};

inline constexpr std::size_t kNameBytes = 9;
inline constexpr std::size_t kScoreEntryBytes = 11;
inline constexpr std::size_t kScoreRows = 5;
inline constexpr std::size_t kScoreTableBytes = kScoreRows * kScoreEntryBytes;
inline constexpr std::uint8_t kGlyphEnd = 0xFF;  // ends a GlyphString (a name)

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

}  // namespace records
