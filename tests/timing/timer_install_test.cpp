// Installing and removing the base tick: the period estimate, the chaining rate, the
// PIT and vector 8, and the old handler's rate while the timer is installed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "machine/Bios.h"
#include "machine/Pit.h"
#include "tests/timing/TimerFixture.h"

namespace timingtest {
namespace {

using testsupport::TestMachine;
using timing::Timer;

// Joins two 16-bit BIOS words, low word first, into the 32-bit count of old handler calls since
// midnight.
std::uint32_t biosTicks(TestMachine& m) {
    return m.biosWord(machine::bda::kTimerTicks) |
           (std::uint32_t{m.biosWord(machine::bda::kTimerTicks + 2)} << 16);
}

TEST(ChainingRate, FollowsTheEstimate) {
    struct Case {
        std::uint16_t estimate;
        std::int16_t rate;
    };
    // 0x0950 and 0x0951 lie on either side of a jump: an estimate shorter than the base tick's own
    // 0x951 clocks gets the lowest rate, 18, and one equal to it the highest, 490.
    for (const Case c : {Case{0, 18}, Case{0xF800, 18}, Case{0xFFFE, 18}, Case{0x0950, 18},
                         Case{0x0951, 490}, Case{0x4000, 67}, Case{0x8000, 31}, Case{0xF7FF, 18}}) {
        EXPECT_EQ(Timer::chainingRate(c.estimate), c.rate) << std::hex << c.estimate;
    }
}

TEST(ChainingRate, StaysBetween18And490) {
    // The counter is wider than the estimate because a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would never end.
    for (std::uint32_t m = 0; m <= 0xFFFF; ++m) {
        const std::int16_t rate = Timer::chainingRate(static_cast<std::uint16_t>(m));
        ASSERT_GE(rate, 18) << m;
        ASSERT_LE(rate, 490) << m;
    }
}

// Channel 0 is read only in pairs with interrupts off.
class ReadWatch : public machine::IoDevice {
  public:
    ReadWatch(TestMachine& m, machine::IoDevice* pit) : machine_(m), pit_(pit) {}
    std::uint8_t readPort(std::uint16_t port, Clocks now) override {
        // The interrupt flag is sampled at the moment of each read, and the read is then passed on
        // so that the estimate works with real counts.
        if (machine_.interruptsEnabled()) ++readsWithInterruptsOn;
        ++reads;
        return pit_->readPort(port, now);
    }
    void writePort(std::uint16_t port, std::uint8_t value, Clocks now) override {
        pit_->writePort(port, value, now);
    }
    int reads = 0;
    int readsWithInterruptsOn = 0;

