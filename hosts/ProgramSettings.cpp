/*
 * Connects a program with its settings file: finds it through the environment, reads it, reports
 * its problems and writes changes back. loadProgramSettings comes first, and the ProgramSettings
 * it returns feeds the other three functions. Its path, error and text tell them whether there is
 * a file to write, whether it must be left alone and what to edit.
 */
#include "hosts/ProgramSettings.h"

#include <cstdio>
#include <cstdlib>

#include "hosts/MessageText.h"
#include "platform/Console.h"
#include "platform/Text.h"

namespace hosts {

namespace {

// The folder of the player's settings folders: XDG_CONFIG_HOME; on Windows, which sets no
// such variable, the player's application data (APPDATA) when it is not set.
std::optional<std::string> configHome() {
    std::optional<std::string> xdg = platform::environmentValue("XDG_CONFIG_HOME");
#ifdef _WIN32
    // A variable that is set but empty counts as not set here.
    if (!xdg || xdg->empty()) return platform::environmentValue("APPDATA");
#endif
    return xdg;
}

// The pointer lasts only as long as `value`. The temporary from configHome() in
// loadProgramSettings lives until settingsFilePath has returned, which is long enough.
const char* text(const std::optional<std::string>& value) {
    return value ? value->c_str() : nullptr;
}

}  // namespace

ProgramSettings loadProgramSettings(const char* program, SettingUser user) {
    ProgramSettings settings;
    const std::optional<std::string> home = platform::environmentValue("HOME");
    settings.path = settingsFilePath(text(configHome()), text(home));
    if (!settings.path) return settings;
    const platform::Result<SettingsRead> read = readSettingsFile(*settings.path);
    if (!read) {
        // The file counts as there although nothing was read; together with `error` this makes
        // writeProgramSettings refuse to replace it.
        settings.exists = true;
        settings.error = read.error().message;
        if (user == SettingUser::frontEnd) {
            std::fprintf(stderr, "%s: cannot read %s (%s); going on without it\n", program,
                         platform::utf8FromPath(*settings.path).c_str(), settings.error.c_str());
        }
        return settings;
    }
    settings.exists = read->exists;
    settings.text = read->text;
    for (const SettingProblem& problem : read->problems) {
        // A line without '=' has an empty key, which is found no more than an unknown one, so both
        // fall to the front-end.
        const SettingKey* key = findSettingKey(problem.key);
        const SettingUser owner = key != nullptr ? key->user : SettingUser::frontEnd;
        if (owner != user) continue;
        std::fprintf(stderr, "%s: %s:%d: %s (line ignored)\n", program,
                     platform::utf8FromPath(*settings.path).c_str(), problem.line,
                     problem.message.c_str());
    }
    settings.values = read->values;
    // Only the values are expanded. settings.text keeps a '~' as the player wrote it, and that
    // text is what gets edited later.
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
    if (!settings.path)
        return platform::sayFailure(program, "no settings file without HOME or XDG_CONFIG_HOME");
    const std::string shown = settings.path->string();
    if (!settings.error.empty()) {
        return platform::sayFailure(program, "cannot write the settings: " + shown +
                                                 " cannot be read (" + settings.error +
                                                 "); left as it is");
    }
    // The copy takes the options while settings.values stays as read, so updatedSettings can
    // compare the two. With volume = 50 in the file and --volume 70 given, only the volume line is
    // rewritten.
    SettingValues values = settings.values;
    takeArguments(values, commandLine, user);
    const std::string text = settings.exists ? updatedSettings(settings.text, settings.values,
                                                               values, std::getenv("HOME"))
                                             : formatSettings(values);
    if (const platform::Result<> written = replaceSettingsFile(*settings.path, text); !written) {
        return platform::sayFailure(
            program, "cannot write the settings: " + messageText(written.error().message, 400));
    }
    std::printf("%s: wrote %s\n", program, shown.c_str());
    return 0;
}

void saveWindowSize(const char* program, const ProgramSettings& settings, WindowSize size) {
    if (!settings.path) return;
    // The file as it is now (another run may have changed it), not as it was read; one
    // that is there but cannot be read is left alone.
    const platform::Result<SettingsRead> now = readSettingsFile(*settings.path);
    if (!now) {
        std::fprintf(stderr, "%s: cannot keep the window's size: %s cannot be read (%s)\n", program,
                     platform::utf8FromPath(*settings.path).c_str(), now.error().message.c_str());
        return;
    }
    // The form parseWindowSize reads back, such as 1280x720.
    const std::string value = std::to_string(size.width) + "x" + std::to_string(size.height);
    // Used below without a test for null, which holds as long as kKeys has a row with this name.
    const SettingKey* key = findSettingKey("window-size");
    // When there is no file yet, the text is empty and the new file holds just this key and its
    // comment.
    if (const platform::Result<> written = replaceSettingsFile(
            *settings.path, withSetting(now->text, key->name, value, key->about));
        !written) {
        std::fprintf(stderr, "%s: cannot keep the window's size: %s\n", program,
                     messageText(written.error().message, 400).c_str());
    }
}

}  // namespace hosts
