// The selection screen: the choice of a character and of one of its three portraits,
// with logical joystick 0 or the mouse.
#pragma once

#include <cstdint>

#include "input/Joysticks.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "records/RunRecords.h"
#include "timing/Timer.h"
#include "video/Screen.h"
#include "video/shared/GlyphText.h"

namespace selection {

// What the selection screen uses of the run.
struct SelectionRefs {
    video::Screen& screen;
    const video::Messages& messages;
    timing::Timer& timer;
    input::Keyboard& keyboard;
    input::Joysticks& joysticks;
    input::Mouse& mouse;
    records::RunParams& runParams;  // the choice, the input device and the stop
};

struct SelectionState {
    std::uint16_t previousColumn = 1;
    std::uint8_t columnChanged = 0;
    std::uint8_t characterChanged = 0;
    std::uint8_t confirmed = 0;
    int currentBank = 1;  // the PortraitBank of the current character, 1..5
    // Fire bits (logical joystick 0) or mouse buttons that were already held when the
    // screen started and have not been seen released since: the press that left the
    // previous screen is not a choice.
    std::uint16_t heldSinceStart = 0;
};

class SelectionScreen {
  public:
    explicit SelectionScreen(const SelectionRefs& refs) : run_(refs) {}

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
    // The fire bits or mouse buttons held now on the chosen device.
    std::uint16_t heldFireOrButtons();
    // Of `held`, what is not left over from the start; a release ends the hold.
    std::uint16_t freshPresses(std::uint16_t held);

    SelectionRefs run_;
    SelectionState state_;
};

}  // namespace selection