  private:
    TestMachine& machine_;
    machine::IoDevice* pit_;
};

TEST(PeriodEstimate, AtTheBiosReloadFromAnyPhase) {
    // The count runs down by 2 per clock in each half of the 65536-clock period; start
    // the sampling at phases spread over the whole period.
    for (Clocks phase = 0; phase < 65536; phase += 331) {
        // Each phase gets a new machine, since the phase is counted from its start. The step of
        // 331 gives 198 phases, from 0 to 65207, both even and odd.
        TestMachine tm;
        // The watch must take the PIT from the port before it is attached there itself, or it
        // would forward to itself. It is declared before the timer so that it outlives it: the
        // timer's destructor still writes to this port.
        ReadWatch watch(tm, tm.pc.portDevice(0x40));
        tm.attachPort(0x40, &watch);
        tm.runFor(phase);
        Timer timer(tm.pc);
        timer.installTimer();
        ASSERT_GE(timer.timerPeriodEstimate(), 0xF800) << "phase " << phase;
        ASSERT_EQ(timer.slot(0).rate, 18) << "phase " << phase;
        ASSERT_EQ(watch.reads % 2, 0);
        // At least 25 pairs, so the estimate rests on a series of samples.
        ASSERT_GE(watch.reads, 50);
        ASSERT_EQ(watch.readsWithInterruptsOn, 0);
    }
}

TEST_F(TimerTest, PeriodEstimateAfterAnotherReload) {
    // 20000 = 0x4E20; every estimate within a few counts of it gives rate 58.
    tm.pc.out(0x43, 0x36);
    // Control word 0x36 selects channel 0, low byte then high byte, square wave, so 0x20 must come
    // before 0x4E.
    tm.pc.out(0x40, 0x20);
    tm.pc.out(0x40, 0x4E);
    // 7 ms is about 8352 clocks, so the sampling starts late in the first 10000-clock half of the
    // period.
    tm.runForMs(7);
    timer.installTimer();
    EXPECT_LE(timer.timerPeriodEstimate(), 20000);
    EXPECT_GE(timer.timerPeriodEstimate(), 19990);
    EXPECT_EQ(timer.slot(0).rate, 58);
    // The old handler goes on at its own rate, 59.7 Hz, as near as 58 calls per 500
    // base ticks come.
    const std::uint32_t start = biosTicks(tm);
    tm.runForMs(2000);
    // About 116 calls in the two seconds. A chaining rate left at 18 would give only 36.
    EXPECT_NEAR(static_cast<double>(biosTicks(tm) - start), 2 * 500.29 * 58 / 500, 1.0);

    timer.removeTimer();
    // Removal loads the measured period, not the exact old one, so 20000 may come back a few
    // counts lower.
    EXPECT_EQ(tm.pit().reload(0), timer.timerPeriodEstimate());
}

TEST_F(TimerTest, InstallProgramsThePitAndHooksVector8) {
    machine::InterruptHandler* bios = tm.vector(8);
    ASSERT_EQ(timer.installTimer(), 1);
    EXPECT_TRUE(timer.installed());
    EXPECT_NE(tm.vector(8), bios);
    // 0x951 is 2385 clocks, and 1193182 / 2385 gives a base tick of 500.29 Hz.
    EXPECT_EQ(tm.pit().reload(0), 0x951u);
    EXPECT_EQ(tm.pit().mode(0), machine::PitMode::squareWave);

    // The latch once, then the base tick's control word and reload with a delay after
    // each of the three writes.
    const auto& w = pitWrites.writes;
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0].port, 0x43);
    // Bits 4 and 5 are zero, which makes this a latch command for channel 0; it leaves the
    // channel's mode and reload alone.
    EXPECT_EQ(w[0].value, 0x06);
    EXPECT_EQ(w[1].port, 0x43);
    EXPECT_EQ(w[1].value, 0x36);
    EXPECT_EQ(w[2].port, 0x40);
    EXPECT_EQ(w[2].value, 0x51);
    EXPECT_EQ(w[3].port, 0x40);
    EXPECT_EQ(w[3].value, 0x09);
    EXPECT_GE(w[2].at - w[1].at, 2u);
    EXPECT_GE(w[3].at - w[2].at, 2u);

    // Slot 0 calls the old handler and slot 1 runs the 50 Hz job, so user slot n is slot n + 2.
    EXPECT_EQ(timer.slot(0).rate, 18);
    EXPECT_EQ(timer.slot(1).rate, 50);
    for (int i = 2; i < Timer::kSlots; ++i) EXPECT_EQ(timer.slot(i).rate, 0);
    for (int i = 0; i < Timer::kOneShots; ++i) {
        // A count of -1 marks an idle one-shot; 0 could not, being a limit that can be armed.
        EXPECT_EQ(timer.oneShot(i).count, -1);
        EXPECT_EQ(timer.oneShot(i).limit, -1);
    }
}

TEST_F(TimerTest, SecondInstallChangesNothing) {
    timer.installTimer();
    int calls = 0;
    timer.setTimerSlot(0, 100, [&] { ++calls; });
    // About 50 base ticks, in which a slot of rate 100 is called about 10 times and the wait
    // counter leaves zero, so that a reset by the second install would show.
    tm.runForMs(100);
    const std::uint16_t estimate = timer.timerPeriodEstimate();
    const std::int16_t accumulator = timer.slot(2).accumulator;
    const std::uint16_t counter = timer.readTicks();
    const std::size_t writes = pitWrites.writes.size();
    machine::InterruptHandler* handler = tm.vector(8);

    EXPECT_EQ(timer.installTimer(), 1);
    // The first install made four writes, so programming the PIT again would show here.
    EXPECT_EQ(pitWrites.writes.size(), writes);
    EXPECT_EQ(tm.vector(8), handler);
    EXPECT_EQ(timer.timerPeriodEstimate(), estimate);
    EXPECT_EQ(timer.readTicks(), counter);
    EXPECT_EQ(timer.slot(2).rate, 100);
    EXPECT_EQ(timer.slot(2).accumulator, accumulator);
    const int before = calls;
    tm.runForMs(100);
    EXPECT_GT(calls, before);
}

