// The machine's core: interrupt delivery and nesting, the 8259's end of interrupt, the
// timer's counts, the keyboard controller's bytes, and the DOS file services.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "machine/Dos.h"
#include "machine/Machine.h"
#include "machine/Pic.h"
#include "tests/support/TestMachine.h"

namespace {

using machine::Clocks;
using machine::Machine;
using testsupport::TestMachine;

// Records the order in which handlers run, and can do work inside.
class RecordingHandler : public machine::InterruptHandler {
  public:
    RecordingHandler(std::vector<std::string>& log, std::string name)
        : log_(log), name_(std::move(name)) {}
    void onInterrupt() override {
        log_.push_back(name_ + " begin");
        if (body) body();
        log_.push_back(name_ + " end");
    }
    std::function<void()> body;

  private:
    std::vector<std::string>& log_;
    std::string name_;
};

TEST(Interrupts, TimerIsDeliveredOnlyWhileEnabled) {
    TestMachine t;
    std::vector<std::string> log;
    RecordingHandler timer(log, "timer");
    timer.body = [&] { t.machine.out(0x20, 0x20); };
    t.machine.setVector(8, &timer);

    t.machine.cli();
    t.runFor(3 * 65536);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(t.machine.pic().requested(0));
    t.machine.sti();
    // Three periods passed with the line raised: one request, one interrupt.
    EXPECT_EQ(log, (std::vector<std::string>{"timer begin", "timer end"}));
}

TEST(Interrupts, NestAfterEndOfInterruptAndNotBefore) {
    TestMachine t;
    std::vector<std::string> log;
    RecordingHandler timer(log, "timer");
    RecordingHandler keyboard(log, "keyboard");
    int ticks = 0;
    timer.body = [&] {
        ++ticks;
        t.machine.out(0x20, 0x20);
        if (ticks == 1) {
            // Work with interrupts enabled after the end of interrupt: the next tick and
            // the keyboard are served inside this one.
            t.machine.sti();
            t.key(0x1E, true);
            t.machine.idleUntil(t.machine.now() + 70000);
            t.machine.cli();
        }
    };
    keyboard.body = [&] {
        t.machine.in(0x60);
        t.machine.out(0x20, 0x20);
    };
    t.machine.setVector(8, &timer);
    t.machine.setVector(9, &keyboard);
    t.runFor(65536 + 10);
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[0], "timer begin");
    EXPECT_EQ(log[1], "keyboard begin");
    EXPECT_EQ(log[2], "keyboard end");
    EXPECT_EQ(log[3], "timer begin");
    EXPECT_EQ(log[4], "timer end");
    EXPECT_EQ(log[5], "timer end");
}

TEST(Interrupts, InServiceBlocksEqualAndLowerPriority) {
    TestMachine t;
    std::vector<std::string> log;
    RecordingHandler timer(log, "timer");
    RecordingHandler keyboard(log, "keyboard");
    // The timer handler enables interrupts but sends no end of interrupt before its
    // work: the keyboard (lower priority) waits until it does.
    timer.body = [&] {
        t.machine.sti();
        t.key(0x1E, true);
        t.runFor(3000);
        log.push_back("eoi");
        t.machine.out(0x20, 0x20);
        t.runFor(10);
    };
    keyboard.body = [&] {
        t.machine.in(0x60);
        t.machine.out(0x20, 0x20);
    };
    t.machine.setVector(8, &timer);
    t.machine.setVector(9, &keyboard);
    t.runFor(65536 + 10);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "timer begin");
    EXPECT_EQ(log[1], "eoi");
    EXPECT_EQ(log[2], "keyboard begin");
}

