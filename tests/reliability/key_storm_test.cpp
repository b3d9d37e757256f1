// Ten thousand random key events, with up to a hundred keys held at once, against the
// whole program: half of them during the name entry, half on the selection screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "frontend/Program.h"
#include "machine/Bios.h"
#include "machine/Machine.h"
#include "tests/support/TestMachine.h"
#include "video/EgaScreen.h"

namespace {

using machine::Clocks;
using machine::msToClocks;

struct Key {
    std::uint8_t make;
    bool extended;
    auto operator<=>(const Key&) const = default;
};

// Every key of the keyboard, less those that would end the storm early: in the name
// entry Enter and Ctrl (Ctrl-M types Enter, Ctrl-C and Ctrl-Break stop the run); on the
// selection screen also the fire keys and the quit keys.
std::vector<Key> keyPool(bool selection) {
    std::vector<Key> pool;
    for (std::uint8_t make = 0x01; make <= 0x58; ++make) {
        if (make == 0x1C || make == 0x1D) continue;
        if (selection && (make == 0x01 || make == 0x10 || make == 0x1E || make == 0x39)) continue;
        pool.push_back({make, false});
    }
    for (const std::uint8_t make :
         {0x35, 0x38, 0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53}) {
        pool.push_back({make, true});
    }
    return pool;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class KeyStorm : public ::testing::Test {
  protected:
    void SetUp() override {
        folder =
            std::filesystem::temp_directory_path() /
            ("frontend-storm-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(folder);
        // A normal start with a score that earns row 1, the key pad as the input device
        // and the FM chip playing meanwhile.
        std::ofstream(folder / "param.dat", std::ios::binary).write("\x00\xE8\x03\x01\x02", 5);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::uint16_t waitingEntries() const {
        const auto& m = storm->machine;
        const int start = m.biosWord(machine::bda::kBufferStart);
        const int end = m.biosWord(machine::bda::kBufferEnd);
        int bytes = m.biosWord(machine::bda::kBufferTail) - m.biosWord(machine::bda::kBufferHead);
        if (bytes < 0) bytes += end - start;
        return static_cast<std::uint16_t>(bytes / 2);
    }

    // Schedules `count` random presses and releases from `at` on, then releases every key
    // still held. Returns the time after the last release.
    Clocks scheduleStorm(Clocks at, int count, const std::vector<Key>& pool) {
        std::set<Key> held;
        for (int i = 0; i < count; ++i) {
            at += msToClocks(1 + random() % 15);
            std::vector<Key> free;
            std::copy_if(pool.begin(), pool.end(), std::back_inserter(free),
                         [&](const Key& k) { return held.count(k) == 0; });
            const bool press =
                held.empty() || (!free.empty() && held.size() < 100 && random() % 10 < 6);
            Key key{};
            if (press) {
                key = free[random() % free.size()];
                held.insert(key);
            } else {
                auto it = held.begin();
                std::advance(it, static_cast<long>(random() % held.size()));
                key = *it;
                held.erase(it);
            }
            maxHeld = std::max(maxHeld, held.size());
            scheduleKey(at, key, press);
        }
        for (const Key& key : held) scheduleKey(at += msToClocks(5), key, false);
        return at;
    }

    void scheduleKey(Clocks at, Key key, bool down) {
        ++scheduled;
        storm->host.schedule(at, [this, key, down] {
            // Between two events the ring never holds more than eight keys.
            const std::uint16_t waiting = waitingEntries();
            mostWaitingBetween = std::max(mostWaitingBetween, waiting);
            storm->key(key.make, down, key.extended);
            ++events;
        });
    }

    void tap(Clocks at, std::uint8_t make) {
        storm->host.schedule(at, [this, make] { storm->key(make, true); });
        storm->host.schedule(at + msToClocks(40), [this, make] { storm->key(make, false); });
    }

    std::uint64_t random() { return rng(); }

    std::filesystem::path folder;
    std::mt19937_64 rng{20240611};
    std::unique_ptr<testsupport::TestMachine> storm;
    std::size_t maxHeld = 0;
    std::uint16_t mostWaitingBetween = 0;
    std::uint16_t mostWaitingAtHook = 0;
    int hookCalls = 0;
    int events = 0;
    int scheduled = 0;
};

TEST_F(KeyStorm, TypeAheadStaysCappedAndTheRunEndsWithValidFiles) {
    machine::MachineConfig config = testsupport::TestMachine::defaultConfig();
    config.directory = folder;
    storm = std::make_unique<testsupport::TestMachine>(config);
    video::EgaScreen screen(storm->machine, data::egaArt());
    frontend::Program program(storm->machine, screen);
    // The hook runs inside the keyboard handler after its cap, before the BIOS queues the
    // event's character.
    program.keyboard.setKeyHook([this] {
        ++hookCalls;
        mostWaitingAtHook = std::max(mostWaitingAtHook, waitingEntries());
    });

    Clocks at = scheduleStorm(msToClocks(500), 5000, keyPool(false));
    // Enter ends the name entry; a key-pad key leaves the table; then the selection storm
    // and Escape.
    tap(at += msToClocks(300), 0x1C);
    tap(at += msToClocks(2500), 0x48);
    at = scheduleStorm(at + msToClocks(1500), 5000, keyPool(true));
    tap(at += msToClocks(500), 0x01);
    bool stoppedByHost = false;
    storm->host.schedule(at + msToClocks(5000), [&] {
        stoppedByHost = true;
        storm->machine.requestStop();
    });

    int code = -1;
    try {
        program.runFrontEnd();
    } catch (const machine::ProgramExit& exit) {
        code = exit.code;
    }

    EXPECT_FALSE(stoppedByHost) << "Escape did not end the selection";
    EXPECT_EQ(code, 1);
    EXPECT_GE(scheduled, 10000);
    EXPECT_EQ(events, scheduled) << "the run ended before the storm did";
    EXPECT_GE(maxHeld, 90u);
    // Bytes lost to the keyboard's own buffer overrun never reach the handler.
    EXPECT_GT(hookCalls, scheduled / 2);
    EXPECT_LE(mostWaitingAtHook, 7);
    EXPECT_LE(mostWaitingBetween, 8);
    EXPECT_GE(mostWaitingBetween, 7) << "the storm never filled the ring up to the cap";

    const auto param = readFile(folder / "param.dat");
    ASSERT_EQ(param.size(), 4u);
    EXPECT_GE(param[0], 1);
    EXPECT_LE(param[0], 5);
    EXPECT_GE(param[1], 1);
    EXPECT_LE(param[1], 3);
    EXPECT_EQ(param[2], 1);
    EXPECT_EQ(param[3], 2);
    const auto score = readFile(folder / "score.dat");
    ASSERT_EQ(score.size(), 55u);
    // Row 1 is the new entry: 1000 points and a name of at most eight glyphs.
    EXPECT_EQ(score[9] | score[10] << 8, 1000);
    const auto end = std::find(score.begin(), score.begin() + 9, 0xFF);
    EXPECT_NE(end, score.begin() + 9);
    EXPECT_TRUE(std::all_of(score.begin(), end, [](std::uint8_t g) { return g <= 45; }));
    EXPECT_TRUE(std::all_of(end, score.begin() + 9, [](std::uint8_t g) { return g == 0xFF; }));
}

}  // namespace
