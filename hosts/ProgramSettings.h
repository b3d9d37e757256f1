// The settings file as a program uses it: found through the environment, read at the
// start with one line on stderr for each bad line, and written back on request.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosts/Settings.h"

namespace hosts {

struct ProgramSettings {
    std::optional<std::filesystem::path> path;  // none without a home folder
    SettingValues values;
    bool exists = false;
    std::string text;   // the file as it was read
    std::string error;  // why a file that is there could not be read
};

// Reads the file and says on stderr what is wrong with the lines `user` is the one to
// tell about (the front-end: its own keys and unknown ones; the launcher: its own).
ProgramSettings loadProgramSettings(const char* program, SettingUser user);
// The file's keys for `user` as options, then the command line, which so wins.
std::vector<std::string> withSettings(const ProgramSettings& settings, SettingUser user,
                                      const std::vector<std::string>& commandLine);
// --write-settings: the keys the command line sets written into the file, every other
// line kept (a new file gets every key with its comment). The exit code: 0, or the
// failure's when it cannot be written or a file that is there cannot be read (one line
// on stderr).
int writeProgramSettings(const char* program, const ProgramSettings& settings,
                         const std::vector<std::string>& commandLine, SettingUser user);
// The window's last size into the file, every other line kept; a failure is one line.
void saveWindowSize(const char* program, const ProgramSettings& settings, WindowSize size);

}  // namespace hosts
