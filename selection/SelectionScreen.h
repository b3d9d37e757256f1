// The selection screen: the choice of a character and of one of its three portraits,
// with logical joystick 0 or the mouse.
#pragma once

#include <cstdint>

namespace frontend {
struct Program;
}

namespace selection {

struct SelectionState {
    std::uint16_t previousColumn = 1;
    std::uint8_t columnChanged = 0;
    std::uint8_t characterChanged = 0;
    std::uint8_t confirmed = 0;
    int currentBank = 1;  // the PortraitBank of the current character, 1..5
};

class SelectionScreen {
  public:
    explicit SelectionScreen(frontend::Program& program) : program_(program) {}

    void runSelection();
    void selectPortraitBank();
    void pollJoystickSelection();
    void pollMouseSelection();

    // Drawing (SelectionDrawing.cpp).
    void drawFrames();
    void drawPortraits();
    void drawHighlightBox();
    void redrawPreviousColumn();
    void drawCaptions();

    SelectionState& state() { return state_; }

  private:
    // Portraits, box and captions of the current character on both pages.
    void setUpCharacter();
    // The old column's portrait comes back over its box, and the new box is drawn.
    void redrawColumn();
    bool quitKeyDown() const;
    void changeColumn(std::uint16_t column);

    frontend::Program& program_;
    SelectionState state_;
};

}  // namespace selection
