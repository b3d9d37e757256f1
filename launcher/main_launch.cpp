// frontend_launch: does what the batch file around the two DOS programs did. In a game
// folder it runs the front-end, and while the front-end ends with exit code 0 it runs the
// main game and then the front-end again; exit code 1 ends the loop.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosts/ProgramSettings.h"
#include "launcher/GameFolder.h"
#include "launcher/Process.h"
#include "platform/Files.h"

namespace {

void usage() {
    std::printf(
        "Usage: frontend_launch [--cga] [--dir DIR] [--frontend-arg ARG]... [--] [GAME [ARG]...]\n"
        "\n"
        "Runs the front-end in the game folder DIR (default: the current folder) and, each\n"
        "time a character is chosen (exit code 0), the main game GAME with its arguments,\n"
        "then the front-end again. Ends when the front-end ends with 1. Without GAME the\n"
        "stand-in game next to this program plays. Installed, without DIR it plays in a\n"
        "folder of the player's own, $XDG_DATA_HOME/orbalon-frontend (else\n"
        "~/.local/share/orbalon-frontend), which it makes with a first-start param.dat.\n"
        "The keys cga and dir of the settings file stand for --cga and --dir.\n"
        "\n"
        "  --cga, --no-cga    run frontend_cga instead of frontend_ega, or not\n"
        "  --dir DIR          the game folder\n"
        "  --frontend-arg A   pass a host option to the front-end (repeatable)\n"
        "  --frontend PATH    run this front-end program\n"
        "  --write-settings   write the settings file with --cga and --dir as given, and exit\n"
        "  --help             this text\n"
        "\n"
        "With --frontend-arg --help, --list-midi-ports or --write-settings the front-end runs\n"
        "once and the game not at all. A front-end exit code other than 0 and 1 (2: it\n"
        "could not start, and changed nothing) ends the loop with that code; a program\n"
        "ended by a signal ends it with 128 + the signal's number, a program that cannot\n"
        "be run with 3.\n");
}

// Front-end options after which it ends before the program starts, with exit code 0.
bool endsBeforeTheProgram(const std::string& frontendArg) {
    return frontendArg == "--help" || frontendArg == "-h" || frontendArg == "--list-midi-ports" ||
           frontendArg == "--write-settings";
}

constexpr int kCannotRun = 3;

// One line on what became of a program that did not exit; the launcher's exit code.
int notExited(const char* what, const std::string& program, const launcher::Outcome& outcome,
              const std::filesystem::path& folder) {
    if (outcome.folderError) {
        std::fprintf(stderr, "frontend_launch: cannot enter the game folder %s: %s\n",
                     folder.string().c_str(), outcome.error.c_str());
    } else if (!outcome.error.empty()) {
        std::fprintf(stderr, "frontend_launch: cannot run %s %s: %s\n", what, program.c_str(),
                     outcome.error.c_str());
    } else {
        std::fprintf(stderr, "frontend_launch: %s %s was ended by %s\n", what, program.c_str(),
                     launcher::signalName(outcome.signal).c_str());
        return 128 + outcome.signal;
    }
    return kCannotRun;
}

std::filesystem::path myFolder(const char* argv0) {
    const std::filesystem::path folder = platform::ownProgramFolder();
    return folder.empty() ? std::filesystem::absolute(argv0).parent_path() : folder;
}

std::filesystem::path besideMe(const char* argv0, const char* name) {
    return myFolder(argv0) / platform::programFileName(name);
}

}  // namespace

