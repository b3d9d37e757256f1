// The six-slot scheduler on the base tick: rates, the order and context of the
// callbacks, nested ticks, and the user slot operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "machine/Bios.h"
#include "machine/Pic.h"
#include "tests/timing/TimerFixture.h"

namespace timingtest {
namespace {

using timing::Timer;

struct RateCase {
    std::int16_t rate;
    std::optional<std::int64_t> firstTick;
};

class SlotRate : public TimerTest, public testing::WithParamInterface<RateCase> {};

TEST_P(SlotRate, CallsPerRoundAndFirstCall) {
    const RateCase c = GetParam();
    timer.installTimer();
    std::vector<std::int64_t> ticks;
    ASSERT_EQ(timer.setTimerSlot(1, c.rate, [&] { ticks.push_back(tickAt(tm.pc.now())); }), 1);
    tm.runUntil(lastPitLoad() + 1000 * kBaseTickClocks + kBaseTickClocks / 2);

    const auto inFirstRound = std::count_if(ticks.begin(), ticks.end(),
                                            [](std::int64_t t) { return t >= 1 && t <= 500; });
    EXPECT_EQ(inFirstRound, c.rate);
    EXPECT_EQ(ticks.size(), 2u * static_cast<std::size_t>(c.rate));
    if (c.firstTick) {
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(ticks.front(), *c.firstTick);
    }
    // At most one call per tick.
    EXPECT_EQ(std::adjacent_find(ticks.begin(), ticks.end()), ticks.end());
}

INSTANTIATE_TEST_SUITE_P(Rates, SlotRate,
                         testing::Values(RateCase{0, std::nullopt}, RateCase{1, 500},
                                         RateCase{18, 28}, RateCase{50, 10}, RateCase{250, 2},
                                         RateCase{350, 2}, RateCase{499, 2}));

TEST_F(TimerTest, CallbacksRunLastSlotFirstAfterTheEndOfInterrupt) {
    struct Call {
        int userSlot;
        std::int64_t tick;
        std::uint16_t waitCounter;
        std::uint32_t biosTicks;
        bool interruptsOn;
        bool timerInService;
    };
    std::vector<Call> calls;
    timer.installTimer();
    for (std::int16_t s = 0; s < Timer::kUserSlots; ++s) {
        timer.setTimerSlot(s, 499, [&, s] {
            calls.push_back(Call{s, tickAt(tm.pc.now()), timer.readTicks(),
                                 tm.biosWord(machine::bda::kTimerTicks), tm.interruptsEnabled(),
                                 tm.pic().inService(0)});
        });
    }
    tm.runUntil(lastPitLoad() + 30 * kBaseTickClocks + kBaseTickClocks / 2);

    ASSERT_EQ(calls.size(), 4u * 29);  // ticks 2 to 30
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].userSlot, 3 - static_cast<int>(i % 4)) << i;
        EXPECT_EQ(calls[i].tick, 2 + static_cast<std::int64_t>(i / 4)) << i;
        EXPECT_TRUE(calls[i].interruptsOn) << i;
        EXPECT_FALSE(calls[i].timerInService) << i;
    }
    // The 50 Hz job (slot 1, first on tick 10) and the old handler (slot 0, first on
    // tick 28) run after every user slot of their tick.
    const auto at = [&](std::int64_t tick) {
        return calls[static_cast<std::size_t>(tick - 2) * 4];
    };
    EXPECT_EQ(at(10).waitCounter, 0);
    EXPECT_EQ(at(11).waitCounter, 1);
    EXPECT_EQ(at(29).biosTicks, static_cast<std::uint16_t>(at(28).biosTicks + 1));
    EXPECT_EQ(at(28).biosTicks, at(27).biosTicks);
}

TEST_F(TimerTest, TicksDuringASlowCallbackAreServedNested) {
    timer.installTimer();
    std::vector<int> fastDepths;
    bool slowRunning = false;
    int slowCalls = 0;
    int fastCallsDuringSlow = 0;
    // User slot 3 runs first in its tick and keeps the machine busy for 9 ms: ticks 501
    // to 504 arrive meanwhile, and the fast slot falls due on 502, 503 and 504.
    timer.setTimerSlot(3, 1, [&] {
        ++slowCalls;
        slowRunning = true;
        const Clocks end = tm.pc.now() + machine::msToClocks(9);
        while (tm.pc.now() < end) tm.pc.spin(10);
        slowRunning = false;
    });
    timer.setTimerSlot(0, 499, [&] {
        fastDepths.push_back(tm.interruptDepth());
        if (slowRunning) ++fastCallsDuringSlow;
    });
    // To the middle of tick 999: the slow callback ran on tick 500 only.
    tm.runUntil(lastPitLoad() + 999 * kBaseTickClocks + kBaseTickClocks / 2);

    EXPECT_EQ(slowCalls, 1);
    EXPECT_EQ(fastCallsDuringSlow, 3);
    EXPECT_NE(std::find(fastDepths.begin(), fastDepths.end(), 2), fastDepths.end());
    // No tick's arithmetic was lost to the slow callback: 499 calls on ticks 1 to 500,
    // 498 on ticks 501 to 999.
    EXPECT_EQ(fastDepths.size(), 997u);
}

