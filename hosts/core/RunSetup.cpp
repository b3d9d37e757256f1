/*
 * Takes a run from its command line to its exit code in three steps, called in turn. The first
 * merges settings and arguments into options, the second turns those into a RunSetup or stops at
 * the first error, and the third builds the machine from that setup and runs the program on it.
 * The setup owns the file system, the folder lock and the captures that the run works with, so it
 * must outlive the run.
 */
#include "hosts/core/RunSetup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "hosts/MessageText.h"
#include "machine/Machine.h"
#include "platform/Console.h"
#include "platform/GameFileNames.h"
#include "platform/Text.h"

namespace hosts {

namespace {

// The whole file, or why it cannot be read.
Result<std::string> readScriptFile(const std::filesystem::path& file) {
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
        return Error{"--script " + quotedText(platform::utf8FromPath(file)) +
                     " is a folder, not a script"};
    }
    // Cleared so that a reason left by an earlier call is not given for this file; if it is still
    // 0 after a failure, the message says "read error".
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    std::string text;
    char buffer[1 << 16];
    // A short last read sets the fail bit but its bytes still count: 70000 bytes come as 65536 and
    // then 4464, and the next test of the stream ends the loop.
    while (in && in.read(buffer, sizeof buffer).gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    // The end of the file sets the fail bit too, so that bit is no sign of an error here; an empty
    // file gives an empty text.
    if (!in.is_open() || in.bad()) {
        // Kept before the message is built, as the calls that build it may change errno.
        const int why = errno;
        return Error{"cannot read the script " + quotedText(platform::utf8FromPath(file)) + ": " +
                     (why != 0 ? std::strerror(why) : "read error")};
    }
    return text;
}

// The game folder as a player knows it: absolute, without a "." at its end.
std::string folderName(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path named = std::filesystem::absolute(folder, error);
    if (error) named = folder;
    named = named.lexically_normal();
    // Normalizing "/games/." leaves "/games/", whose file name is empty; its parent path is
    // "/games". The root has no relative part and stays "/".
    if (!named.has_filename() && named.has_relative_path()) named = named.parent_path();
    return platform::utf8FromPath(named);
}

}  // namespace

Result<RunOptions> readRunOptions(const char* program, std::vector<std::string> commandLine) {
    RunOptions run{loadProgramSettings(program, SettingUser::frontEnd), std::move(commandLine), {}};
    Result<HostOptions> parsed =
        parseHostOptions(withSettings(run.settings, SettingUser::frontEnd, run.commandLine));
    if (!parsed) return parsed.error();
    run.options = std::move(*parsed);
    return run;
}

Result<RunSetup> setUpRun(const HostOptions& options) {
    RunSetup setup;
    if (options.script) {
        const Result<std::string> text = readScriptFile(*options.script);
        if (!text) return text.error();
        auto parsedScript = parseScript(*text);
        if (!parsedScript) {
            const ScriptError& error = parsedScript.error();
            return Error{messageText(platform::utf8FromPath(*options.script), 160) + ":" +
                         std::to_string(error.line) + ": " + error.message};
        }
        setup.script = std::move(*parsedScript);
    }
    // A script of device lines alone has no events and so is accepted with a window too.
    if (!options.headless && !setup.script.events.empty()) {
        return Error{"--script needs --headless"};
    }

    if (options.directory) {
        std::error_code error;
        if (!std::filesystem::is_directory(*options.directory, error)) {
            return Error{"--dir " + quotedText(platform::utf8FromPath(*options.directory)) + ": " +
                         (error ? error.message() : std::string("not a folder"))};
        }
    }

    machine::MachineConfig& config = setup.config;
    if (options.directory) config.directory = *options.directory;
    setup.gameFiles = std::make_unique<machine::HostFileSystem>(config.directory);
    // A plain pointer to what setup.gameFiles owns: the object is on the heap, so it stays valid
    // when the setup is moved to the caller.
    config.fileSystem = setup.gameFiles.get();
    // One front-end per game folder: a second one would overwrite what the first keeps.
    setup.folderLock = machine::lockHostFolder(config.directory);
    if (setup.folderLock.result == machine::FolderLockAttempt::Result::inUse) {
        return Error{"the game folder " + quotedText(folderName(config.directory)) +
                     " is in use by another front-end"};
    }
    if (const Result<> spelt = platform::checkGameFileSpellings(config.directory); !spelt)
        return Error{messageText(spelt.error().message, 400)};
    setup.script.devices.applyTo(config);
    // Made last, so a bad script, a folder in use or a misspelt game file returns before any
    // capture is begun. captureFailure() reads through both pointers and can be asked only once
    // both are set.
    setup.captures = std::make_unique<Captures>(options.capture);
    setup.soundCaptures = std::make_unique<SoundCaptures>(options.capture, !options.noAudio);
    if (!setup.captureFailure().empty()) return Error{"--capture: " + setup.captureFailure()};
    return setup;
}

int runOnHost(Host& host, RunSetup& setup, AudioDevice* audio, const char* program,
              const ProgramRun& runProgram, const std::function<void()>& afterProgram) {
    const bool playing = audio != nullptr && audio->isOpen();
    // Set before the machine is constructed from this configuration. Captures may want sound even
    // when no device is open.
    setup.config.synthesizeAudio = playing || setup.soundCaptures->wantsAudio();
    AudioPump pump(*setup.soundCaptures, playing ? audio : nullptr);
    host.setSound(&pump);
    machine::Machine machine(setup.config, &host);
    host.attach(machine);
    setup.soundCaptures->attach(machine);
    int code = runProgram(machine);
    pump.finish(machine);
    host.finish();
    if (afterProgram) afterProgram();
    // A choice that was not saved must not reach the main game, which would start on the
    // old record (a batch file's "if errorlevel 1" and the launcher stop on exit code 2).
    for (const char* name : {"param.dat", "score.dat"}) {
        const auto failure = setup.gameFiles->saveFailure(name);
        if (!failure) continue;
        const int failed = platform::sayFailure(program, "cannot save " + *failure);
        // Compared as text: `name` is a pointer, and == with a literal would compare addresses.
        if (std::string_view(name) == "param.dat") code = failed;
    }
    // What the run could not write (captures, the recorded input) is said once each at the
    // end, and the exit code says it too.
    std::vector<WriteFailure> failures{{"--capture", setup.captureFailure()}};
    for (WriteFailure& failure : host.writeFailures()) failures.push_back(std::move(failure));
    for (const auto& [option, failure] : failures) {
        if (!failure.empty()) code = platform::sayFailure(program, option + (": " + failure));
    }
    return code;
}

}  // namespace hosts
