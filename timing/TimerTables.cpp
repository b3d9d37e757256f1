// The scheduler's tables as the main program sees them: user slots, tick counters,
// one-shot timers, the waits on the counters, and the 50 Hz job that advances them.
//
// The tick reads and writes these fields with no lock. Every update is ordered so that
// a tick landing between two of its writes sees a consistent record.
#include "timing/Timer.h"

#include "machine/Pc.h"

namespace timing {

namespace {

constexpr std::int16_t kMaxRate = 499;
constexpr int kFirstUserSlot = 2;
constexpr int kFirstFreeCounter = 2;
constexpr std::int16_t kFreeCounters = Timer::kTickCounters - kFirstFreeCounter;
constexpr std::size_t kWaitCounter = 0;
constexpr std::size_t kSleepCounter = 1;

bool inRange(std::int16_t value, std::int16_t count) {
    return value >= 0 && value < count;
}

}  // namespace

int Timer::setTimerSlot(std::int16_t userSlot, std::int16_t rate, Callback callback) {
    if (!inRange(userSlot, kUserSlots) || rate < 0 || rate > kMaxRate) return 0;
    TimerSlot& slot = slots_[static_cast<std::size_t>(userSlot + kFirstUserSlot)];
    // With the accumulator at 0 and the rate below 500 the slot cannot fall due on the
    // next tick, so the callback may follow last.
    slot.rate = rate;
    slot.accumulator = 0;
    slot.callback = std::move(callback);
    return 1;
}

int Timer::clearTimerSlot(std::int16_t userSlot) {
    if (!inRange(userSlot, kUserSlots)) return 0;
    TimerSlot& slot = slots_[static_cast<std::size_t>(userSlot + kFirstUserSlot)];
    slot.rate = 0;  // first: from here on the slot never falls due
    slot.accumulator = 0;
    slot.callback = nullptr;
    return 1;
}

std::int16_t Timer::getTimerSlotRate(std::int16_t userSlot) const {
    if (!inRange(userSlot, kUserSlots)) return 0;
    return slots_[static_cast<std::size_t>(userSlot + kFirstUserSlot)].rate;
}

std::uint16_t Timer::waitTicks(std::uint16_t n) {
    // Measured from the previous reset of the counter, not from this call, so a loop
    // that calls this after its work keeps a steady pace of n + 1 ticks.
    while (n >= tickCounters_[kWaitCounter]) machine_.halt();
    tickCounters_[kWaitCounter] = 0;
    return 0;
}

std::uint16_t Timer::readTicks() const {
    return tickCounters_[kWaitCounter];
}

std::int16_t Timer::sleepTicks(std::int16_t n) {
    // Measured from the call; the first tick is partial.
    tickCounters_[kSleepCounter] = 0;
    while (n > static_cast<std::int16_t>(tickCounters_[kSleepCounter])) machine_.halt();
    return n;
}

int Timer::setTickCounter(std::int16_t index, std::uint16_t value) {
    if (!inRange(index, kFreeCounters)) return 0;
    tickCounters_[static_cast<std::size_t>(index + kFirstFreeCounter)] = value;
    return 1;
}

std::uint16_t Timer::getTickCounter(std::int16_t index) const {
    if (!inRange(index, kFreeCounters)) return 0;
    return tickCounters_[static_cast<std::size_t>(index + kFirstFreeCounter)];
}

int Timer::armOneShot(std::int16_t index, std::int16_t limit, Callback callback) {
    if (!inRange(index, kOneShots)) return 0;
    OneShotTimer& timer = oneShots_[static_cast<std::size_t>(index)];
    timer.limit = limit;
    timer.callback = std::move(callback);
    timer.count = 0;  // last: this makes the timer live
    return 1;
}

int Timer::disarmOneShot(std::int16_t index) {
    if (!inRange(index, kOneShots)) return 0;
    OneShotTimer& timer = oneShots_[static_cast<std::size_t>(index)];
    timer.count = -1;  // first: this makes the timer idle
    timer.limit = -1;
    return 1;
}

void Timer::runFiftyHertzJob() {
    for (std::uint16_t& counter : tickCounters_) counter = static_cast<std::uint16_t>(counter + 1);
    for (OneShotTimer& timer : oneShots_) {
        if (timer.count == -1) continue;
        const std::int16_t old = timer.count;
        timer.count = static_cast<std::int16_t>(old + 1);
        if (old >= timer.limit) {
            timer.count = -1;
            // A copy: the callback may arm its own timer again.
            const Callback callback = timer.callback;
            if (callback) callback();
        }
    }
}

}  // namespace timing
