/*
 * Exercises the selection screen inside a complete front-end program on a test machine, and checks
 * the resulting run parameters, selection state and drawing calls. Some tests set the state by
 * hand and call a single poll or drawing method. Others schedule input on the machine's host and
 * let the selection run until a fire, button or quit press ends it. The recording screen logs
 * drawing as strings, and small helper functions build the expected lists from the same pieces in
 * the same order. Lists are compared as a whole, so an extra, missing or reordered call fails a
 * test.
 */
#include "selection/SelectionScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "frontend/Program.h"
#include "machine/GamePort.h"
#include "machine/MouseDriver.h"
#include "tests/support/RecordingScreen.h"
#include "tests/support/TestMachine.h"

namespace {

using Calls = std::vector<std::string>;

using testsupport::RecordingScreen;

void append(Calls& to, const Calls& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Builds the line expected for a piece of text: the position, then each glyph code as a decimal
// number. 0xFF ends the string, so neither it nor anything after it appears, and the codes 10, 11,
// 0xFF at 5, 6 give "text 5 6 10 11".
std::string text(int x, int y, video::GlyphString codes) {
    std::string s = "text " + std::to_string(x) + " " + std::to_string(y);
    for (const auto c : codes) {
        if (c == 0xFF) break;
        s += " " + std::to_string(c);
    }
    return s;
}

// The box is 80 pixels wide with both edges counted: 16 to 95, 120 to 199 or 224 to 303. Any
// column other than 1 or 2 gets the third box. The colour is set before the four lines and ended
// after them, so the order here is part of what is checked.
Calls box(int column, int colour = 15) {
    const int left = column == 1 ? 16 : column == 2 ? 120 : 224;
    const int right = left + 79;
    return {"colour " + std::to_string(colour),
            RecordingScreen::line("hline", {left, right, 36}),
            RecordingScreen::line("hline", {left, right, 115}),
            RecordingScreen::line("vline", {left, 36, 115}),
            RecordingScreen::line("vline", {right, 36, 115}),
            "end colour"};
}

Calls portraits(int bank) {
    return {RecordingScreen::line("portrait", {bank, 1}),
            RecordingScreen::line("portrait", {bank, 2}),
            RecordingScreen::line("portrait", {bank, 3})};
}

// Each text follows a fill at the same position, so that an old caption does not show through a
// shorter new one. The five pairs are drawn, the page is flipped and they are drawn again, which
// leaves the same captions on both pages.
Calls captions(const video::CaptionSet& set) {
    const Calls page = {"fill 124 5 72 14 0",   text(124, 5, set.top),
                        "fill 20 131 72 14 0",  text(20, 131, set.column1),
                        "fill 124 131 72 14 0", text(124, 131, set.column2),
                        "fill 228 131 72 14 0", text(228, 131, set.column3),
                        "fill 40 157 240 14 0", text(40, 157, set.bottom)};
    Calls both = page;
    both.push_back("flip");
    append(both, page);
    return both;
}

class SelectionTest : public testing::Test {
  protected:
    // The timer and the input are started before any poll or run. The clock is read after that, so
    // the times given to the scheduling helpers count from a machine that is ready. Input device 1
    // selects the keys and the stick; the mouse tests change it to 0.
    void SetUp() override {
        program.timer.installTimer();
        program.joysticks.startInput();
        program.runParams.inputDevice = 1;
        t0 = tm.pc.now();
        // A run that waits for input that never comes ends here instead of hanging.
        tm.host.schedule(t0 + machine::msToClocks(120'000), [this] { tm.requestStop(); });
    }

    machine::Clocks at(std::uint64_t ms) const { return t0 + machine::msToClocks(ms); }
    void keyAt(std::uint64_t ms, std::uint8_t make, bool down) {
        tm.host.schedule(at(ms), [this, make, down] { tm.key(make, down); });
    }
    // The length of the press matters: 100 ms gives one step, while a direction held for 600 ms
    // repeats.
    void pressBetween(std::uint8_t make, std::uint64_t downMs, std::uint64_t upMs) {
        keyAt(downMs, make, true);
        keyAt(upMs, make, false);
    }
    void mouseAt(std::uint64_t ms, int x, int y) {
        tm.host.schedule(at(ms), [this, x, y] { tm.mouseDriver().setPosition(x, y); });
    }
    // The button is left down, since the press itself ends the run. A test that runs the selection
    // again must release it first.
    void clickAt(std::uint64_t ms) {
        tm.host.schedule(at(ms), [this] { tm.mouseDriver().setButton(0, true); });
    }

    // The screen start and the first character set-up, as drawn on the EGA screen.
    Calls start() const {
        // The frames are needed on both pages because this screen does not keep them over a flip.
        // A fresh run stands at character 1 and column 1, hence the set-up that follows.
        Calls c = {"picture frames", "flip", "picture frames"};
        append(c, setUp(1, 1));
        return c;
    }
    // The full redraw for a new character: portraits and box on one page, a flip, the same on the
    // other, then the captions with a flip of their own. The character doubles as the portrait
    // bank and must be 1 to 5, as the caption sets are indexed from 0: character 5 uses set 4.
    Calls setUp(int character, int column) const {
        Calls c = portraits(character);
        append(c, box(column));
        c.push_back("flip");
        append(c, portraits(character));
        append(c, box(column));
        append(c, captions(program.messages.captions[static_cast<std::size_t>(character - 1)]));
        return c;
    }
    // The portrait of the column just left is drawn again before the new box; there is no separate
    // call that erases the old box. Both pages get the same pair, and the captions are not
    // touched.
    static Calls columnChange(int bank, int from, int to) {
        Calls c = {RecordingScreen::line("portrait", {bank, from})};
        append(c, box(to));
        c.push_back("flip");
        c.push_back(RecordingScreen::line("portrait", {bank, from}));
        append(c, box(to));
        return c;
    }
    // What was drawn after the screen start.
    Calls afterStart() const {
        const Calls s = start();
        EXPECT_GE(screen.calls.size(), s.size());
        EXPECT_TRUE(std::equal(s.begin(), s.end(), screen.calls.begin()));
        // Only the calls after the common start are returned, so a test has to spell out just the
        // redraws its own input causes.
        return Calls(screen.calls.begin() + static_cast<std::ptrdiff_t>(s.size()),
                     screen.calls.end());
    }

    // The order of these members matters, as they are built from top to bottom: the program takes
    // the machine and the screen, and the state refers into the program.
    testsupport::TestMachine tm;
    RecordingScreen screen;
    frontend::Program program{tm.pc, screen};
    // A reference, not a copy: assigning a fresh state to it resets the one the selection itself
    // works on.
    selection::SelectionState& state = program.selection.state();
    machine::Clocks t0 = 0;
};

// One poll tests fire and Enter first, then right, left, up and down, and stops at the first that
// is pressed. The diagonal keys press two directions at once: from character 3, column 1, key 3
// (right and down) gives column 2 and leaves the character at 3.
TEST_F(SelectionTest, JoystickPollAppliesTheFirstDirectionOnly) {
    enum : std::uint8_t { kp1 = 0x4F, kp2 = 0x50, kp3 = 0x51, kp4 = 0x4B, kp6 = 0x4D, kp7 = 0x47 };
    enum : std::uint8_t { kp8 = 0x48, kp9 = 0x49, space = 0x39, enter = 0x1C };
    struct Case {
        std::string_view what;
        std::vector<std::uint8_t> keys;
        int character, column;  // before
        // The previous column is the old one only when the column changes, as in 2 to 3, which
        // gives 2. Otherwise it keeps the 1 of a fresh state.
        int newCharacter, newColumn, previousColumn;
        bool confirmed;
    };
    const Case cases[] = {
        {"nothing", {}, 3, 2, 3, 2, 1, false},
        {"fire with right", {space, kp6}, 2, 2, 2, 2, 1, true},
        {"enter", {enter}, 2, 2, 2, 2, 1, true},
        {"right", {kp6}, 2, 2, 2, 3, 2, false},
        {"left", {kp4}, 2, 2, 2, 1, 2, false},
        {"up", {kp8}, 2, 2, 3, 2, 1, false},
        {"down", {kp2}, 2, 2, 1, 2, 1, false},
        {"right beats down", {kp3}, 3, 1, 3, 2, 1, false},
        {"up beats down", {kp8, kp2}, 4, 2, 5, 2, 1, false},
        // A direction at its limit stops the poll: the later tests are not tried.
        {"right at column 3 with up", {kp9}, 2, 3, 2, 3, 1, false},
        {"left at column 1 with up", {kp7}, 2, 1, 2, 1, 1, false},
        {"left at column 1 with down", {kp1}, 3, 1, 3, 1, 1, false},
        {"up at 5", {kp8}, 5, 2, 5, 2, 1, false},
        {"down at 1", {kp2}, 1, 2, 1, 2, 1, false},
    };
    for (const Case& c : cases) {
        for (const auto k : c.keys) tm.key(k, true);
        // The machine has to run for a while before the key events can be seen by the poll. The
        // state is reset only afterwards, so what is checked comes from this one poll.
        tm.runForMs(30);
        state = selection::SelectionState{};
        program.runParams.character = static_cast<std::uint16_t>(c.character);
        program.runParams.column = static_cast<std::uint16_t>(c.column);
        program.selection.pollJoystickSelection();
        EXPECT_EQ(program.runParams.character, c.newCharacter) << c.what;
        EXPECT_EQ(program.runParams.column, c.newColumn) << c.what;
        EXPECT_EQ(state.previousColumn, c.previousColumn) << c.what;
        EXPECT_EQ(state.characterChanged, c.newCharacter != c.character ? 1 : 0) << c.what;
        EXPECT_EQ(state.columnChanged, c.newColumn != c.column ? 1 : 0) << c.what;
        EXPECT_EQ(state.confirmed, c.confirmed ? 1 : 0) << c.what;
        // Keys left down would add their directions to the next case.
        for (const auto k : c.keys) tm.key(k, false);
        tm.runForMs(30);
    }
}

// Either button of stick A confirms on the selection screen, like the fire keys; a
// button held since the screen began does not.
TEST(SelectionStickTest, EitherStickButtonConfirms) {
    for (const int button : {1, 2}) {
        // The stick has to be in the configuration before the machine is built. A new machine for
        // each button also keeps the first button's press out of the second pass.
        machine::MachineConfig config = testsupport::TestMachine::defaultConfig();
        config.stickA = true;
        testsupport::TestMachine tm(config);
        RecordingScreen screen;
        frontend::Program program{tm.pc, screen};
        program.timer.installTimer();
        program.joysticks.startInput();
        program.runParams.inputDevice = 1;
        // At 2 and 2 there is room to move either way, so a stick position wrongly taken for a
        // direction would show in the checks below.
        program.runParams.character = 2;
        program.runParams.column = 2;
        const auto press = [&](bool down) {
            tm.gamePort().setStick(0, {true, 0, 0, button == 1 && down, button == 2 && down},
                                   tm.pc.now());
            tm.runForMs(30);
        };
        // A poll with no button down comes first, so the confirmation after the press can only
        // come from the press.
        program.selection.pollJoystickSelection();
        ASSERT_EQ(program.selection.state().confirmed, 0) << button;
        press(true);
        program.selection.pollJoystickSelection();
        EXPECT_EQ(program.selection.state().confirmed, 1) << button;
        EXPECT_EQ(program.runParams.character, 2) << button;
        EXPECT_EQ(program.runParams.column, 2) << button;
    }
}

// The cases sit on both sides of each limit. Columns change between x 100 and 101 and between 200
// and 201. Characters count up from the bottom in bands of 40 lines: y 160 to 199 is 1, 120 to 159
// is 2, and so on up to 0 to 39, which is 5.
TEST_F(SelectionTest, MousePollMapsScreenPixelsToColumnAndCharacter) {
    struct Case {
        int x, y, column, character;
    };
    const Case cases[] = {
        {100, 199, 1, 1}, {101, 160, 2, 1}, {200, 159, 2, 2}, {201, 120, 3, 2}, {0, 119, 1, 3},
        {319, 80, 3, 3},  {50, 79, 1, 4},   {150, 40, 2, 4},  {250, 39, 3, 5},  {16, 0, 1, 5},
    };
    for (const Case& c : cases) {
        state = selection::SelectionState{};
        program.runParams.character = 1;
        program.runParams.column = 1;
        tm.mouseDriver().setPosition(c.x, c.y);
        program.selection.pollMouseSelection();
        EXPECT_EQ(program.runParams.column, c.column) << c.x;
        EXPECT_EQ(program.runParams.character, c.character) << c.y;
        EXPECT_EQ(state.columnChanged, c.column != 1 ? 1 : 0) << c.x;
        EXPECT_EQ(state.characterChanged, c.character != 1 ? 1 : 0) << c.y;
        // This holds for every case: a changed column was 1 before, and an unchanged one leaves
        // the fresh state's 1.
        EXPECT_EQ(state.previousColumn, 1);
        EXPECT_EQ(state.confirmed, 0);
    }
}

TEST_F(SelectionTest, MouseButtonConfirmsWithoutApplyingThePosition) {
    for (const int button : {0, 1, 2}) {
        state = selection::SelectionState{};
        // Without a button this position would mean column 3 and character 5. Both staying at 1
        // shows that the button is tested before the position is used.
        tm.mouseDriver().setPosition(300, 0);
        tm.mouseDriver().setButton(button, true);
        program.selection.pollMouseSelection();
        EXPECT_EQ(state.confirmed, 1) << button;
        EXPECT_EQ(program.runParams.column, 1);
        EXPECT_EQ(program.runParams.character, 1);
        EXPECT_EQ(state.columnChanged + state.characterChanged, 0);
        tm.mouseDriver().setButton(button, false);
    }
}

TEST_F(SelectionTest, BankPortraitsAndCaptionsFollowTheCharacter) {
    for (const int character : {1, 2, 3, 4, 5, 0, 9}) {
        // Characters outside 1 to 5, here 0 and 9, fall back to bank 5 rather than indexing past
        // the caption sets.
        const int set = character >= 1 && character <= 4 ? character : 5;
        screen.calls.clear();
        program.runParams.character = static_cast<std::uint16_t>(character);
        program.selection.selectPortraitBank();
        EXPECT_EQ(state.currentBank, set) << character;
        program.selection.drawPortraits();
        program.selection.drawCaptions();
        Calls expected = portraits(set);
        append(expected, captions(program.messages.captions[static_cast<std::size_t>(set - 1)]));
        EXPECT_EQ(screen.calls, expected) << character;
    }
}

// The box colour is the third of the screen's colours, here 3 in place of the usual 15. Columns 0
// and 7 are treated as the third. The bank is set to 4 while the character stays at 1, so the
// portrait is shown to come from the bank.
TEST_F(SelectionTest, BoxAndPortraitRedrawFollowTheColumns) {
    screen.coloursUsed = {2, 0, 3};  // the CGA build's colours come from its screen
    state.currentBank = 4;
    for (const int column : {1, 2, 3, 0, 7}) {
        const int slot = column == 1 || column == 2 ? column : 3;
        screen.calls.clear();
        program.runParams.column = static_cast<std::uint16_t>(column);
        state.previousColumn = static_cast<std::uint16_t>(column);
        program.selection.drawHighlightBox();
        program.selection.redrawPreviousColumn();
        Calls expected = box(slot, 3);
        expected.push_back(RecordingScreen::line("portrait", {4, slot}));
        EXPECT_EQ(screen.calls, expected) << column;
    }
}

TEST_F(SelectionTest, ScreenStartDrawsTheFramesOncePerPage) {
    for (const bool survivesFlip : {false, true}) {
        screen.calls.clear();
        screen.survivesFlip = survivesFlip;
        state = selection::SelectionState{};
        program.runParams.inputDevice = 0;
        tm.mouseDriver().setPosition(50, 180);  // column 1, character 1
        // The press that ended the first pass is still down. It is released here so that the one
        // at 500 ms counts as new.
        tm.mouseDriver().setButton(0, false);
        tm.host.schedule(tm.pc.now() + machine::msToClocks(500),
                         [this] { tm.mouseDriver().setButton(0, true); });
        program.selection.runSelection();
        EXPECT_EQ(state.confirmed, 1);
        EXPECT_EQ(program.runParams.stopRequested, 0);
        // The CGA back buffer keeps the frames over the flip: they are drawn once.
        Calls expected = survivesFlip ? Calls{"picture frames", "flip"}
                                      : Calls{"picture frames", "flip", "picture frames"};
        // Only the frames depend on whether the screen survives a flip; the portraits, box and
        // captions are drawn for both pages either way.
        append(expected, setUp(1, 1));
        EXPECT_EQ(screen.calls, expected) << survivesFlip;
    }
}

TEST_F(SelectionTest, PressHeldOverFromThePreviousScreenIsNotAChoice) {
    enum : std::uint8_t { kp6 = 0x4D, space = 0x39, enter = 0x1C };
    struct Case {
        std::string_view what;
        int inputDevice;
        std::vector<std::uint8_t> heldKeys;  // down before the screen starts, up at 1000 ms
        int heldButton;                      // the same for a mouse button (-1: none)
        std::uint8_t newKey;                 // pressed at 1500 ms
        int newButton;
        int character, column;  // the choice confirmed
    };
    const Case cases[] = {
        // The held direction moves (and repeats); only the held fire waits for a release.
        {"space and right held", 1, {space, kp6}, -1, enter, -1, 1, 3},
        // The position applies while the held button is left out.
        {"left button held", 0, {}, 0, 0, 0, 5, 3},
        // Another button is a new press even while the first one is still held.
        {"left held, right pressed", 0, {}, 0, 0, 1, 5, 3},
    };
    for (const Case& c : cases) {
        state = selection::SelectionState{};
        program.runParams = records::RunParams{};
        program.runParams.inputDevice = static_cast<std::uint8_t>(c.inputDevice);
        tm.mouseDriver().setPosition(250, 10);  // column 3, character 5
        for (const auto k : c.heldKeys) tm.key(k, true);
        if (c.heldButton >= 0) tm.mouseDriver().setButton(c.heldButton, true);
        // The held keys or button must be down before the selection starts, or they would count as
        // new presses.
        tm.runForMs(30);
        const machine::Clocks begin = tm.pc.now();
        const auto after = [&](std::uint64_t ms) { return begin + machine::msToClocks(ms); };
        // True only in the last case, where button 0 stays down while button 1 is pressed. In the
        // case before it the same button is used, so it has to go up at 1000 ms to be pressed
        // again at 1500 ms.
        const bool keepHeld = c.heldButton >= 0 && c.newButton != c.heldButton;
        tm.host.schedule(after(1000), [&] {
            for (const auto k : c.heldKeys) tm.key(k, false);
            if (c.heldButton >= 0 && !keepHeld) tm.mouseDriver().setButton(c.heldButton, false);
        });
        tm.host.schedule(after(1500), [&] {
            if (c.newKey != 0) tm.key(c.newKey, true);
            if (c.heldButton >= 0) tm.mouseDriver().setButton(c.newButton, true);
        });
        program.selection.runSelection();
        EXPECT_EQ(state.confirmed, 1) << c.what;
        // An earlier end would mean that the held press had been taken as the choice.
        EXPECT_GE(tm.pc.now(), after(1500)) << c.what;
        EXPECT_EQ(program.runParams.character, c.character) << c.what;
        EXPECT_EQ(program.runParams.column, c.column) << c.what;
        if (c.newKey != 0) tm.key(c.newKey, false);
        for (const int b : {0, 1}) tm.mouseDriver().setButton(b, false);
        tm.runForMs(30);
    }
}

// The move at 1000 ms changes column and character in the same poll, from 1 and 1 to 3 and 5. The
// column is redrawn first, then everything is drawn again for the new character with the box
// already at column 3.
TEST_F(SelectionTest, MouseMoveInOnePollRedrawsTheColumnThenSetsUpTheCharacter) {
    program.runParams.inputDevice = 0;
    tm.mouseDriver().setPosition(50, 180);
    mouseAt(1000, 250, 10);
    clickAt(2000);
    program.selection.runSelection();
    EXPECT_EQ(program.runParams.column, 3);
    EXPECT_EQ(program.runParams.character, 5);
    EXPECT_EQ(state.previousColumn, 1);
    // The column redraw still uses the old character's bank.
    Calls expected = columnChange(1, 1, 3);
    append(expected, setUp(5, 3));
    EXPECT_EQ(afterStart(), expected);
}

// The presses are short and well apart, so each makes one step. The last press to the right meets
// the limit: it draws nothing and leaves the previous column at 2. The second column change uses
// bank 2, because the character has changed by then.
TEST_F(SelectionTest, EachChangeRedrawsOnlyWhatItChanged) {
    pressBetween(0x4D, 400, 500);    // right: column 1 -> 2
    pressBetween(0x48, 1000, 1100);  // up: character 1 -> 2
    pressBetween(0x4D, 1600, 1700);  // right: column 2 -> 3
    pressBetween(0x4D, 2200, 2300);  // right at column 3: nothing
    keyAt(2800, 0x39, true);         // fire
    program.selection.runSelection();
    EXPECT_EQ(program.runParams.character, 2);
    EXPECT_EQ(program.runParams.column, 3);
    EXPECT_EQ(state.previousColumn, 2);
    Calls expected = columnChange(1, 1, 2);
    append(expected, setUp(2, 2));
    append(expected, columnChange(2, 2, 3));
    EXPECT_EQ(afterStart(), expected);
}

// One press of 600 ms carries the choice from column 1 through 2 to 3, with a full column redraw
// for each step. Fire comes only after the release.
TEST_F(SelectionTest, HeldDirectionRepeats) {
    pressBetween(0x4D, 400, 1000);
    keyAt(1500, 0x39, true);
    program.selection.runSelection();
    EXPECT_EQ(program.runParams.column, 3);
    Calls expected = columnChange(1, 1, 2);
    append(expected, columnChange(1, 2, 3));
    EXPECT_EQ(afterStart(), expected);
}

// A quit key counts even when it was down before the selection started, unlike a held fire key.
// The run must end with a stop request and without a confirmed choice.
TEST_F(SelectionTest, QuitKeysWinOverFire) {
    for (const std::uint8_t quit : {0x01, 0x1E, 0x10}) {
        state = selection::SelectionState{};
        // The stop request from the previous pass is still set and has to be cleared, or the check
        // below would prove nothing.
        program.runParams.stopRequested = 0;
        tm.key(0x39, true);
        tm.key(quit, true);
        tm.runForMs(30);
        program.selection.runSelection();
        EXPECT_EQ(program.runParams.stopRequested, 1) << int(quit);
        EXPECT_EQ(state.confirmed, 0) << int(quit);
        tm.key(quit, false);
        tm.key(0x39, false);
        tm.runForMs(30);
    }
}

// The quit key works with the mouse as input device too. The position 150, 60 has been applied by
// then, and quitting does not put the choice back to 1 and 1.
TEST_F(SelectionTest, QuittingKeepsTheCurrentChoice) {
    program.runParams.inputDevice = 0;
    tm.mouseDriver().setPosition(150, 60);  // column 2, character 4
    keyAt(1000, 0x01, true);
    program.selection.runSelection();
    EXPECT_EQ(program.runParams.stopRequested, 1);
    EXPECT_EQ(program.runParams.character, 4);
    EXPECT_EQ(program.runParams.column, 2);
}

}  // namespace
