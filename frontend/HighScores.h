// The table of the five best scores over the galaxy picture, and the name entry when
// the last score earns a place.
#pragma once

#include <array>
#include <cstdint>

#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "records/RunRecords.h"
#include "timing/Timer.h"
#include "video/Screen.h"
#include "video/shared/GlyphText.h"

namespace frontend {

// The five table rows and the pending entry below them as row 6.
using SixRows = std::array<records::ScoreEntry, records::kScoreRows + 1>;

// What the high-score screens use of the run.
struct HighScoresRefs {
    video::Screen& screen;
    const video::Messages& messages;
    timing::Timer& timer;
    input::Keyboard& keyboard;
    input::Mouse& mouse;
    const records::RunParams& runParams;  // lastScore
    records::ScoreTable& scoreTable;
};

// Five bubble passes from the bottom, exchanging whole entries only when the lower row's
// score is strictly greater: equal scores keep their order, so a newcomer goes below
// every entry with its score. Returns the row (1..6) where the entry that began in row
// 6 ends.
int bubbleSixRows(SixRows& rows);

class HighScores {
  public:
    explicit HighScores(const HighScoresRefs& refs) : run_(refs) {}

    void runHighScores();
    void enterName();
    void insertPendingEntry();
    void drawNameBox();

    records::ScoreEntry& pendingEntry() { return pendingEntry_; }

  private:
    SixRows rowsWithPending() const;
    // Where the pending entry would end if it were inserted now (1..6).
    int rowAfterInsertion() const;
    void drawNameField();
    void typeIntoName(std::uint8_t character);
    void showTable(std::uint16_t shownScore);
    void drawScore(std::int16_t x, std::int16_t y, std::uint16_t score);

    HighScoresRefs run_;
    records::ScoreEntry pendingEntry_ = records::emptyScoreEntry();
    std::uint8_t nameCursor_ = 0;  // glyphs typed so far, 0..8
};

}  // namespace frontend
