// The table of the five best scores over the galaxy picture, and the name entry when
// the last score earns a place.
#pragma once

#include "frontend/RunParams.h"

namespace frontend {

struct Program;

class HighScores {
public:
    explicit HighScores(Program& program) : program_(program) {}

    void runHighScores();
    void enterName();
    void insertPendingEntry();
    void drawNameBox();

    ScoreEntry& pendingEntry() { return pendingEntry_; }

private:
    Program& program_;
    ScoreEntry pendingEntry_ = emptyScoreEntry();
};

}  // namespace frontend
