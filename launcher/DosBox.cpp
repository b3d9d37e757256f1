/*
 * Turns a run's settings into what DOSBox reads: its argument list and the text of the per-run
 * configuration, with a check on the DOS command. These functions only build or test strings. Both
 * validators return an error in place of a result.
 */
#include "launcher/DosBox.h"

#include "platform/Text.h"

namespace launcher {

std::vector<std::string> dosboxCommand(const DosBoxRun& run) {
    std::vector<std::string> argv = {platform::utf8FromPath(run.program)};
    for (const std::string& option : dosboxSystemOptions()) argv.push_back(option);
    // DOSBox reads the -conf files in the order given and a later setting replaces an earlier one,
    // so these three steps must keep their order.
    argv.insert(argv.end(), {"-conf", platform::utf8FromPath(run.ourConfig)});
    if (run.runConfig) argv.insert(argv.end(), {"-conf", platform::utf8FromPath(*run.runConfig)});
    if (run.playerConfig)
        argv.insert(argv.end(), {"-conf", platform::utf8FromPath(*run.playerConfig)});
    if (run.fullscreen) argv.push_back("-fullscreen");
    // Run after every [autoexec] of the configurations (ours mounts C: and goes there).
    argv.insert(argv.end(), {"-c", run.command, "-c", "exit"});
    return argv;
}

platform::Result<> checkDosCommand(const std::string& command) {
    constexpr std::size_t kLongestCommand = 126;
    // A command of spaces alone counts as empty too.
    if (command.find_first_not_of(' ') == std::string::npos)
        return platform::Error{"an empty command"};
    if (command.size() > kLongestCommand)
        return platform::Error{"longer than a DOS command line (126 characters)"};
    for (const char c : command) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and fails the first test;
        // where it is unsigned, it fails the second.
        if (c < 0x20 || c > 0x7E) return platform::Error{"a DOS command is printable ASCII only"};
    }
    return platform::Ok{};
}

platform::Result<std::string> runConfigText(const std::filesystem::path& captures, bool noMidi) {
    const std::string folder = platform::utf8FromPath(captures);
    // A line break would end the captures line early, and the rest of the path would be read as a
    // configuration line of its own.
    if (folder.find_first_of("\r\n") != std::string::npos)
        return platform::Error{"a line break in a path"};
    std::string text =
        "# Written by frontend_launch for each run of the DOS game; read after its own\n"
        "# dosbox.conf and before the player's.\n"
        "[dosbox]\n"
        "captures=" +
        folder + "\n";
    if (noMidi) {
        text +=
            "[midi]\n"
            "# No MIDI device on this system when the launcher started.\n"
            "mididevice=none\n";
    }
    return text;
}

}  // namespace launcher
