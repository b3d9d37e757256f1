// frontend_launch: does what the batch file around the two DOS programs did. In a game
// folder it runs the front-end, and while the front-end ends with exit code 0 it runs the
// main game and then the front-end again; exit code 1 ends the loop.
#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosts/MessageText.h"
#include "hosts/ProgramSettings.h"
#include "hosts/window/FailureBox.h"
#include "launcher/DosBox.h"
#include "launcher/GameFolder.h"
#include "launcher/Process.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/GameFileNames.h"
#include "platform/Text.h"

namespace {

// What differs between the systems: where the game folder is, and how to get DOSBox.
#ifdef _WIN32
constexpr const char* kSystemHelp =
    "The keys cga, dir, dos-game, dosbox and dosbox-conf of the settings file\n"
    "(%APPDATA%\\orbalon-frontend\\settings) stand for those options.\n"
    "\n"
    "You own the main game: install DOSBox (dosbox.com) and run\n"
    "  frontend_launch.exe --dir GAMEDIR --dos-game GAME.EXE\n"
    "in a Command Prompt, with GAMEDIR the main game's folder and GAME.EXE its program.\n";
#else
constexpr const char* kSystemHelp =
    "Installed, without DIR it plays in a folder of the player's own,\n"
    "$XDG_DATA_HOME/orbalon-frontend (else ~/.local/share/orbalon-frontend), which\n"
    "it makes with a first-start param.dat. The keys cga, dir, dos-game, dosbox and\n"
    "dosbox-conf of the settings file stand for those options.\n"
    "\n"
    "You own the main game: install DOSBox (Debian: apt install dosbox) and run\n"
    "  frontend_launch --dir GAMEDIR --dos-game GAME.EXE\n"
    "in a terminal, with GAMEDIR the main game's folder and GAME.EXE its program.\n";
#endif

void usage() {
    std::printf(
        "Usage: frontend_launch [OPTION]... [--dos-game COMMAND | [--] GAME [ARG]...]\n"
        "\n"
        "Runs the front-end in the game folder DIR (default: the current folder) and,\n"
        "each time a character is chosen (exit code 0), the main game, then the\n"
        "front-end again. Ends when the front-end ends with 1. The main game is the DOS\n"
        "COMMAND under DOSBox, or the program GAME with its arguments (run as given,\n"
        "without a shell); without either the stand-in game next to this program plays.\n"
        "%s"
        "\n"
        "  --cga, --no-cga     run frontend_cga instead of frontend_ega, or not\n"
        "  --dir DIR           the game folder\n"
        "  --dos-game COMMAND  the main game's DOS command line, run under DOSBox with\n"
        "                      the game folder as C: (fullscreen when the front-end is)\n"
        "  --dosbox PROGRAM    the DOSBox to run (default: dosbox found on PATH)\n"
        "  --dosbox-conf FILE  the player's own DOSBox configuration (cycles, sound\n"
        "                      card), read after the launcher's; a dosbox.conf in the\n"
        "                      game folder is read only when it is named here\n"
        "  --frontend-arg A    pass a host option to the front-end (repeatable)\n"
        "  --frontend PATH     run this front-end program\n"
        "  --write-settings    write the settings file with these options, and exit\n"
        "  --version           the launcher's version, and exit\n"
        "  --help              this text\n"
        "\n"
        "A play that leaves param.dat as the front-end wrote it (DOSBox closed, a\n"
        "mistyped command) is said in one line, and param.dat then gets a record of\n"
        "score 0 with the same input device and sound: the next table shows no\n"
        "made-up score.\n"
        "\n"
        "With --frontend-arg --help, --list-midi-ports or --write-settings the\n"
        "front-end runs once and the game not at all. A front-end exit code other than\n"
        "0 and 1 (2: it could not start, and changed nothing) ends the loop with that\n"
        "code; a program ended by a signal ends it with 128 + the signal's number, a\n"
        "program that cannot be run with 3. A start that is refused (a bad option, no\n"
        "DOSBox, a game folder with two spellings of param.dat or score.dat, one that\n"
        "cannot be found or made, an installation without its data) ends with 2 and\n"
        "touches nothing. SIGINT, SIGTERM and SIGHUP reach the program it runs, which\n"
        "stops in order; the launcher then ends with 128 + the signal's number.\n",
        kSystemHelp);
}

// Front-end options after which it ends before the program starts, with exit code 0.
bool endsBeforeTheProgram(const std::string& frontendArg) {
    return frontendArg == "--help" || frontendArg == "-h" || frontendArg == "--list-midi-ports" ||
           frontendArg == "--write-settings";
}

constexpr int kCannotRun = 3;

// A failure that ends the start, said where the player sees it (see FailureBox.h):
// printf's format and arguments, without the program's name and the line's end. The
// failure's exit code.
[[gnu::format(printf, 1, 2)]] int fail(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    va_copy(again, arguments);
    std::string line(
        static_cast<std::size_t>(std::max(0, std::vsnprintf(nullptr, 0, format, again))), '\0');
    va_end(again);
    std::vsnprintf(line.data(), line.size() + 1, format, arguments);
    va_end(arguments);
    return hosts::sayStartFailure("frontend_launch", line);
}

std::string said(const std::filesystem::path& path) {
    return platform::utf8FromPath(path);
}

// An environment variable's value as the functions below take it.
const char* text(const std::optional<std::string>& value) {
    return value ? value->c_str() : nullptr;
}

// One line on what became of a program that did not exit; the launcher's exit code.
int notExited(const char* what, const std::string& program,
              const platform::Result<launcher::Ended, launcher::NotRun>& run,
              const std::filesystem::path& folder) {
    if (run) {
        std::fprintf(stderr, "frontend_launch: %s %s was ended by %s\n", what,
                     hosts::quotedText(program).c_str(), launcher::signalName(run->signal).c_str());
        return 128 + run->signal;
    }
    if (run.error().folder) {
        fail("cannot enter the game folder %s: %s", hosts::quotedText(said(folder)).c_str(),
             run.error().message.c_str());
    } else {
        fail("cannot run %s %s: %s", what, hosts::quotedText(program).c_str(),
             run.error().message.c_str());
    }
    return kCannotRun;
}

std::filesystem::path myFolder(const char* argv0) {
    const std::filesystem::path folder = platform::ownProgramFolder();
    std::error_code error;
    return folder.empty()
               ? std::filesystem::absolute(platform::pathFromUtf8(argv0), error).parent_path()
               : folder;
}

// The launcher of a build tree plays in the current folder; an installed one without its
// data has lost part of its installation. A build tree is known by CMake's cache beside
// the programs (a path of the build folder built into the program would make the
// package differ with the folder it was built in).
bool inBuildTree(const std::filesystem::path& folder) {
#ifdef _WIN32
    // The Windows release plays in the folder it was unpacked into, as a build tree does.
    (void)folder;
    return true;
#else
    std::error_code error;
    return std::filesystem::is_regular_file(folder / "CMakeCache.txt", error);
#endif
}

// One line on the stop signal that ended the loop; the launcher's exit code.
int stopped(int signal) {
    std::fprintf(stderr, "frontend_launch: stopped by %s\n", launcher::signalName(signal).c_str());
    return 128 + signal;
}

// An absolute path for an option's value, or the line that says why not.
platform::Result<std::filesystem::path> absoluteValue(const std::string& option,
                                                      const std::string& value) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(platform::pathFromUtf8(value), error);
    if (!error) return path;
    return platform::Error{option + " " + hosts::messageText(value) + ": " + error.message()};
}

