// The settings file that both programs read at start: one `key = value` a line, `#`
// comments. Every key is a long command-line option without its dashes, so a setting
// reaches a program as the option would, placed before the command line, and an option
// given there takes its place.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace hosts {

enum class SettingKind {
    flag,     // yes or no (also on/off, true/false, 1/0); no is the option's absence
    text,     // any text without line breaks
    path,     // a file
    program,  // a program: a bare name is looked for on PATH, a name with a folder is a path
    size,     // WIDTHxHEIGHT in pixels
    number,   // a whole number
};

// Which program takes the key as an option: the front-end or the launcher.
enum class SettingUser { frontEnd, launcher };

struct SettingKey {
    std::string_view name;
    SettingKind kind;
    SettingUser user;
    std::string_view about;  // the comment written above it by --write-settings
    // A number's range.
    unsigned long least = 0;
    unsigned long most = 0xFFFFFFFF;
};

// The audio queue's target a host accepts, in milliseconds (--audio-latency).
inline constexpr unsigned kLeastAudioLatencyMs = 20;
inline constexpr unsigned kMostAudioLatencyMs = 500;

// The sound's volume in per cent (--volume).
inline constexpr unsigned kMostVolumePercent = 100;

// Every key the file may hold, in the order --write-settings writes them.
std::span<const SettingKey> settingKeys();
const SettingKey* findSettingKey(std::string_view name);

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};
// WIDTHxHEIGHT, 320x200 to 16384x16384.
std::optional<WindowSize> parseWindowSize(std::string_view text);

// Key to value, as read (flags as "yes" or "no").
using SettingValues = std::map<std::string, std::string, std::less<>>;

struct SettingProblem {
    int line = 0;
    std::string key;  // the known key the line was about; empty for an unknown key
    std::string message;
};

struct SettingsRead {
    SettingValues values;
    std::vector<SettingProblem> problems;
    bool exists = false;
    std::string text;  // the file as it was read
};

// The most of a settings file a program reads: a longer one counts as unreadable.
inline constexpr std::size_t kMostSettingsBytes = 64 * 1024;

// A bad line is a problem and changes nothing else; the last line of a key wins. A UTF-8
// byte-order mark before the first line is skipped.
SettingsRead parseSettings(std::string_view text);
// Paths written as ~ or ~/... are taken from the home folder (left as they are without
// one).
void expandHome(SettingValues& values, const char* home);
// A missing file is no settings and no problem. Only a regular file of at most
// kMostSettingsBytes is read: a FIFO, a device, a folder or a longer file is an error
// (the file is there but cannot be read).
platform::Result<SettingsRead> readSettingsFile(const std::filesystem::path& path);

// $XDG_CONFIG_HOME/orbalon-frontend/settings, else ~/.config/orbalon-frontend/settings;
// nothing without either (a relative XDG_CONFIG_HOME counts as unset).
std::optional<std::filesystem::path> settingsFilePath(const char* xdgConfigHome, const char* home);
// The program's folder under $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> userDataFolder(const char* xdgDataHome, const char* home);

// The options a program's keys stand for, to go before its own command line.
std::vector<std::string> settingsAsArguments(const SettingValues& values, SettingUser user);
// Takes over the keys of `user` that a command line sets (--key [value], --no-key for a
// flag), so that --write-settings writes what the run would use; a relative path is
// made absolute (one in the home folder, ~ or ~/..., is kept as it is spelled).
void takeArguments(SettingValues& values, const std::vector<std::string>& arguments,
                   SettingUser user);

// The whole file: every key with its comment; a key without a value stays commented out.
std::string formatSettings(const SettingValues& values);
// The text with the key's line set to value: the last such line, else the key's empty
// line as formatSettings writes it ("# key ="), else one more at the end, with `about`
// as a comment above it when given. Every other line stays as it was, a byte-order mark
// too.
std::string withSetting(std::string_view text, std::string_view key, std::string_view value,
                        std::string_view about = {});
// --write-settings over a file that is there: the lines of the keys whose value differs
// between `before` (the file's, home folder expanded) and `after` (as the command line
// spells it) set with withSetting; the player's comments, unknown lines and spellings
// (~/...) stay.
std::string updatedSettings(std::string_view text, const SettingValues& before,
                            const SettingValues& after, const char* home);

// Writes a file whole or not at all through the platform's whole-file writer (a link's
// target replaced, its mode kept, a read-only file left alone), making its folder.
platform::Result<> replaceSettingsFile(const std::filesystem::path& path,
                                       const std::string& contents);

}  // namespace hosts
