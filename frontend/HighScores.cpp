#include "frontend/HighScores.h"

#include "frontend/Program.h"

namespace frontend {

void HighScores::runHighScores() {}
void HighScores::enterName() {}
void HighScores::insertPendingEntry() {}
void HighScores::drawNameBox() {}

}  // namespace frontend
