#include "hosts/ProgramSettings.h"

#include <cstdio>
#include <cstdlib>

#include "hosts/MessageText.h"
#include "platform/Text.h"

namespace hosts {

namespace {

// The folder of the player's settings folders: XDG_CONFIG_HOME; on Windows, which sets no
// such variable, the player's application data (APPDATA) when it is not set.
std::optional<std::string> configHome() {
    std::optional<std::string> xdg = platform::environmentValue("XDG_CONFIG_HOME");
#ifdef _WIN32
    if (!xdg || xdg->empty()) return platform::environmentValue("APPDATA");
#endif
    return xdg;
}

const char* text(const std::optional<std::string>& value) {
    return value ? value->c_str() : nullptr;
}

}  // namespace

ProgramSettings loadProgramSettings(const char* program, SettingUser user) {
    ProgramSettings settings;
    const std::optional<std::string> home = platform::environmentValue("HOME");
    settings.path = settingsFilePath(text(configHome()), text(home));
    if (!settings.path) return settings;
    const SettingsRead read = readSettingsFile(*settings.path);
    settings.exists = read.exists;
    settings.text = read.text;
    settings.error = read.error;
    if (!read.error.empty()) {
        if (user == SettingUser::frontEnd) {
            std::fprintf(stderr, "%s: cannot read %s (%s); going on without it\n", program,
                         platform::utf8FromPath(*settings.path).c_str(), read.error.c_str());
        }
        return settings;
    }
    for (const SettingProblem& problem : read.problems) {
        const SettingKey* key = findSettingKey(problem.key);
        const SettingUser owner = key != nullptr ? key->user : SettingUser::frontEnd;
        if (owner != user) continue;
        std::fprintf(stderr, "%s: %s:%d: %s (line ignored)\n", program,
                     platform::utf8FromPath(*settings.path).c_str(), problem.line,
                     problem.message.c_str());
    }
    settings.values = read.values;
    expandHome(settings.values, text(home));
    return settings;
}

std::vector<std::string> withSettings(const ProgramSettings& settings, SettingUser user,
                                      const std::vector<std::string>& commandLine) {
    std::vector<std::string> arguments = settingsAsArguments(settings.values, user);
    arguments.insert(arguments.end(), commandLine.begin(), commandLine.end());
    return arguments;
}

int writeProgramSettings(const char* program, const ProgramSettings& settings,
                         const std::vector<std::string>& commandLine, SettingUser user) {
    constexpr int kFailed = 2;
    if (!settings.path) {
        std::fprintf(stderr, "%s: no settings file without HOME or XDG_CONFIG_HOME\n", program);
        return kFailed;
    }
    const std::string shown = settings.path->string();
    if (!settings.error.empty()) {
        std::fprintf(stderr,
                     "%s: cannot write the settings: %s cannot be read (%s); left as it is\n",
                     program, shown.c_str(), settings.error.c_str());
        return kFailed;
    }
    SettingValues values = settings.values;
    takeArguments(values, commandLine, user);
    const std::string text = settings.exists ? updatedSettings(settings.text, settings.values,
                                                               values, std::getenv("HOME"))
                                             : formatSettings(values);
    std::string error;
    if (!replaceSettingsFile(*settings.path, text, error)) {
        std::fprintf(stderr, "%s: cannot write the settings: %s\n", program,
                     messageText(error, 400).c_str());
        return kFailed;
    }
    std::printf("%s: wrote %s\n", program, shown.c_str());
    return 0;
}

void saveWindowSize(const char* program, const ProgramSettings& settings, WindowSize size) {
    if (!settings.path) return;
    // The file as it is now (another run may have changed it), not as it was read; one
    // that is there but cannot be read is left alone.
    const SettingsRead now = readSettingsFile(*settings.path);
    if (!now.error.empty()) {
        std::fprintf(stderr, "%s: cannot keep the window's size: %s cannot be read (%s)\n", program,
                     platform::utf8FromPath(*settings.path).c_str(), now.error.c_str());
        return;
    }
    const std::string value = std::to_string(size.width) + "x" + std::to_string(size.height);
    const SettingKey* key = findSettingKey("window-size");
    std::string reason;
    if (!replaceSettingsFile(*settings.path, withSetting(now.text, key->name, value, key->about),
                             reason)) {
        std::fprintf(stderr, "%s: cannot keep the window's size: %s\n", program,
                     messageText(reason, 400).c_str());
    }
}

}  // namespace hosts
