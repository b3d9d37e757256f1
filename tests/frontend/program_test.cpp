#include "frontend/Program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "machine/Unwinding.h"
#include "tests/support/RecordingScreen.h"
#include "tests/support/TestMachine.h"

namespace {

namespace fs = std::filesystem;

// One run of the program on a game folder holding `param` as param.dat, stopped by the
// host after `stopMs` of virtual time; what it drew.
std::vector<std::string> drawnWith(const std::vector<std::uint8_t>& param, int stopMs = 5000) {
    const fs::path folder =
        fs::temp_directory_path() /
        ("frontend-program-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + std::to_string(param[0]));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "param.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(param.data()),
               static_cast<std::streamsize>(param.size()));
    machine::MachineConfig config = testsupport::TestMachine::defaultConfig();
    config.directory = folder;
    testsupport::TestMachine tm(config);
    testsupport::RecordingScreen screen;
    frontend::Program program(tm.pc, screen);
    tm.host.schedule(machine::msToClocks(stopMs), [&tm] { tm.requestStop(); });
    int code = -1;
    try {
        program.runFrontEnd();
    } catch (const machine::ProgramExit& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 1) << "a stop by the host is exit code 1";
    fs::remove_all(folder);
    return screen.calls;
}

bool drew(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

}  // namespace

// Only byte 0 = 1 is a first start. The front-end's own record read back (the main game
// did not run in between) carries the character there: character 1 makes a first start,
// characters 2 to 5 a normal one, as do 0 and any other value.
TEST(ProgramTest, OnlyAFirstStartByteOfOneShowsTheIntroPictures) {
    struct Case {
        std::vector<std::uint8_t> param;
        bool firstStart;
    };
    const Case cases[] = {
        {{1, 0, 0, 1, 0xFF}, true},     // the main game's first-start record
        {{0, 100, 0, 1, 0xFF}, false},  // its normal record
        {{1, 2, 1, 0xFF}, true},        // the front-end's own record, character 1
        {{2, 1, 1, 0xFF}, false},       // characters 2 to 5
        {{3, 3, 1, 0xFF}, false},      {{4, 2, 1, 0xFF}, false},
        {{5, 1, 1, 0xFF}, false},      {{0xFF, 100, 0, 1, 0xFF}, false},
    };
    for (const Case& c : cases) {
        const auto calls = drawnWith(c.param);
        EXPECT_EQ(drew(calls, "picture logo"), c.firstStart) << int(c.param[0]);
        EXPECT_EQ(drew(calls, "picture title"), c.firstStart) << int(c.param[0]);
        // A normal start shows the high-score table over the galaxy instead.
        EXPECT_EQ(drew(calls, "picture galaxy"), !c.firstStart) << int(c.param[0]);
    }
}

// A stop that comes before the game files were read (a signal at the very start) leaves
// both as they were; one after it writes the choice and the table as a quit does.
TEST(ProgramTest, AStopBeforeTheFilesAreReadLeavesThemAsTheyWere) {
    const std::vector<char> param = {0, char(0xE8), 3, 1, 2};
    const std::vector<char> score(55, 7);
    const auto contents = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early ? "stopped before the first operation" : "stopped at 5 s");
        const fs::path folder = fs::temp_directory_path() /
                                ("frontend-program-stop-" + std::to_string(early) + "-" +
                                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "param.dat", std::ios::binary).write(param.data(), 5);
        std::ofstream(folder / "score.dat", std::ios::binary).write(score.data(), 55);
        machine::MachineConfig config = testsupport::TestMachine::defaultConfig();
        config.directory = folder;
        testsupport::TestMachine tm(config);
        testsupport::RecordingScreen screen;
        frontend::Program program(tm.pc, screen);
        if (early) {
            tm.requestStop();
        } else {
            tm.host.schedule(machine::msToClocks(5000), [&tm] { tm.requestStop(); });
        }
        int code = -1;
        try {
            program.runFrontEnd();
        } catch (const machine::ProgramExit& exit) {
            code = exit.code;
        }
        EXPECT_EQ(code, 1);
        if (early) {
            EXPECT_EQ(contents(folder / "param.dat"), param);
            EXPECT_EQ(contents(folder / "score.dat"), score);
        } else {
            EXPECT_EQ(contents(folder / "param.dat").size(), 4u);
        }
        fs::remove_all(folder);
    }
}
