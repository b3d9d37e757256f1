/*
 * Reads, checks and edits a settings file of 'key = value' lines; the kKeys table decides which
 * keys exist, how a value is checked and which program uses it. parseSettings keeps the good
 * values and lists the bad lines. settingsAsArguments turns values into command-line options, and
 * takeArguments goes the other way. To save, updatedSettings has withSetting change single lines
 * of the old text, while formatSettings writes a new one, and replaceSettingsFile puts the result
 * on disk.
 */
#include "hosts/Settings.h"

#include <array>
#include <charconv>

#include "hosts/MessageText.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace hosts {

namespace {

constexpr std::string_view kProgramFolder = "orbalon-frontend";

// One line a key. The front-end's keys are its host options; the launcher's its own.
constexpr std::array kKeys = {
    SettingKey{"fullscreen", SettingKind::flag, SettingUser::frontEnd,
               "start in fullscreen (yes or no)"},
    SettingKey{"integer-scale", SettingKind::flag, SettingUser::frontEnd,
               "scale the picture by whole multiples only (yes or no)"},
    SettingKey{"square-pixels", SettingKind::flag, SettingUser::frontEnd,
               "square pixels instead of the 4:3 aspect of the monitor (yes or no)"},
    SettingKey{"window-size", SettingKind::size, SettingUser::frontEnd,
               "the window's size, WIDTHxHEIGHT; the window keeps its last size here"},
    SettingKey{"soundfont", SettingKind::path, SettingUser::frontEnd,
               "the General MIDI synthesizer's SoundFont file"},
    SettingKey{"midi-port", SettingKind::text, SettingUser::frontEnd,
               "the port the MIDI music goes to (ALSA: CLIENT:PORT; Windows: an output's number)"},
    SettingKey{"audio-latency", SettingKind::number, SettingUser::frontEnd,
               "how long sound is queued ahead of what is heard, in ms (20 to 500)",
               kLeastAudioLatencyMs, kMostAudioLatencyMs},
    SettingKey{"volume", SettingKind::number, SettingUser::frontEnd,
               "the sound's volume in per cent (0 to 100)", 0, kMostVolumePercent},
    SettingKey{"cga", SettingKind::flag, SettingUser::launcher,
               "frontend_launch: run frontend_cga instead of frontend_ega (yes or no)"},
    SettingKey{"dir", SettingKind::path, SettingUser::launcher,
               "frontend_launch: the game folder to play in"},
    SettingKey{"dos-game", SettingKind::text, SettingUser::launcher,
               "frontend_launch: the main game's DOS command, run under DOSBox (GAME.EXE)"},
    SettingKey{"dosbox", SettingKind::program, SettingUser::launcher,
               "frontend_launch: the DOSBox program (default: dosbox found on PATH)"},
    SettingKey{"dosbox-conf", SettingKind::path, SettingUser::launcher,
               "frontend_launch: the player's own DOSBox configuration, read after ours"},
};

// Blanks alone give an empty view. The line feed is not in the set because linesOf has already cut
// there.
std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The text without a UTF-8 byte-order mark before it, which some editors write.
std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    return text;
}

// The file's lines, without their line ends.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // On a last line without a line feed this is npos: substr then takes the rest and the loop
        // ends. A line feed at the very end adds no empty line after it.
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A file written on Windows ends its lines with CR LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

// A line without its comment.
std::string_view withoutComment(std::string_view line) {
    const auto hash = line.find('#');
    return hash == std::string_view::npos ? line : line.substr(0, hash);
}

// The file's text in a message: escaped where it is not printable, cut where it is long.
std::string quoted(std::string_view s) {
    return "'" + messageText(s) + "'";
}

// Changes ASCII letters one for one, so positions stay the same: parseWindowSize finds the 'x' in
// the lowered copy and cuts the original there.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// from_chars accepts no blank and, for an unsigned type, no sign, and it reports overflow as an
// error. The test of `end` refuses what is left over: '50%' fails although 50 was read.
bool wholeNumber(std::string_view s, unsigned long& out) {
    if (s.empty()) return false;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    return error == std::errc{} && end == s.data() + s.size();
}