std::filesystem::path besideMe(const char* argv0, const char* name) {
    return myFolder(argv0) / platform::programFileName(name);
}

// Where the run's own DOSBox lines go: the player's cache folder (never the game folder).
std::optional<std::filesystem::path> cacheFolder() {
    const auto absolute = [](const char* name) -> std::optional<std::filesystem::path> {
        const auto value = platform::environmentValue(name);
        if (!value || !platform::pathFromUtf8(*value).is_absolute()) return std::nullopt;
        return platform::pathFromUtf8(*value);
    };
    if (const auto cache = absolute("XDG_CACHE_HOME")) return *cache / "orbalon-frontend";
    if (const auto home = absolute("HOME")) return *home / ".cache" / "orbalon-frontend";
    if (const auto local = absolute("LOCALAPPDATA")) return *local / "orbalon-frontend";  // Windows
    return std::nullopt;
}

// The player's data folder, where DOSBox's captures go.
std::optional<std::filesystem::path> dataFolder() {
    if (auto folder = hosts::userDataFolder(text(platform::environmentValue("XDG_DATA_HOME")),
                                            text(platform::environmentValue("HOME"))))
        return folder;
    const auto local = platform::environmentValue("LOCALAPPDATA");  // Windows
    if (local && platform::pathFromUtf8(*local).is_absolute())
        return platform::pathFromUtf8(*local) / "orbalon-frontend";
    return std::nullopt;
}

