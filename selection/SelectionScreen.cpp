#include "selection/SelectionScreen.h"

#include <array>

#include "records/GameCounts.h"

namespace selection {

namespace {

// Esc, then the keys that carry A and Q on a US keyboard (Q and A on a French one).
constexpr std::array<std::uint8_t, 3> kQuitKeys = {0x01, 0x1E, 0x10};

constexpr std::uint8_t kFireBits = input::kFire1 | input::kFire2;
constexpr auto kLastCharacter = static_cast<std::uint16_t>(records::kCharacters);
constexpr auto kLastColumn = static_cast<std::uint16_t>(records::kColumns);

// Mouse positions are screen pixels (0..319, 0..199), as the mouse driver reports them
// in the 320 x 200 modes, so the column limits 100 and 200 fall in the gaps between the
// portraits at x 16-95, 120-199 and 224-303.
std::uint16_t columnAtX(std::uint16_t x) {
    if (x <= 100) return 1;
    if (x <= 200) return 2;
    return 3;
}

// Bands of 40 rows: the bottom band is character 1, the top band character 5.
std::uint16_t characterAtY(std::uint16_t y) {
    if (y >= 160) return 1;
    if (y >= 120) return 2;
    if (y >= 80) return 3;
    if (y >= 40) return 4;
    return 5;
}

}  // namespace

void SelectionScreen::runSelection() {
    SelectionRefs& p = run_;
    // The screen draws in next to no time, so the press that ended the score table is
    // usually still held at the first poll.
    state_.heldSinceStart = heldFireOrButtons();
    drawFrames();
    p.screen.flipPages();
    // The CGA back buffer still holds the frames after the flip.
    if (!p.screen.drawingPageSurvivesFlip()) drawFrames();
    p.keyboard.flushKeys();
    setUpCharacter();

    for (;;) {
        if (quitKeyDown()) {
            p.keyboard.flushKeys();
            p.runParams.stopRequested = 1;
            return;
        }
        if (p.runParams.inputDevice == 1) {
            pollJoystickSelection();
        } else {
            pollMouseSelection();
        }
        p.timer.waitTicks(1);
        if (state_.confirmed == 1) return;
        if (state_.columnChanged == 1) {
            state_.columnChanged = 0;
            redrawColumn();
            // Paces the repeat of a held direction.
            p.timer.waitTicks(10);
            continue;
        }
        if (state_.characterChanged == 1) setUpCharacter();
    }
}

void SelectionScreen::setUpCharacter() {
    selectPortraitBank();
    state_.characterChanged = 0;
    drawPortraits();
    drawHighlightBox();
    run_.screen.flipPages();
    drawPortraits();
    drawHighlightBox();
    drawCaptions();
    run_.timer.waitTicks(10);
}

void SelectionScreen::redrawColumn() {
    redrawPreviousColumn();
    drawHighlightBox();
    run_.screen.flipPages();
    redrawPreviousColumn();
    drawHighlightBox();
}

bool SelectionScreen::quitKeyDown() const {
    for (const std::uint8_t key : kQuitKeys) {
        if (run_.keyboard.keyDown(key) != 0) return true;
    }
    return false;
}

void SelectionScreen::selectPortraitBank() {
    const std::uint16_t character = run_.runParams.character;
    state_.currentBank = character >= 1 && character < kLastCharacter ? character : kLastCharacter;
}

void SelectionScreen::changeColumn(std::uint16_t column) {
    state_.previousColumn = run_.runParams.column;
    run_.runParams.column = column;
    state_.columnChanged = 1;
}

std::uint16_t SelectionScreen::heldFireOrButtons() {
    if (run_.runParams.inputDevice == 1) return run_.joysticks.TstJoy(0) & kFireBits;
    return run_.mouse.pollMouse().buttons;
}

std::uint16_t SelectionScreen::freshPresses(std::uint16_t held) {
    state_.heldSinceStart &= held;
    return held & ~state_.heldSinceStart;
}

void SelectionScreen::pollJoystickSelection() {
    records::RunParams& params = run_.runParams;
    const std::uint8_t read = run_.joysticks.TstJoy(0);
    // A fire held over from the start is left out; a direction held over still moves.
    const auto bits =
        static_cast<std::uint8_t>((read & ~kFireBits) | freshPresses(read & kFireBits));
    // The first direction present decides, even at its limit: a direction that cannot
    // move leaves the others untried in this poll.
    if ((bits & kFireBits) != 0) {
        state_.confirmed = 1;
    } else if ((bits & input::kRight) != 0) {
        if (params.column != kLastColumn) changeColumn(params.column + 1);
    } else if ((bits & input::kLeft) != 0) {
        if (params.column != 1) changeColumn(params.column - 1);
    } else if ((bits & input::kUp) != 0) {
        if (params.character != kLastCharacter) {
            ++params.character;
            state_.characterChanged = 1;
        }
    } else if ((bits & input::kDown) != 0) {
        if (params.character != 1) {
            --params.character;
            state_.characterChanged = 1;
        }
    }
}

void SelectionScreen::pollMouseSelection() {
    records::RunParams& params = run_.runParams;
    const input::MouseState mouse = run_.mouse.pollMouse();
    if (freshPresses(mouse.buttons) != 0) {
        state_.confirmed = 1;
        return;
    }
    const std::uint16_t column = columnAtX(mouse.x);
    if (column != params.column) changeColumn(column);
    const std::uint16_t character = characterAtY(mouse.y);
    if (character != params.character) {
        params.character = character;
        state_.characterChanged = 1;
    }
}

}  // namespace selection
