#include "frontend/Program.h"

#include "frontend/ParamFiles.h"
#include "machine/DosServices.h"
#include "machine/Pc.h"
#include "machine/Unwinding.h"

namespace frontend {

Program::Program(machine::Pc& m, video::Screen& s)
    : machine(m),
      screen(s),
      messages(video::findMessages(data::messageTable())),
      timer(m),
      keyboard(m),
      joysticks(m, keyboard),
      mouse(m, runParams.inputDevice, keyboard, joysticks),
      sound(m, timer),
      highScores({.screen = s,
                  .messages = messages,
                  .timer = timer,
                  .keyboard = keyboard,
                  .mouse = mouse,
                  .runParams = runParams,
                  .scoreTable = scoreTable}),
      selection({.screen = s,
                 .messages = messages,
                 .timer = timer,
                 .keyboard = keyboard,
                 .joysticks = joysticks,
                 .mouse = mouse,
                 .runParams = runParams}) {}

void Program::runFrontEnd() {
    bool filesRead = false;
    try {
        screen.initDisplay();
        readRunParams(machine.dos(), runParams);
        readScoreTable(machine.dos(), scoreTable);
        filesRead = true;
        if (runParams.stopRequested != 1) runScreens();
    } catch (const machine::StopRequested&) {
        // The window was closed, a signal came or a break key was read: the run ends
        // the way a quit key ends it.
        runParams.stopRequested = 1;
    }
    shutDown(filesRead);
}

void Program::runScreens() {
    timer.installTimer();
    joysticks.startInput();
    mouse.initMouse();
    sound.startSound(runParams.soundSetting);
    if (runParams.firstRun == 1) {
        timer.waitTicks(1);
        screen.drawPicture(video::Picture::logo);
        screen.flipPages();
        timer.waitTicks(150);
        screen.drawPicture(video::Picture::title);
        screen.flipPages();
        timer.waitTicks(100);
    } else {
        highScores.runHighScores();
    }
    selection.runSelection();
}

void Program::shutDown(bool filesRead) {
    // From here the run ends in order whatever the host asks for meanwhile.
    machine.holdStops();
    keyboard.stopInput();
    sound.stopSound();
    timer.removeTimer();
    // A stop that came before the files were read (a signal at the very start) leaves
    // them as they were: what the program holds of them then is its defaults or half a
    // record, and writing that would lose the player's choice and scores.
    if (filesRead) {
        writeRunParams(machine.dos(), runParams);
        writeScoreTable(machine.dos(), scoreTable);
    }
    machine.dos().terminate(runParams.stopRequested);
}

}  // namespace frontend