TEST(Pit, CountsDownByTwoInSquareWaveMode) {
    TestMachine t;
    // Reload 1000: 500 clocks per half period, the count falls by 2 per clock.
    t.machine.out(0x43, 0x36);
    t.machine.out(0x40, 1000 & 0xFF);
    t.machine.out(0x40, 1000 >> 8);
    const Clocks start = t.machine.now();
    auto sample = [&] {
        t.machine.out(0x43, 0x06);
        const std::uint8_t low = t.machine.in(0x40);
        const std::uint8_t high = t.machine.in(0x40);
        return std::pair<Clocks, int>{t.machine.now(), low | (high << 8)};
    };
    for (int i = 0; i < 5; ++i) {
        const auto [when, count] = sample();
        const Clocks phase = (when - 2 - start) % 500;  // latched one access before the reads
        EXPECT_EQ(count, static_cast<int>(1000 - 2 * phase));
        t.runFor(123);
    }
}

TEST(Pit, LatchHoldsUntilBothBytesAreRead) {
    TestMachine t;
    t.machine.out(0x43, 0x06);
    const std::uint8_t low = t.machine.in(0x40);
    t.runFor(5000);
    const std::uint8_t high = t.machine.in(0x40);
    const std::uint16_t latched = static_cast<std::uint16_t>(low | (high << 8));
    // Later reads without a latch give the running count.
    const std::uint8_t runningLow = t.machine.in(0x40);
    const std::uint8_t runningHigh = t.machine.in(0x40);
    const std::uint16_t running = static_cast<std::uint16_t>(runningLow | (runningHigh << 8));
    EXPECT_LT(running, latched);
    EXPECT_GE(latched - running, 2 * 5000 - 8);
}

TEST(Halt, SleepsUntilAnInterruptIsRequested) {
    TestMachine t;
    // A host looking in often does not end the sleep; the timer's request does.
    for (int i = 1; i <= 20; ++i) t.host.schedule(static_cast<Clocks>(i) * 1000, [] {});
    t.machine.rescheduleEvents();
    t.machine.halt();
    // It wakes at the tick and returns once the BIOS handler has run.
    EXPECT_GE(t.machine.now(), 65536u + Machine::kInterruptEntryClocks);
    EXPECT_LT(t.machine.now(), 65536u + 100);
}

TEST(Pit, InterruptRateFollowsTheReload) {
    TestMachine t;
    std::vector<std::string> log;
    int ticks = 0;
    RecordingHandler timer(log, "timer");
    timer.body = [&] {
        ++ticks;
        t.machine.out(0x20, 0x20);
    };
    t.machine.setVector(8, &timer);
    t.machine.out(0x43, 0x36);
    t.machine.out(0x40, 0x51);
    t.machine.out(0x40, 0x09);  // 2385: 500.29 a second
    t.runFor(machine::kPitHz);
    EXPECT_EQ(ticks, 500);
}

TEST(KeyboardController, OneBytePerInterruptWithPrefixAndBreak) {
    TestMachine t;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> log;
    RecordingHandler keyboard(log, "keyboard");
    keyboard.body = [&] {
        bytes.push_back(t.machine.in(0x60));
        t.machine.out(0x20, 0x20);
    };
    t.machine.setVector(9, &keyboard);
    t.key(0x48, true, true);
    t.runForMs(10);
    t.key(0x48, false, true);
    t.runForMs(10);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xE0, 0x48, 0xE0, 0xC8}));
}

TEST(KeyboardController, RepeatsTheLastKeyHeld) {
    TestMachine t;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> log;
    RecordingHandler keyboard(log, "keyboard");
    keyboard.body = [&] {
        bytes.push_back(t.machine.in(0x60));
        t.machine.out(0x20, 0x20);
    };
    t.machine.setVector(9, &keyboard);
    t.key(0x4D, true);
    t.runForMs(1000);  // 500 ms delay, then about 10.9 a second
    t.key(0x4D, false);
    t.runForMs(10);
    const auto makes = std::count(bytes.begin(), bytes.end(), 0x4D);
    EXPECT_EQ(makes, 1 + 6);
    EXPECT_EQ(bytes.back(), 0xCD);
}

class DosFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("dos-files-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        config = TestMachine::defaultConfig();
        config.directory = dir;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
    machine::MachineConfig config;
};

