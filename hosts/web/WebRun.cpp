// The front-end's start in a page: the game folder in the page's storage, then the loop a
// player has with the launcher: the front-end, the stand-in game while a character is
// chosen, the front-end again; a stop shows the stopped screen, from which the player
// starts again. With ?script=NAME the page is a test's: one headless run of that script at
// virtual time, as fast as the page can, its captures left for the test to read.
#include <emscripten.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <span>
#include <string>

#include "hosts/Run.h"
#include "hosts/core/AudioOutputs.h"
#include "hosts/core/HeadlessHost.h"
#include "hosts/core/RunSetup.h"
#include "hosts/web/WebHost.h"
#include "hosts/web/WebPage.h"
#include "machine/Machine.h"
#include "platform/Console.h"
#include "platform/Files.h"

namespace hosts {

namespace {

constexpr const char* kFolder = "/game";
// The page's audio queue: twice the window's, so that the page wakes half as often to
// fill it (each wake unwinds the whole run to the browser and back).
constexpr std::uint32_t kPageAudioLatencyMs = 2 * AudioDevice::kDefaultLatencyMs;

// The headless host, giving the page its turn now and then (a test's WebDriver waits for
// it, and the page must not be taken for hung).
class PageHeadlessHost : public HeadlessHost {
  public:
    using HeadlessHost::HeadlessHost;
    void sync(machine::Clocks now) override {
        HeadlessHost::sync(now);
        const std::int64_t realUs = web::pageClockUs();
        if (realUs - lastTurnUs_ > 100'000) {
            web::sleepUnlessInput(0);
            lastTurnUs_ = web::pageClockUs();
        }
    }