int main(int argc, char** argv) {
    // The settings file's keys go first, so the command line takes their place.
    const std::vector<std::string> commandLine(argv + 1, argv + argc);
    const hosts::ProgramSettings settings =
        hosts::loadProgramSettings("frontend_launch", hosts::SettingUser::launcher);
    const std::vector<std::string> args =
        hosts::withSettings(settings, hosts::SettingUser::launcher, commandLine);
    const std::size_t count = args.size();
    bool cga = false;
    bool writeSettings = false;
    std::optional<std::filesystem::path> folder;
    std::vector<std::string> frontendArgs;
    std::vector<std::string> game;
    std::string frontendPath;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& arg = args[i];
        const bool takesValue = arg == "--dir" || arg == "--frontend" || arg == "--frontend-arg";
        if (game.empty() && takesValue && i + 1 >= count) {
            std::fprintf(stderr, "frontend_launch: %s needs a value\n", arg.c_str());
            return 2;
        }
        if (!game.empty()) {
            game.push_back(arg);
        } else if (arg == "--cga" || arg == "--no-cga") {
            cga = arg == "--cga";
        } else if (arg == "--write-settings") {
            writeSettings = true;
        } else if (arg == "--dir") {
            folder = std::filesystem::absolute(args[++i]);
        } else if (arg == "--frontend") {
            frontendPath = args[++i];
        } else if (arg == "--frontend-arg") {
            frontendArgs.push_back(args[++i]);
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (arg == "--") {
            for (++i; i < count; ++i) game.push_back(args[i]);
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "frontend_launch: unknown option '%s' (see --help)\n",
                         arg.c_str());
            return 2;
        } else {
            game.push_back(arg);
        }
    }
    if (writeSettings) {
        return hosts::writeProgramSettings("frontend_launch", settings, commandLine,
                                           hosts::SettingUser::launcher);
    }
    if (!folder) {
        // Installed: the player's own game folder; in a build tree: the current one.
        const auto firstStart = launcher::installedFirstStart(myFolder(argv[0]));
        folder = std::filesystem::current_path();
        if (firstStart) {
            folder = hosts::userDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
            std::string error;
            if (!folder) {
                std::fprintf(stderr, "frontend_launch: no game folder: HOME is not set\n");
                return 3;
            }
            if (!launcher::prepareGameFolder(*folder, *firstStart, error)) {
                std::fprintf(stderr, "frontend_launch: cannot make the game folder: %s\n",
                             error.c_str());
                return 3;
            }
        }
    }
    if (game.empty()) game.push_back(besideMe(argv[0], "standin_game").string());
    if (frontendPath.empty())
        frontendPath = besideMe(argv[0], cga ? "frontend_cga" : "frontend_ega").string();
    std::vector<std::string> frontend = {frontendPath};
    frontend.insert(frontend.end(), frontendArgs.begin(), frontendArgs.end());

    std::error_code folderError;
    if (!std::filesystem::is_directory(*folder, folderError)) {
        std::fprintf(stderr, "frontend_launch: no game folder %s: %s\n", folder->string().c_str(),
                     folderError ? folderError.message().c_str() : "not a folder");
        return 2;
    }
    const bool once = std::any_of(frontendArgs.begin(), frontendArgs.end(), endsBeforeTheProgram);

    // A Ctrl-C in the terminal reaches the running child too, which stops in order; the
    // launcher waits for it and then ends the loop.
    launcher::catchInterrupt();

    for (;;) {
        const launcher::Outcome front = launcher::runProgram(frontend, *folder);
        if (!front.code) return notExited("the front-end", frontend[0], front, *folder);
        if (once) return *front.code;
        if (*front.code == 1) return 0;
        if (*front.code != 0) {
            std::fprintf(stderr,
                         "frontend_launch: the front-end %s ended with exit code %d; stopping\n",
                         frontend[0].c_str(), *front.code);
            return *front.code;
        }
        if (launcher::interrupted()) break;
        const launcher::Outcome played = launcher::runProgram(game, *folder);
        if (!played.code) return notExited("the game", game[0], played, *folder);
        if (*played.code != 0) {
            std::fprintf(stderr, "frontend_launch: the game %s ended with exit code %d\n",
                         game[0].c_str(), *played.code);
        }
        if (launcher::interrupted()) break;
    }
    std::fprintf(stderr, "frontend_launch: stopped by %s\n", launcher::signalName(SIGINT).c_str());
    return 128 + SIGINT;
}