// The value as the program takes it, or an empty optional with the reason.
std::optional<std::string> checkedValue(const SettingKey& key, std::string_view value,
                                        std::string& reason) {
    if (value.empty()) {
        reason = "no value";
        return std::nullopt;
    }
    // Flags, sizes and numbers come out in one spelling, so later code can compare plain strings:
    // 'ON' becomes 'yes', '050' becomes '50' and '1280X720' becomes '1280x720'.
    switch (key.kind) {
        case SettingKind::flag: {
            const std::string v = lowered(value);
            if (v == "yes" || v == "on" || v == "true" || v == "1") return "yes";
            if (v == "no" || v == "off" || v == "false" || v == "0") return "no";
            reason = quoted(value) + " is not yes or no";
            return std::nullopt;
        }
        case SettingKind::size: {
            const auto size = parseWindowSize(value);
            if (!size) {
                reason = quoted(value) + " is not WIDTHxHEIGHT (320x200 or more)";
                return std::nullopt;
            }
            return std::to_string(size->width) + "x" + std::to_string(size->height);
        }
        case SettingKind::number: {
            unsigned long n = 0;
            if (!wholeNumber(value, n) || n < key.least || n > key.most) {
                reason = quoted(value) + " is not a whole number from " +
                         std::to_string(key.least) + " to " + std::to_string(key.most);
                return std::nullopt;
            }
            return std::to_string(n);
        }
        // Taken as written: whether the file or program exists is not asked here, and a '~' is
        // left for expandHome.
        case SettingKind::path:
        case SettingKind::program:
        case SettingKind::text:
            return std::string(value);
    }
    return std::nullopt;
}

// Tries `xdg`, then `fallback` under `home`, and gives nothing when neither is absolute. With xdg
// 'conf', home '/home/player' and fallback '.config' the result is
// /home/player/.config/orbalon-frontend.
std::optional<std::filesystem::path> xdgFolder(const char* xdg, const char* home,
                                               const char* fallback) {
    // A relative XDG path is invalid and ignored, as the base-directory rules say (on
    // Windows, C:\Users\... is as absolute as /home/... is).
    const auto absolute = [](const char* path) {
        // The '/' is tested by itself because on Windows is_absolute is false for a path without a
        // drive or server name.
        return path != nullptr && (path[0] == '/' || platform::pathFromUtf8(path).is_absolute());
    };
    if (absolute(xdg)) return platform::pathFromUtf8(xdg) / kProgramFolder;
    if (absolute(home)) return platform::pathFromUtf8(home) / fallback / kProgramFolder;
    return std::nullopt;
}

}  // namespace

// '1280X720' is cut at index 4 into 1280 and 720. In '640x480x2' the part after the first 'x' is
// no whole number, so the result is empty.
std::optional<WindowSize> parseWindowSize(std::string_view text) {
    const auto x = lowered(text).find('x');
    unsigned long w = 0, h = 0;
    if (x == std::string::npos || !wholeNumber(text.substr(0, x), w) ||
        !wholeNumber(text.substr(x + 1), h))
        return std::nullopt;
    // Both limits are allowed sizes, and the upper one makes sure that the casts below fit an int.
    if (w < 320 || h < 200 || w > 16384 || h > 16384) return std::nullopt;
    return WindowSize{static_cast<int>(w), static_cast<int>(h)};
}

std::span<const SettingKey> settingKeys() {
    return kKeys;
}

// The pointer is into the constant table, so it stays valid for the whole run. Names must match
// exactly, upper and lower case included; null means there is no such key.
const SettingKey* findSettingKey(std::string_view name) {
    for (const SettingKey& key : kKeys)
        if (key.name == name) return &key;
    return nullptr;
}

// A bad line costs only itself: it is listed and reading goes on. When a key comes twice the later
// good value wins, and a later bad one leaves the earlier value in place.
SettingsRead parseSettings(std::string_view text) {
    SettingsRead read;
    int number = 0;
    for (std::string_view line : linesOf(withoutByteOrderMark(text))) {
        // Counted before blank and comment lines are skipped, so that a message gives the number
        // an editor shows.
        ++number;
        line = trimmed(withoutComment(line));
        if (line.empty()) continue;
        // Only the first '=' divides the line, so a value may contain more of them.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            read.problems.push_back({number, {}, "not 'key = value'"});
            continue;
        }
        const std::string_view name = trimmed(line.substr(0, equals));
        const SettingKey* key = findSettingKey(name);
        if (key == nullptr) {
            // The key field stays empty here, as for a line without '='; the name is only in the
            // message. A bad value below does carry its key, which lets loadProgramSettings find
            // the program it belongs to.
            read.problems.push_back({number, {}, "unknown key " + quoted(name)});
            continue;
        }
        std::string reason;
        const auto value = checkedValue(*key, trimmed(line.substr(equals + 1)), reason);
        if (!value) {
            read.problems.push_back({number, std::string(name), std::string(name) + ": " + reason});
            continue;
        }
        read.values[std::string(name)] = *value;
    }
    return read;
}