  private:
    std::int64_t lastTurnUs_ = 0;
};

Result<RunSetup> setUp(const std::vector<std::string>& arguments, HostOptions& options) {
    Result<HostOptions> parsed = parseHostOptions(arguments);
    if (!parsed) return parsed.error();
    options = std::move(*parsed);
    return setUpRun(options);
}

int testRun(const Build& build, const std::string& script) {
    const std::string folder = "/test/game";
    std::filesystem::create_directories(folder);
    if (!web::fetchFiles(script, "/test") ||
        !web::fetchFiles(web::pageParameter("files"), folder)) {
        web::reportTestRun(kFailureExit, "");
        return kFailureExit;
    }
    HostOptions options;
    Result<RunSetup> setup = setUp({"--headless", "--script", "/test/" + script, "--capture",
                                    "/test/capture", "--dir", folder},
                                   options);
    if (!setup) {
        const int failed = platform::sayFailure(build.name, setup.error().message);
        web::reportTestRun(failed, "");
        return failed;
    }
    setup->config.display = build.display;
    PageHeadlessHost host(std::move(setup->script), *setup->captures, options.maxTimeMs);
    const int code = runOnHost(host, *setup, nullptr, build.name, [&](machine::Machine& machine) {
        return runProgram(machine, build);
    });
    web::reportTestRun(code, "/test/capture");
    return code;
}

// One run of the front-end in the page; its exit code.
int frontEndRun(const Build& build, const ViewShape& shape) {
    HostOptions options;
    Result<RunSetup> setup = setUp({"--dir", kFolder}, options);
    if (!setup) {
        web::sayOnPage(setup.error().message);
        return kFailureExit;
    }
    setup->config.display = build.display;
    // The MPU-401 plays on a Web MIDI output the browser granted, as on a --midi-port;
    // without one it is absent.
    setup->config.midiOutput = machine::MidiOutput::port;
    setup->config.midiPort = web::webMidiOutput();
    // A gamepad plugged in at the start is the machine's stick A from the start.
    if (web::gamepadAtStart()) setup->config.stickA = true;
    web::WebHost host(shape, *setup->captures);
    std::vector<AudioOutputKind> outputs{
        {"webaudio", "the page's Web Audio", [](std::uint32_t) -> AudioOutputAttempt {
             if (std::unique_ptr<AudioOutput> output = web::openWebAudio()) return output;
             return AudioOutputRefusal{};
         }}};
    AudioDevice audio(kPageAudioLatencyMs, firstAudioOutput(std::move(outputs), build.name));
    if (const Result<> opened = audio.open(build.name); !opened)
        web::sayOnPage(opened.error().message);
    return runOnHost(host, *setup, &audio, build.name,
                     [&](machine::Machine& machine) { return runProgram(machine, build); });
}

// The names standin_game gives the five characters.
constexpr const char* kCharacters[] = {"Mirela", "Kobalt", "Zunari", "Holgar", "Mentax"};

// The stand-in game: the choice in param.dat, said on the page; a score left in its place.
void standInGame() {
    const std::string file = std::string(kFolder) + "/param.dat";
    std::array<unsigned char, 4> choice{};
    std::streamsize got = 0;
    {
        std::ifstream in(file, std::ios::binary);
        in.read(reinterpret_cast<char*>(choice.data()), choice.size());
        got = in.gcount();
    }
    if (got < 4) {
        web::showStopped("The stand-in game found no choice of the front-end in param.dat.");
        return;
    }
    // A score of the page's ?score= (0..65535), as standin_game's --score; else one at random.
    long score = -1;
    if (const std::string asked = web::pageParameter("score"); !asked.empty()) {
        char* end = nullptr;
        score = std::strtol(asked.c_str(), &end, 10);
        if (*end != '\0' || score < 0 || score > 65535) score = -1;
    }
    if (score < 0) {
        std::random_device seed;
        score = std::uniform_int_distribution<long>(0, 2000)(seed) * 5;
    }
    const int character = choice[0], column = choice[1];
    const unsigned char record[5] = {0, static_cast<unsigned char>(score & 0xFF),
                                     static_cast<unsigned char>(score >> 8), choice[2], choice[3]};
    if (const Result<> written = platform::replaceFile(
            file, std::span(reinterpret_cast<const char*>(record), sizeof record));
        !written) {
        web::sayOnPage("The stand-in game cannot write param.dat: " + written.error().message);
    }
    web::saveStorage();
    web::showStandIn(
        std::string(character >= 1 && character <= 5 ? kCharacters[character - 1] : "?") +
        " (character " + std::to_string(character) + "), portrait " + std::to_string(column) + "|" +
        std::to_string(score));
}

// A first start as the launcher gives a new game folder: the param.dat installed with the
// programs (packaging/CMakeLists.txt).
void prepareFolder() {
    std::error_code error;
    std::filesystem::create_directories(kFolder, error);
    const std::string file = std::string(kFolder) + "/param.dat";
    if (std::filesystem::exists(file, error)) return;
    const char firstStart[5] = {1, 0, 0, 0, 5};
    // One that cannot be written is not said here: the run goes on without it.
    static_cast<void>(platform::replaceFile(file, std::span(firstStart, sizeof firstStart)));
}

}  // namespace

int runHost(int, char**, const Build& build) {
    if (const std::string script = web::pageParameter("script"); !script.empty())
        return testRun(build, script);
    std::string why;
    if (!web::openStorage(why)) web::sayOnPage(why);
    const ViewShape shape{.squarePixels = web::pageParameter("pixels") == "square",
                          .integerScale = web::pageParameter("scale") == "integer"};
    for (;;) {
        // Files the player loaded into the page take their place between two runs.
        web::placeLoadedFiles(kFolder);
        prepareFolder();
        const int code = frontEndRun(build, shape);
        web::saveStorage();
        if (code == 0) {
            standInGame();
        } else {
            web::showStopped(code == 1 ? "The front-end has stopped."
                                       : "The front-end stopped with exit code " +
                                             std::to_string(code) + ".");
        }
    }
}

}  // namespace hosts