TEST_F(TimerTest, RemoveWithoutInstallDoesNothing) {
    machine::InterruptHandler* bios = tm.vector(8);
    EXPECT_EQ(timer.removeTimer(), 0);
    EXPECT_TRUE(pitWrites.writes.empty());
    EXPECT_EQ(tm.vector(8), bios);
    // Still the full period the machine starts with.
    EXPECT_EQ(tm.pit().reload(0), 65536u);
}

TEST_F(TimerTest, RemoveRestoresVectorAndReloadAndStopsTheSlots) {
    machine::InterruptHandler* bios = tm.vector(8);
    timer.installTimer();
    int calls = 0;
    // Rate 499 means a call on 499 of every 500 ticks, so even a few ticks served after the
    // removal would show in `calls`.
    timer.setTimerSlot(3, 499, [&] { ++calls; });
    tm.runForMs(10);
    // Drops the writes of the install, leaving just the three of the removal to check.
    pitWrites.writes.clear();

    EXPECT_EQ(timer.removeTimer(), 1);
    EXPECT_FALSE(timer.installed());
    EXPECT_EQ(tm.vector(8), bios);
    EXPECT_EQ(tm.pit().reload(0), timer.timerPeriodEstimate());
    const auto& w = pitWrites.writes;
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].value, 0x36);
    EXPECT_EQ(w[1].value, timer.timerPeriodEstimate() & 0xFF);
    EXPECT_EQ(w[2].value, timer.timerPeriodEstimate() >> 8);

    const int before = calls;
    const std::uint16_t counter = timer.readTicks();
    // Would be about 100 base ticks if the timer were still hooked.
    tm.runForMs(200);
    EXPECT_EQ(calls, before);
    EXPECT_EQ(timer.readTicks(), counter);
    EXPECT_EQ(timer.removeTimer(), 0);
    EXPECT_EQ(timer.getTimerSlotRate(3), 499);  // the slots keep their contents
}

TEST(TimerLifetime, DestroyingAnInstalledTimerUnhooksIt) {
    TestMachine tm;
    machine::InterruptHandler* bios = tm.vector(8);
    auto timer = std::make_unique<Timer>(tm.pc);
    timer->installTimer();
    tm.runForMs(50);
    // No removeTimer call comes first: the destructor alone has to restore the vector and the
    // reload.
    timer.reset();
    EXPECT_EQ(tm.vector(8), bios);
    EXPECT_GE(tm.pit().reload(0), 0xF800u);
    const std::uint32_t before = biosTicks(tm);
    tm.runForMs(1000);
    // The tolerance covers the whole range of reloads accepted above: 0xF800 gives 18.8 calls a
    // second, 65536 gives 18.2.
    EXPECT_NEAR(static_cast<double>(biosTicks(tm) - before), 18.2, 1.0);
}

TEST_F(TimerTest, BaseTickRunsAt500HzFromThePit) {
    timer.installTimer();
    std::vector<Clocks> calls;
    timer.setTimerSlot(0, 1, [&] { calls.push_back(tm.pc.now()); });
    tm.runForMs(2100);
    // A slot of rate 1 is called on ticks 500 and 1000, just before 1 s and 2 s; the 2100 ms end
    // near tick 1050, well short of a third call.
    ASSERT_EQ(calls.size(), 2u);
    // 500 ticks of 2385 clocks: 0.99941 s.
    const Clocks round = calls[1] - calls[0];
    EXPECT_NEAR(static_cast<double>(round), 500.0 * 2385, 4.0);
    EXPECT_NEAR(static_cast<double>(round) / machine::kPitHz, 0.9994, 0.0001);
}

TEST_F(TimerTest, BiosTickCountKeepsRunningAtTheChainingRate) {
    const std::uint32_t start = biosTicks(tm);
    timer.installTimer();
    tm.runForMs(10'000);
    // Rate 18 on a 500.29 Hz base tick: 18.01 calls a second.
    EXPECT_NEAR(static_cast<double>(biosTicks(tm) - start), 180.1, 1.0);

    timer.removeTimer();
    const std::uint32_t afterRemove = biosTicks(tm);
    tm.runForMs(10'000);
    // One call in 182 is a closer check than the 0xF800 floor: at that reload the count would be
    // about 188, so the restored period must be within roughly half a percent of 65536.
    EXPECT_NEAR(static_cast<double>(biosTicks(tm) - afterRemove), 182.1, 1.0);
}

}  // namespace
}  // namespace timingtest
