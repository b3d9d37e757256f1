// One run of the front-end: every module's state, created afresh for each run, wired to
// one machine and one screen.
#pragma once

#include "data/Assets.h"
#include "frontend/HighScores.h"
#include "input/Joysticks.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "machine/MachineFwd.h"
#include "records/RunRecords.h"
#include "selection/SelectionScreen.h"
#include "sound/Sound.h"
#include "timing/Timer.h"
#include "video/Screen.h"
#include "video/shared/GlyphText.h"

namespace frontend {

struct Program {
    Program(machine::Pc& machine, video::Screen& screen);

    // The main routine: never returns; ends the process through DOS with the exit code.
    [[noreturn]] void runFrontEnd();

    machine::Pc& machine;
    video::Screen& screen;
    video::Messages messages;
    records::RunParams runParams;
    records::ScoreTable scoreTable;
    timing::Timer timer;
    input::Keyboard keyboard;
    input::Joysticks joysticks;
    input::Mouse mouse;
    sound::Sound sound;
    HighScores highScores;
    selection::SelectionScreen selection;

  private:
    void runScreens();
    // filesRead: both game files were read (or found missing) before the run ended.
    [[noreturn]] void shutDown(bool filesRead);
};

}  // namespace frontend
