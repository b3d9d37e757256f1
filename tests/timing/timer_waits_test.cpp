// The 50 Hz job's tick counters and one-shot timers, and the waits built on them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/timing/TimerFixture.h"

namespace timingtest {
namespace {

using timing::Timer;

// Job runs between two times, to the nearest run.
std::int64_t jobRunsBetween(Clocks from, Clocks to) {
    return std::llround(static_cast<double>(to - from) / static_cast<double>(kJobClocks));
}

TEST_F(TimerTest, FirstWaitAfterInstallTakesTwoJobRuns) {
    timer.installTimer();
    const Clocks installed = lastPitLoad();
    EXPECT_EQ(timer.waitTicks(1), 0);
    // Two runs of the 50 Hz job, on base ticks 10 and 20: about 40 ms.
    EXPECT_EQ(tickAt(tm.pc.now()), 20);
    EXPECT_NEAR(static_cast<double>(machine::clocksToUs(tm.pc.now() - installed)), 39'980, 100);
    EXPECT_EQ(timer.readTicks(), 0);
}

struct Pace {
    std::uint16_t n;
    std::uint64_t workMs;  // what the loop does between two waits
    std::int64_t jobRuns;  // from the previous wait's return to this one's
};

class WaitPace : public TimerTest, public testing::WithParamInterface<Pace> {};

TEST_P(WaitPace, CountsFromThePreviousReturn) {
    const Pace p = GetParam();
    timer.installTimer();
    timer.waitTicks(0);
    const Clocks previous = tm.pc.now();
    tm.runForMs(p.workMs);
    timer.waitTicks(p.n);
    EXPECT_EQ(jobRunsBetween(previous, tm.pc.now()), p.jobRuns);
    EXPECT_EQ(timer.readTicks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitPace,
                         testing::Values(Pace{0, 0, 1}, Pace{1, 0, 2}, Pace{150, 0, 151},
                                         Pace{10, 30, 11}));

// Work longer than the wait: the counter is already past n.
TEST_F(TimerTest, WaitAfterLongWorkReturnsAtOnce) {
    timer.installTimer();
    timer.waitTicks(1);
    tm.runForMs(100);
    EXPECT_EQ(timer.readTicks(), 5);
    const Clocks before = tm.pc.now();
    timer.waitTicks(1);
    EXPECT_EQ(tm.pc.now(), before);
    EXPECT_EQ(timer.readTicks(), 0);
}

TEST_F(TimerTest, WaitsLetAStopThrough) {
    timer.installTimer();
    tm.host.schedule(tm.pc.now() + machine::msToClocks(300), [this] { tm.requestStop(); });
    EXPECT_THROW(timer.waitTicks(65535), machine::StopRequested);
}

TEST_F(TimerTest, SleepCountsFromTheCall) {
    timer.installTimer();
    for (const std::int16_t n : {0, -5, -32768}) {
        const Clocks before = tm.pc.now();
        EXPECT_EQ(timer.sleepTicks(n), n);
        EXPECT_EQ(tm.pc.now(), before) << n;
    }
    tm.runForMs(7);  // the first tick of the sleep is partial
    const Clocks before = tm.pc.now();
    EXPECT_EQ(timer.sleepTicks(3), 3);
    const double runs = static_cast<double>(tm.pc.now() - before) / kJobClocks;
    EXPECT_GT(runs, 2.0);
    EXPECT_LE(runs, 3.0);
    EXPECT_EQ(timer.readTicks(), 3);  // counter 0 is not the sleep's
}

TEST_F(TimerTest, FreeCountersAdvanceAndWrap) {
    timer.installTimer();
    EXPECT_EQ(timer.setTickCounter(0, 100), 1);
    EXPECT_EQ(timer.setTickCounter(13, 65535), 1);
    EXPECT_EQ(timer.setTickCounter(14, 1), 0);
    EXPECT_EQ(timer.setTickCounter(-1, 1), 0);
    EXPECT_EQ(timer.getTickCounter(14), 0);
    EXPECT_EQ(timer.getTickCounter(-1), 0);
    EXPECT_EQ(timer.tickCounter(Timer::kTickCounters - 1), 65535);

    timer.waitTicks(0);  // one job run
    EXPECT_EQ(timer.getTickCounter(0), 101);
    EXPECT_EQ(timer.getTickCounter(13), 0);
    EXPECT_EQ(timer.getTickCounter(12), 1);
    timer.waitTicks(0);
    EXPECT_EQ(timer.getTickCounter(13), 1);
    EXPECT_EQ(timer.getTickCounter(0), 102);
}

TEST_F(TimerTest, WaitCounterWrapsWithoutOtherEffect) {
    timer.installTimer();
    timer.waitTicks(0);
    // 65536 job runs later the counter is back where it started.
    tm.runFor(65536 * kJobClocks + kJobClocks / 2);
    EXPECT_EQ(timer.readTicks(), 0);
    timer.waitTicks(0);
    EXPECT_EQ(timer.readTicks(), 0);
}

struct OneShotCase {
    std::int16_t limit;
    int firesOnRun;
};

class OneShot : public TimerTest, public testing::WithParamInterface<OneShotCase> {};

TEST_P(OneShot, FiresOnceOnTheRunAfterItsLimit) {
    const OneShotCase c = GetParam();
    timer.installTimer();
    timer.waitTicks(0);
    std::vector<int> firedOnRun;
    int run = 0;
    ASSERT_EQ(timer.armOneShot(2, c.limit, [&] { firedOnRun.push_back(run); }), 1);
    for (run = 1; run <= 12; ++run) timer.waitTicks(0);
    ASSERT_EQ(firedOnRun.size(), 1u);
    // The callback runs inside the job of run number `firesOnRun`, whose wait has not
    // returned yet.
    EXPECT_EQ(firedOnRun[0], c.firesOnRun);
    EXPECT_EQ(timer.oneShot(2).count, -1);
}

INSTANTIATE_TEST_SUITE_P(Limits, OneShot,
                         testing::Values(OneShotCase{3, 4}, OneShotCase{0, 1}, OneShotCase{-5, 1},
                                         OneShotCase{10, 11}));

TEST_F(TimerTest, OneShotDisarmAndRearm) {
    timer.installTimer();
    int disarmedFires = 0;
    int rearmedFires = 0;
    EXPECT_EQ(timer.armOneShot(0, 2, [&] { ++disarmedFires; }), 1);
    EXPECT_EQ(timer.disarmOneShot(0), 1);
    EXPECT_EQ(timer.oneShot(0).count, -1);
    EXPECT_EQ(timer.oneShot(0).limit, -1);
    // A timer that arms itself again from its callback fires on every run; the
    // function object that runs outlives the one the re-arm replaces.
    bool aliveAfterRearm = true;
    auto capture = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = capture;
    std::function<void()> again = [&] {
        ++rearmedFires;
        timer.armOneShot(3, 0, again);
    };
    timer.armOneShot(3, 0, [&, capture] {
        ++rearmedFires;
        timer.armOneShot(3, 0, again);
        aliveAfterRearm = !watch.expired();
    });
    capture.reset();
    for (int run = 0; run < 5; ++run) timer.waitTicks(0);
    EXPECT_EQ(disarmedFires, 0);
    EXPECT_EQ(rearmedFires, 5);
    EXPECT_TRUE(aliveAfterRearm);

    EXPECT_EQ(timer.armOneShot(4, 0, [] {}), 0);
    EXPECT_EQ(timer.armOneShot(-1, 0, [] {}), 0);
    EXPECT_EQ(timer.disarmOneShot(4), 0);
    EXPECT_EQ(timer.disarmOneShot(-1), 0);
}

}  // namespace
}  // namespace timingtest