// Writes the run's DOSBox lines (captures into the data folder, and no MIDI device looked
// for with `noMidi`); nothing, and DOSBox's own default, when there is no such folder. A
// failure is the line that says it.
platform::Result<std::optional<std::filesystem::path>> writeRunConfig(bool noMidi) {
    const auto cache = cacheFolder();
    const auto data = dataFolder();
    if (!cache || !data) return std::optional<std::filesystem::path>();
    const std::filesystem::path captures = *data / "dosbox-captures";
    const std::filesystem::path file = *cache / "dosbox-run.conf";
    const auto failed = [&](const std::string& why) {
        return platform::Error{"cannot write DOSBox's settings " + hosts::quotedText(said(file)) +
                               ": " + why};
    };
    const platform::Result<std::string> text = launcher::runConfigText(captures, noMidi);
    if (!text) return failed(text.error().message);
    std::error_code made;
    std::filesystem::create_directories(*cache, made);
    if (!made) std::filesystem::create_directories(captures, made);
    if (made) return failed(made.message());
    if (const platform::Result<> written = platform::replaceFile(file, *text); !written)
        return failed(written.error().message);
    return std::optional<std::filesystem::path>(file);
}

// Whether the front-end starts fullscreen: its settings, then its options in turn.
bool frontEndFullscreen(const hosts::ProgramSettings& settings,
                        const std::vector<std::string>& frontendArgs) {
    const auto found = settings.values.find("fullscreen");
    bool fullscreen = found != settings.values.end() && found->second == "yes";
    for (const std::string& arg : frontendArgs) {
        if (arg == "--fullscreen") fullscreen = true;
        if (arg == "--no-fullscreen") fullscreen = false;
    }
    return fullscreen;
}