TEST_F(DosFiles, CreateWriteCloseThenReadBack) {
    TestMachine t(config);
    auto& dos = t.machine.dos();
    const auto h = dos.create("score.dat");
    ASSERT_TRUE(h.has_value());
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
    EXPECT_EQ(dos.write(*h, bytes), 5);
    // The old file stays until the new one is closed.
    EXPECT_FALSE(std::filesystem::exists(dir / "score.dat"));
    EXPECT_TRUE(dos.close(*h));
    const auto r = dos.openReadOnly("score.dat");
    ASSERT_TRUE(r.has_value());
    std::array<std::uint8_t, 10> buffer{};
    EXPECT_EQ(dos.read(*r, buffer), 5);
    EXPECT_EQ(dos.read(*r, buffer), 0);  // at the end
    EXPECT_TRUE(dos.close(*r));
    EXPECT_EQ(buffer[4], 5);
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(DosFiles, FailuresAndNamesOutsideTheFolder) {
    TestMachine t(config);
    auto& dos = t.machine.dos();
    EXPECT_FALSE(dos.openReadOnly("missing.dat").has_value());
    EXPECT_FALSE(dos.openReadOnly("../etc/passwd").has_value());
    EXPECT_FALSE(dos.create("sub/x.dat").has_value());
    EXPECT_FALSE(dos.create("..").has_value());
    std::filesystem::create_directory(dir / "param.dat");
    EXPECT_FALSE(dos.create("param.dat").has_value());  // a directory is no file
    EXPECT_FALSE(dos.read(99, std::span<std::uint8_t>()).has_value());
    EXPECT_FALSE(dos.close(5));
}

TEST(Dos, VectorsAndStringOutput) {
    TestMachine t;
    auto& dos = t.machine.dos();
    std::vector<std::string> log;
    RecordingHandler handler(log, "h");
    machine::InterruptHandler* old = dos.getVector(9);
    ASSERT_NE(old, nullptr);
    dos.setVector(9, &handler);
    EXPECT_EQ(dos.getVector(9), &handler);
    dos.printString("Erreur dans TstJoy$ never shown");
    EXPECT_EQ(t.host.console, "Erreur dans TstJoy");
}

TEST(Dos, CtrlCReadByTheConsoleStopsTheProgram) {
    TestMachine t;
    auto& dos = t.machine.dos();
    t.key(0x1D, true);
    t.tapKey(0x2E);  // Ctrl-C
    t.key(0x1D, false);
    t.runForMs(10);
    EXPECT_THROW(dos.readCharNoEcho(), machine::StopRequested);
    // Only once: the shut-down path then reads on.
    EXPECT_FALSE(dos.consoleInputStatus());
}

TEST(Dos, TerminateCarriesTheExitCode) {
    TestMachine t;
    try {
        t.machine.dos().terminate(1);
        FAIL();
    } catch (const machine::ProgramExit& exit) {
        EXPECT_EQ(exit.code, 1);
    }
}

}  // namespace

namespace {

// Our handler reads the byte, then passes on to the BIOS handler, which reads it again:
// both must see the same byte, also when several bytes wait.
TEST(KeyboardController, TwoReadersOfOneInterruptSeeTheSameByte) {
    TestMachine t;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> seen;
    std::vector<std::string> log;
    RecordingHandler keyboard(log, "keyboard");
    keyboard.body = [&] {
        const std::uint8_t first = t.machine.in(0x60);
        t.machine.spin(50);
        const std::uint8_t second = t.machine.in(0x60);
        seen.emplace_back(first, second);
        t.machine.out(0x20, 0x20);
    };
    t.machine.setVector(9, &keyboard);
    t.machine.cli();
    t.key(0x2A, true);
    t.key(0x1E, true, true);
    t.runForMs(5);  // everything waits while interrupts are off
    t.machine.sti();
    t.runForMs(20);
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [a, b] : seen) EXPECT_EQ(a, b);
    EXPECT_EQ(seen[0].first, 0x2A);
    EXPECT_EQ(seen[1].first, 0xE0);
    EXPECT_EQ(seen[2].first, 0x1E);
}

}  // namespace
