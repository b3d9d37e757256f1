// The main game as most players have it: a DOS program, run under DOSBox in the game
// folder with a configuration of ours (dosbox.conf, installed beside the first-start
// param.dat): the folder as C:, no echo, no banner left on the screen, DOSBox's own
// priority left at normal.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace launcher {

struct DosBoxRun {
    std::filesystem::path program;                      // DOSBox itself
    std::filesystem::path ourConfig;                    // the shipped dosbox.conf
    std::optional<std::filesystem::path> runConfig;     // this player's lines (runConfigText)
    std::optional<std::filesystem::path> playerConfig;  // --dosbox-conf: read last, so it wins
    bool fullscreen = false;
    std::string command;  // the DOS command line of the game
};

// DOSBox's arguments, the program first: our configuration, the run's, the player's, then
// the command and DOSBox's end after it. The launcher starts it in the game folder, which
// our configuration mounts as C: from there (so no path of the folder reaches the DOS
// command line).
std::vector<std::string> dosboxCommand(const DosBoxRun& run);

// Whether a --dos-game command can be one DOS command line, and why not: printable
// ASCII, 1 to 126 characters (DOS keeps 127 with the final CR).
platform::Result<> checkDosCommand(const std::string& command);

// The configuration written for each run (a file DOSBox reads after ours): captures
// (Ctrl-F5, Ctrl-Alt-F5) go to `captures`, never into the game folder; with `noMidi`, no
// MIDI device is looked for. An error when the path cannot stand in a configuration
// line.
platform::Result<std::string> runConfigText(const std::filesystem::path& captures, bool noMidi);

// Whether the system has nothing DOSBox's default MIDI device could open (Linux: no ALSA
// sequencer nor ALSA's loader of one, no OSS sequencer). DOSBox then plays without MIDI
// all the same, but libasound first prints a line of its own on the player's terminal
// ("ALSA lib seq_hw.c:... open /dev/snd/seq failed"). Windows: false (its MIDI has no such
// line).
bool noMidiDevice();

// Where DOSBox is looked for: `given` (the dosbox setting or --dosbox) when it names a
// file with a folder; otherwise that name, or dosbox, on PATH (Windows: dosbox.exe, also
// in the usual install folders). `lookedFor` says where, for the line of a failure.
struct DosBoxSearch {
    std::optional<std::filesystem::path> found;
    std::string lookedFor;
};
DosBoxSearch findDosBox(const std::optional<std::string>& given);

// Options the system's DOSBox wants as well (Windows: no console window of its own).
std::vector<std::string> dosboxSystemOptions();

// Asks DOSBox's window into the middle of the screen, where the front-end's window was
// (unless the player's environment says otherwise): without a window manager the keyboard
// goes to the window under the pointer, and DOSBox's would open in a corner.
void placeDosBoxWindow();

// DOSBox run as root sets the priority of its whole process group, the launcher's with
// it (and so of every later front-end). Taken at the start, and put back after each run.
class OwnPriority {
  public:
    OwnPriority();
    // True when DOSBox had changed it (and it was put back).
    bool restore() const;

  private:
    int nice_ = 0;
    bool known_ = false;
};

}  // namespace launcher
