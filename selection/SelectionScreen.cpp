#include "selection/SelectionScreen.h"

#include "frontend/Program.h"

namespace selection {

void SelectionScreen::runSelection() {}
void SelectionScreen::selectPortraitBank() {}
void SelectionScreen::pollJoystickSelection() {}
void SelectionScreen::pollMouseSelection() {}
void SelectionScreen::drawFrames() {}
void SelectionScreen::drawPortraits() {}
void SelectionScreen::drawHighlightBox() {}
void SelectionScreen::redrawPreviousColumn() {}
void SelectionScreen::drawCaptions() {}

}  // namespace selection