TEST_F(TimerTest, CallbackMayClearItsOwnSlot) {
    timer.installTimer();
    int calls = 0;
    bool aliveAfterClear = false;
    // Clearing the slot drops the stored function object while it runs; the one that
    // runs must stay alive, its captures with it.
    auto capture = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = capture;
    timer.setTimerSlot(2, 499, [&calls, &aliveAfterClear, &watch, capture, this] {
        if (++calls == 3) {
            EXPECT_EQ(timer.clearTimerSlot(2), 1);
            aliveAfterClear = !watch.expired();
        }
    });
    capture.reset();
    tm.runForMs(100);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(aliveAfterClear);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(timer.getTimerSlotRate(2), 0);
    EXPECT_EQ(timer.slot(4).accumulator, 0);
    EXPECT_FALSE(timer.slot(4).callback);
}

TEST_F(TimerTest, RemovingFromACallbackEndsTheTickThere) {
    machine::InterruptHandler* bios = tm.vector(8);
    timer.installTimer();
    int lastSlotCalls = 0;
    int firstUserSlotCalls = 0;
    timer.setTimerSlot(3, 499, [&] {
        if (++lastSlotCalls == 3) {
            EXPECT_EQ(timer.removeTimer(), 1);
        }
    });
    timer.setTimerSlot(0, 499, [&] { ++firstUserSlotCalls; });
    tm.runForMs(100);
    EXPECT_EQ(lastSlotCalls, 3);
    EXPECT_EQ(firstUserSlotCalls, 2);
    EXPECT_EQ(tm.vector(8), bios);
}

TEST_F(TimerTest, RefusedSlotOperationsChangeNothing) {
    timer.installTimer();
    int calls = 0;
    for (std::int16_t s = 0; s < Timer::kUserSlots; ++s) {
        timer.setTimerSlot(s, 123, [&] { ++calls; });
    }
    tm.runForMs(7);
    std::vector<std::int16_t> accumulators;
    for (int i = 2; i < Timer::kSlots; ++i) accumulators.push_back(timer.slot(i).accumulator);
    ASSERT_NE(accumulators[0], 0);

    struct Refused {
        std::int16_t userSlot;
        std::int16_t rate;
    };
    for (const Refused r : {Refused{4, 10}, Refused{-1, 10}, Refused{0, 500}, Refused{3, -1},
                            Refused{-32768, 10}, Refused{1, 32767}}) {
        EXPECT_EQ(timer.setTimerSlot(r.userSlot, r.rate, [] { FAIL(); }), 0)
            << r.userSlot << " " << r.rate;
    }
    EXPECT_EQ(timer.clearTimerSlot(4), 0);
    EXPECT_EQ(timer.clearTimerSlot(-1), 0);
    EXPECT_EQ(timer.getTimerSlotRate(4), 0);
    EXPECT_EQ(timer.getTimerSlotRate(-1), 0);

    for (int i = 2; i < Timer::kSlots; ++i) {
        EXPECT_EQ(timer.slot(i).rate, 123);
        EXPECT_EQ(timer.slot(i).accumulator, accumulators[static_cast<std::size_t>(i - 2)]);
        EXPECT_EQ(timer.getTimerSlotRate(static_cast<std::int16_t>(i - 2)), 123);
    }
    const int before = calls;
    tm.runForMs(100);
    EXPECT_NEAR(calls - before, 4 * 12.3, 4.0);  // the old callbacks, the old rate
}

TEST_F(TimerTest, SettingASlotAgainRestartsIt) {
    timer.installTimer();
    int oldCalls = 0;
    int newCalls = 0;
    timer.setTimerSlot(1, 400, [&] { ++oldCalls; });
    tm.runForMs(9);
    ASSERT_GT(oldCalls, 0);
    const int oldBefore = oldCalls;
    ASSERT_EQ(timer.setTimerSlot(1, 499, [&] { ++newCalls; }), 1);
    EXPECT_EQ(timer.slot(3).accumulator, 0);
    EXPECT_EQ(timer.getTimerSlotRate(1), 499);
    tm.runForMs(100);
    EXPECT_EQ(oldCalls, oldBefore);
    EXPECT_GE(newCalls, 48);
}

}  // namespace
}  // namespace timingtest