int launch(int argc, char** argv) {
    // The settings file's keys go first, so the command line takes their place.
    const std::vector<std::string> commandLine = platform::programArguments(argc, argv);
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
    std::optional<std::string> dosGame;
    std::optional<std::string> dosboxProgram;
    std::optional<std::filesystem::path> dosboxConf;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& arg = args[i];
        const bool takesValue = arg == "--dir" || arg == "--frontend" || arg == "--frontend-arg" ||
                                arg == "--dos-game" || arg == "--dosbox" || arg == "--dosbox-conf";
        if (game.empty() && takesValue && i + 1 >= count) {
            return fail("%s needs a value", arg.c_str());
        }
        if (!game.empty()) {
            game.push_back(arg);
        } else if (arg == "--cga" || arg == "--no-cga") {
            cga = arg == "--cga";
        } else if (arg == "--write-settings") {
            writeSettings = true;
        } else if ((arg == "--dir" || arg == "--frontend") && args[i + 1].empty()) {
            return fail("%s needs a value, not an empty text", arg.c_str());
        } else if (arg == "--dir") {
            const auto value = absoluteValue(arg, args[++i]);
            if (!value) return fail("%s", value.error().message.c_str());
            folder = *value;
        } else if (arg == "--frontend") {
            frontendPath = args[++i];
        } else if (arg == "--frontend-arg") {
            frontendArgs.push_back(args[++i]);
        } else if (arg == "--dos-game") {
            dosGame = args[++i];
        } else if (arg == "--dosbox") {
            dosboxProgram = args[++i];
        } else if (arg == "--dosbox-conf") {
            const auto value = absoluteValue(arg, args[++i]);
            if (!value) return fail("%s", value.error().message.c_str());
            dosboxConf = *value;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (arg == "--version") {
            std::printf("frontend_launch %s\n", FRONTEND_VERSION);
            return 0;
        } else if (arg == "--") {
            for (++i; i < count; ++i) game.push_back(args[i]);
        } else if (arg.rfind("--", 0) == 0) {
            return fail("unknown option '%s' (see --help)", hosts::messageText(arg).c_str());
        } else {
            game.push_back(arg);
        }
    }
    if (writeSettings) {
        return hosts::writeProgramSettings("frontend_launch", settings, commandLine,
                                           hosts::SettingUser::launcher);
    }
    // A game command on the command line takes the place of the settings' dos-game; the
    // two on the command line together are a mistake.
    if (dosGame && !game.empty()) {
        const auto end = std::find(commandLine.begin(), commandLine.end(), "--");
        if (std::find(commandLine.begin(), end, "--dos-game") != end) {
            return fail("--dos-game and a GAME program: give one");
        }
        dosGame.reset();
    }
    if (dosGame) {
        if (const platform::Result<> command = launcher::checkDosCommand(*dosGame); !command) {
            return fail("--dos-game '%s': %s", hosts::messageText(*dosGame).c_str(),
                        command.error().message.c_str());
        }
    }
    const bool once = std::any_of(frontendArgs.begin(), frontendArgs.end(), endsBeforeTheProgram);

    // Everything that can refuse the start comes before a file is made or changed.
    std::optional<launcher::DosBoxRun> dosbox;
    if (dosGame && !once) {
        const launcher::DosBoxSearch search = launcher::findDosBox(dosboxProgram);
        if (!search.found) {
            return fail("no DOSBox found (looked for %s); install it or name it with --dosbox",
                        hosts::messageText(search.lookedFor, 160).c_str());
        }
        const std::filesystem::path mine = myFolder(argv[0]);
        const auto ours = launcher::installedFile(mine, "dosbox.conf");
        const std::filesystem::path beside = mine / "dosbox.conf";
        std::error_code error;
        if (!ours && !std::filesystem::is_regular_file(beside, error)) {
            return fail("no dosbox.conf of the launcher in %s",
                        hosts::quotedText(said(beside.parent_path())).c_str());
        }
        if (dosboxConf && !std::filesystem::is_regular_file(*dosboxConf, error)) {
            return fail("--dosbox-conf %s: %s", hosts::quotedText(said(*dosboxConf)).c_str(),
                        error ? error.message().c_str() : "not a file");
        }
        dosbox = launcher::DosBoxRun{*search.found,
                                     ours.value_or(beside),
                                     std::nullopt,
                                     dosboxConf,
                                     frontEndFullscreen(settings, frontendArgs),
                                     *dosGame};
    }

    std::optional<std::filesystem::path> firstStart;
    if (!folder) {
        // Installed: the player's own game folder; in a build tree: the current one.
        const std::filesystem::path mine = myFolder(argv[0]);
        firstStart = launcher::installedFile(mine, "param.dat");
        if (!firstStart && !inBuildTree(mine)) {
            return fail(
                "the installed data folder %s has no param.dat; "
                "install the programs again, or name a game folder with --dir",
                said(mine.parent_path() / "share" / "games" / "orbalon-frontend").c_str());
        }
        if (firstStart) {
            folder = hosts::userDataFolder(text(platform::environmentValue("XDG_DATA_HOME")),
                                           text(platform::environmentValue("HOME")));
            if (!folder) {
                return fail("no game folder: HOME is not set");
            }
        } else {
            std::error_code error;
            folder = std::filesystem::current_path(error);
            if (error) {
                return fail("the current folder is not known: %s", error.message().c_str());
            }
        }
    }
    std::error_code folderError;
    if (!firstStart && !std::filesystem::is_directory(*folder, folderError)) {
        return fail("no game folder %s: %s", hosts::quotedText(said(*folder)).c_str(),
                    folderError ? folderError.message().c_str() : "not a folder");
    }
    if (const platform::Result<> spelt = platform::checkGameFileSpellings(*folder); !spelt) {
        // The folder's path is in the line: escaped as a whole.
        return fail("%s", hosts::messageText(spelt.error().message, 400).c_str());
    }
    if (firstStart) {
        if (const platform::Result<> made = launcher::prepareGameFolder(*folder, *firstStart);
            !made) {
            return fail("cannot make the game folder: %s", made.error().message.c_str());
        }
    }
    if (dosbox) {
        // Where nothing could play MIDI, DOSBox is not sent looking (libasound would say
        // so on the terminal). A player's own configuration may name a device for DOSBox's
        // default to try (midiconfig), so with one DOSBox looks as it would.
        const auto runConfig = writeRunConfig(!dosbox->playerConfig && launcher::noMidiDevice());
        if (!runConfig) {
            fail("%s", runConfig.error().message.c_str());
            return kCannotRun;
        }
        dosbox->runConfig = *runConfig;
        game = launcher::dosboxCommand(*dosbox);
        launcher::placeDosBoxWindow();
    }
    if (game.empty()) game.push_back(said(besideMe(argv[0], "standin_game")));
    if (frontendPath.empty())
        frontendPath = said(besideMe(argv[0], cga ? "frontend_cga" : "frontend_ega"));
    // The programs run in the game folder, but a path the player gave means what it
    // means where the player is.
    for (std::string* program : {&game[0], &frontendPath}) {
        const platform::Result<std::string> named = launcher::fromCurrentFolder(*program);
        if (!named) {
            return fail("%s: %s", hosts::messageText(*program).c_str(),
                        named.error().message.c_str());
        }
        *program = *named;
    }
    std::vector<std::string> frontend = {frontendPath};
    frontend.insert(frontend.end(), frontendArgs.begin(), frontendArgs.end());
    const char* gameName = dosbox ? dosGame->c_str() : game[0].c_str();

    // SIGINT, SIGTERM and SIGHUP reach the running program too, which stops in order; the
    // launcher waits for it and then ends the loop.
    launcher::catchStopSignals();
    const launcher::OwnPriority priority;

    for (;;) {
        if (launcher::stopSignal() != 0) break;
        const auto front = launcher::runProgram(frontend, *folder);
        if (!front || !front->code) return notExited("the front-end", frontend[0], front, *folder);
        const int frontCode = *front->code;
        if (once) return frontCode;
        if (frontCode == 1)
            return launcher::stopSignal() != 0 ? stopped(launcher::stopSignal()) : 0;
        if (frontCode != 0) {
            // A failure's exit code: the front-end has said why it could not start, a box
            // included.
            hosts::sayStartFailure("frontend_launch",
                                   "the front-end " + hosts::quotedText(frontend[0]) +
                                       " ended with exit code " + std::to_string(frontCode) +
                                       "; stopping",
                                   frontCode != platform::kFailureExit);
            return frontCode;
        }
        if (launcher::stopSignal() != 0) break;
        const std::vector<char> choice =
            launcher::paramBytes(*folder).value_or(std::vector<char>());
        const auto played = launcher::runProgram(game, *folder);
        priority.restore();
        if (!played || !played->code) return notExited("the game", game[0], played, *folder);
        if (*played->code != 0) {
            std::fprintf(stderr, "frontend_launch: the game %s ended with exit code %d\n",
                         hosts::quotedText(gameName).c_str(), *played->code);
        }
        if (const auto record = launcher::guardPlayRecord(*folder, choice); !record) {
            std::fprintf(stderr,
                         "frontend_launch: the game %s left no record in param.dat, which "
                         "cannot be replaced: %s\n",
                         hosts::quotedText(gameName).c_str(), record.error().message.c_str());
        } else if (*record == launcher::PlayRecord::noneLeft) {
            std::fprintf(stderr,
                         "frontend_launch: the game %s left no record in param.dat; the "
                         "next table shows no new score\n",
                         hosts::quotedText(gameName).c_str());
        }
        if (launcher::stopSignal() != 0) break;
    }
    return stopped(launcher::stopSignal());
}

}  // namespace

int main(int argc, char** argv) {
    platform::failWritesPastSizeLimit();
    platform::useParentConsole();
    // A failure of the file system that no check above foresaw is still one line.
    try {
        return launch(argc, argv);
    } catch (const std::exception& failure) {
        return fail("%s", failure.what());
    }
}
