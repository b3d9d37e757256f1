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
};

// Reads the file and says on stderr what is wrong with the lines `user` is the one to
// tell about (the front-end: its own keys and unknown ones; the launcher: its own).
ProgramSettings loadProgramSettings(const char* program, SettingUser user);
// The file's keys for `user` as options, then the command line, which so wins.
std::vector<std::string> withSettings(const ProgramSettings& settings, SettingUser user,
                                      const std::vector<std::string>& commandLine);
// --write-settings: the file's values with those of the command line, written whole.
// The exit code: 0, or 1 when it cannot be written (said on stderr).
int writeProgramSettings(const char* program, const ProgramSettings& settings,
                         const std::vector<std::string>& commandLine, SettingUser user);
// The window's last size into the file, every other line kept; a failure is one line.
void saveWindowSize(const char* program, const ProgramSettings& settings, WindowSize size);

}  // namespace hosts