// Replaces a '~' that stands alone or before a '/', and only in paths and programs. With home
// '/home/player', '~/gm.sf2' becomes '/home/player/gm.sf2', while '~other/gm.sf2' stays. A home
// that is null or does not begin with '/' changes nothing.
void expandHome(SettingValues& values, const char* home) {
    if (home == nullptr || home[0] != '/') return;
    for (auto& [name, value] : values) {
        const SettingKey* key = findSettingKey(name);
        if (key == nullptr || (key->kind != SettingKind::path && key->kind != SettingKind::program))
            continue;
        if (value == "~") {
            value = home;
        } else if (value.rfind("~/", 0) == 0) {
            // generic_u8string gives '/' between folders on Windows too; its char8_t units are
            // then copied one by one into the plain string.
            const std::u8string joined =
                (platform::pathFromUtf8(home) / platform::pathFromUtf8(value.substr(2)))
                    .generic_u8string();
            value.assign(joined.begin(), joined.end());
        }
    }
}

// Keeps a file that cannot be read apart from one that is not there. The first is an error, on
// which callers leave the file alone; the second gives an empty result, and callers may write a
// new file.
platform::Result<SettingsRead> readSettingsFile(const std::filesystem::path& path) {
    const platform::Result<std::optional<std::string>> file =
        platform::readWholeFile(path, kMostSettingsBytes);
    if (!file) return file.error();
    if (!*file) return SettingsRead{};
    SettingsRead read = parseSettings(**file);
    read.exists = true;
    // The whole text, comments and bad lines included, because saving edits this text and does not
    // build it again from the values.
    read.text = **file;
    return read;
}

std::optional<std::filesystem::path> settingsFilePath(const char* xdgConfigHome, const char* home) {
    auto folder = xdgFolder(xdgConfigHome, home, ".config");
    if (!folder) return std::nullopt;
    return *folder / "settings";
}

std::optional<std::filesystem::path> userDataFolder(const char* xdgDataHome, const char* home) {
    return xdgFolder(xdgDataHome, home, ".local/share");
}

// The options follow the order of kKeys. A flag set to 'no' gives nothing, just like a key that is
// absent; any other key gives two arguments, such as '--volume' and '50'.
std::vector<std::string> settingsAsArguments(const SettingValues& values, SettingUser user) {
    std::vector<std::string> arguments;
    for (const SettingKey& key : kKeys) {
        const auto found = values.find(key.name);
        if (key.user != user || found == values.end()) continue;
        if (key.kind == SettingKind::flag) {
            if (found->second == "yes") arguments.push_back("--" + std::string(key.name));
        } else {
            arguments.push_back("--" + std::string(key.name));
            arguments.push_back(found->second);
        }
    }
    return arguments;
}

// Lays the options over `values`, a repeated one replacing the one before. Options that are not
// keys of `user` are passed over without a message.
void takeArguments(SettingValues& values, const std::vector<std::string>& arguments,
                   SettingUser user) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (arg == "--") break;  // what follows belongs to another program
        if (arg.substr(0, 2) != "--") continue;
        std::string_view name = arg.substr(2);
        bool negated = false;
        // The full name is looked up first, so a key whose own name began with 'no-' would still
        // be found. '--no-fullscreen' is no key, so it sets fullscreen to 'no'.
        if (name.substr(0, 3) == "no-" && findSettingKey(name) == nullptr) {
            name = name.substr(3);
            negated = true;
        }
        const SettingKey* key = findSettingKey(name);
        if (key == nullptr || key->user != user) continue;
        if (key->kind == SettingKind::flag) {
            values[std::string(name)] = negated ? "no" : "yes";
        } else if (!negated && i + 1 < arguments.size()) {
            // A file named on this command line is kept wherever the next run starts.
            const std::string& value = arguments[++i];
            // Such a value is kept with its '~', which expandHome resolves after reading. Made
            // absolute here it would get the current folder in front of the '~'.
            const bool inHome = value == "~" || value.rfind("~/", 0) == 0;
            std::error_code error;
            const std::filesystem::path absolute =
                std::filesystem::absolute(platform::pathFromUtf8(value), error);
            // A program named without a slash, such as 'dosbox', is not a path and must stay a
            // bare name; './dosbox' is one and is made absolute.
            const bool isPath =
                key->kind == SettingKind::path || (key->kind == SettingKind::program &&
                                                   value.find_first_of("/\\") != std::string::npos);
            values[std::string(name)] = isPath && !value.empty() && !inHome && !error
                                            ? platform::utf8FromPath(absolute)
                                            : value;
        }
    }
}

