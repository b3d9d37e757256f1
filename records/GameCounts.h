// The game's counts, in one place for the program and for the data tools that lay out
// its pictures (data/tools/game_counts.py reads the numbers from this file).
#pragma once

namespace records {

// Characters on the selection screen (the portrait banks), 1..kCharacters.
inline constexpr int kCharacters = 5;
// Portraits of each character, side by side (the columns), 1..kColumns.
inline constexpr int kColumns = 3;

}  // namespace records
