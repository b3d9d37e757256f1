// The 500 Hz base tick on interrupt 8, the six-slot rate scheduler it runs, the 50 Hz
// tick counters and one-shot timers, and the pacing waits of the screens.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "machine/MachineFwd.h"

namespace timing {

// A routine the scheduler calls: no arguments, no result.
using Callback = std::function<void()>;

struct TimerSlot {
    std::int16_t rate = 0;         // calls per 500 base ticks, 0..499; 0 = idle
    std::int16_t accumulator = 0;  // 0..499 between ticks
    Callback callback;
};

struct OneShotTimer {
    std::int16_t count = -1;  // job runs since arming; -1 = idle
    std::int16_t limit = -1;
    Callback callback;
};

class Timer {
  public:
    static constexpr std::uint16_t kBaseTickReload = 0x951;  // 1193182 / 2385 = 500.29 Hz
    static constexpr int kSlots = 6;
    static constexpr int kUserSlots = 4;
    static constexpr int kTickCounters = 16;
    static constexpr int kOneShots = 4;

    explicit Timer(machine::Pc& machine);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int installTimer();
    int removeTimer();
    int setTimerSlot(std::int16_t userSlot, std::int16_t rate, Callback callback);
    int clearTimerSlot(std::int16_t userSlot);
    std::int16_t getTimerSlotRate(std::int16_t userSlot) const;
    std::uint16_t waitTicks(std::uint16_t n);
    std::uint16_t readTicks() const;
    std::int16_t sleepTicks(std::int16_t n);
    int setTickCounter(std::int16_t index, std::uint16_t value);
    std::uint16_t getTickCounter(std::int16_t index) const;
    int armOneShot(std::int16_t index, std::int16_t limit, Callback callback);
    int disarmOneShot(std::int16_t index);

    // Module state, for tests.
    bool installed() const { return installed_; }
    std::uint16_t timerPeriodEstimate() const { return timerPeriodEstimate_; }
    const TimerSlot& slot(int index) const { return slots_[static_cast<std::size_t>(index)]; }
    std::uint16_t tickCounter(int index) const {
        return tickCounters_[static_cast<std::size_t>(index)];
    }
    const OneShotTimer& oneShot(int index) const {
        return oneShots_[static_cast<std::size_t>(index)];
    }

    // The chaining rate for a period estimate.
    static std::int16_t chainingRate(std::uint16_t estimate);

  private:
    class BaseTick;
    void baseTick();
    void runSlotCallback(int slot);
    void chainSystemTimer();
    void runFiftyHertzJob();
    std::uint16_t estimateTimerPeriod();
    std::uint16_t sampleChannel0();
    void programPit(std::uint16_t reload);
    void restoreWithoutCost() noexcept;

    machine::Pc& machine_;
    std::unique_ptr<BaseTick> baseTickHandler_;
    bool installed_ = false;
    machine::InterruptHandler* oldHandler_ = nullptr;
    std::uint16_t timerPeriodEstimate_ = 0;
    std::array<TimerSlot, kSlots> slots_{};
    std::array<std::uint16_t, kTickCounters> tickCounters_{};
    std::array<OneShotTimer, kOneShots> oneShots_{};
};

}  // namespace timing