std::string formatSettings(const SettingValues& values) {
    std::string text =
        "# Settings of the Orbalon front-end (frontend_ega, frontend_cga) and of\n"
        "# frontend_launch. One 'key = value' a line; '#' starts a comment. Every key is\n"
        "# the long command-line option of the same name, and an option given on the\n"
        "# command line takes the place of its key here.\n";
    for (const SettingKey& key : kKeys) {
        text += "\n# " + std::string(key.about) + "\n";
        const auto found = values.find(key.name);
        if (found == values.end()) {
            // withSetting looks for exactly this form when it fills in a key, so the two must
            // change together.
            text += "# " + std::string(key.name) + " =\n";
        } else {
            text += std::string(key.name) + " = " + found->second + "\n";
        }
    }
    return text;
}

// Gives back `text` with one key set. It replaces the last active line of the key, or else its
// last empty placeholder, or else adds the key at the end under its `about` comment. With the
// value 70, '# volume =' becomes 'volume = 70'.
std::string withSetting(std::string_view text, std::string_view key, std::string_view value,
                        std::string_view about) {
    const std::string_view body = withoutByteOrderMark(text);
    const std::vector<std::string_view> lines = linesOf(body);
    const std::string line = std::string(key) + " = " + std::string(value);
    const std::string placeholder = "# " + std::string(key) + " =";
    std::optional<std::size_t> at, empty;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view content = withoutComment(lines[i]);
        const auto equals = content.find('=');
        // The last match is kept because parseSettings lets the last line win: a new value in an
        // earlier line would have no effect.
        if (equals != std::string_view::npos && trimmed(content.substr(0, equals)) == key) at = i;
        if (trimmed(lines[i]) == placeholder) empty = i;
    }
    if (!at) at = empty;
    // Puts back the byte-order mark that `body` lacks: three bytes, or none when there was no
    // mark.
    std::string out(text.substr(0, text.size() - body.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // An `at` without a value equals no index, so then every line is copied as it is.
        out += at == i ? std::string_view(line) : lines[i];
        // The last line gets a line feed even if it had none, so a key added below starts on a
        // line of its own.
        out += '\n';
    }
    if (!at) {
        if (!about.empty()) {
            // Sets the new key off with a blank line, unless the file is empty or already ends in
            // one.
            if (!lines.empty() && !trimmed(lines.back()).empty()) out += '\n';
            out += "# " + std::string(about) + "\n";
        }
        out += line + "\n";
    }
    return out;
}

// Changes or adds only the keys whose values differ, one withSetting call each, so the player's
// own comments and order stay. A key missing from `after` keeps its line.
std::string updatedSettings(std::string_view text, const SettingValues& before,
                            const SettingValues& after, const char* home) {
    // `before` was expanded when it was loaded, so `after` must be too before they are compared.
    // If the file and the command line both say '~/gm.sf2', the two count as equal and the line
    // stays. A line that does change gets the value with its '~'.
    SettingValues expanded = after;
    expandHome(expanded, home);
    std::string out(text);
    for (const SettingKey& key : kKeys) {
        const auto now = after.find(key.name);
        if (now == after.end()) continue;
        const auto was = before.find(key.name);
        if (was != before.end() && was->second == expanded.at(now->first)) continue;
        out = withSetting(out, key.name, now->second, key.about);
    }
    return out;
}

platform::Result<> replaceSettingsFile(const std::filesystem::path& path,
                                       const std::string& contents) {
    std::error_code made;
    // The first save may find no folder yet. One that is already there is no error, so `made` is
    // set only when the folder cannot be made.
    std::filesystem::create_directories(path.parent_path(), made);
    if (made)
        return platform::Error{platform::utf8FromPath(path.parent_path()) + ": " + made.message()};
#ifdef _WIN32
    // Notepad and the other editors of Windows read and keep CR LF.
    std::string text;
    for (const char c : contents) {
        if (c == '\n') text += '\r';
        text += c;
    }
    return platform::replaceFile(path, text);
#else
    return platform::replaceFile(path, contents);
#endif
}

}  // namespace hosts
