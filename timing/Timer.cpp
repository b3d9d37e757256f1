// Set-up and tear-down of the base tick, the interrupt 8 handler with its slot
// arithmetic, and the forwarding of ticks to the handler that was there before.
#include "timing/Timer.h"

#include "machine/DosServices.h"
#include "machine/Pc.h"
#include "machine/Ports.h"

namespace timing {

namespace {

constexpr std::uint8_t kTimerVector = 8;
using machine::ports::kNonSpecificEoi;
using machine::ports::kPicCommand;
using machine::ports::kPitChannel0;
using machine::ports::kPitControl;
// Channel 0, low byte then high byte, mode 3 (square wave), binary counting.
constexpr std::uint8_t kPitChannel0SquareWave = 0x36;
// Channel 0, latch the count.
constexpr std::uint8_t kPitChannel0Latch = 0x06;

constexpr int kCountedSamples = 25;
// The machine charges a sampling pass only its three port cycles (3 clocks, 6 counts in
// mode 3), but the pass's instructions took about as long as three passes of an empty
// loop on the slow PCs this was written for: some 15 us in all, 36 counts. Without that
// time all 25 samples can fall inside the one 256-count block the first sample found,
// and the "highest" count is merely wherever the count stood at the start.
constexpr int kSamplePassSpins = 3;
constexpr std::int16_t kBaseTicksPerRound = 500;
constexpr std::int16_t kDefaultChainingRate = 18;  // the BIOS rate, 18.2 Hz, rounded down
constexpr std::int16_t kFiftyHertzRate = 50;

}  // namespace

class Timer::BaseTick : public machine::InterruptHandler {
  public:
    explicit BaseTick(Timer& timer) : timer_(timer) {}
    void onInterrupt() override { timer_.baseTick(); }

  private:
    Timer& timer_;
};

Timer::Timer(machine::Pc& machine)
    : machine_(machine), baseTickHandler_(std::make_unique<BaseTick>(*this)) {}

Timer::~Timer() {
    // Interrupt 8 must not be left pointing at a handler that is about to vanish.
    if (installed_) restoreWithoutCost();
}

std::int16_t Timer::chainingRate(std::uint16_t estimate) {
    // No estimate, one at the top of the range (the BIOS's 65536) or one faster than
    // the base tick itself keeps the BIOS rate.
    if (estimate == 0 || estimate >= 0xF800 || estimate < kBaseTickReload) {
        return kDefaultChainingRate;
    }
    // 16-bit arithmetic throughout, the truncations included: 0x951 gives 490.
    const std::uint16_t quarter = static_cast<std::uint16_t>(estimate / 4);
    const std::uint16_t perQuarter = static_cast<std::uint16_t>(0xFFFF / quarter);
    const std::uint16_t scaled = static_cast<std::uint16_t>(18u * perQuarter);
    return static_cast<std::int16_t>(scaled / 4);
}

int Timer::installTimer() {
    if (installed_) return 1;
    timerPeriodEstimate_ = estimateTimerPeriod();

    for (TimerSlot& slot : slots_) {
        slot.rate = 0;
        slot.accumulator = 0;
        slot.callback = nullptr;
    }
    tickCounters_.fill(0);
    for (OneShotTimer& timer : oneShots_) {
        timer.count = -1;
        timer.limit = -1;
        timer.callback = nullptr;
    }
    slots_[0].rate = chainingRate(timerPeriodEstimate_);
    slots_[0].callback = [this] { chainSystemTimer(); };
    slots_[1].rate = kFiftyHertzRate;
    slots_[1].callback = [this] { runFiftyHertzJob(); };

    oldHandler_ = machine_.dos().getVector(kTimerVector);
    // Set before the vector moves, so that a stop arriving from here on still finds
    // something to undo.
    installed_ = true;
    const bool flags = machine_.saveFlags();
    machine_.cli();
    machine_.dos().setVector(kTimerVector, baseTickHandler_.get());
    machine_.restoreFlags(flags);

    programPit(kBaseTickReload);
    return 1;
}

int Timer::removeTimer() {
    if (!installed_) return 0;
    programPit(timerPeriodEstimate_);
    machine_.dos().setVector(kTimerVector, oldHandler_);
    installed_ = false;
    return 1;
}

void Timer::restoreWithoutCost() noexcept {
    // Straight to the devices: no machine operation, so no interrupt and no stop can
    // come in between.
    machine_.setVector(kTimerVector, oldHandler_);
    if (machine::IoDevice* pit = machine_.portDevice(kPitControl)) {
        const machine::Clocks now = machine_.now();
        pit->writePort(kPitControl, kPitChannel0SquareWave, now);
        pit->writePort(kPitChannel0, static_cast<std::uint8_t>(timerPeriodEstimate_ & 0xFF), now);
        pit->writePort(kPitChannel0, static_cast<std::uint8_t>(timerPeriodEstimate_ >> 8), now);
    }
    installed_ = false;
}

void Timer::programPit(std::uint16_t reload) {
    machine_.out(kPitControl, kPitChannel0SquareWave);
    machine_.ioDelay();
    machine_.out(kPitChannel0, static_cast<std::uint8_t>(reload & 0xFF));
    machine_.ioDelay();
    machine_.out(kPitChannel0, static_cast<std::uint8_t>(reload >> 8));
    machine_.ioDelay();
}

std::uint16_t Timer::sampleChannel0() {
    // The two bytes of one count must not be split by an interrupt that reads the
    // timer too.
    const bool flags = machine_.saveFlags();
    machine_.cli();
    const std::uint8_t low = machine_.in(kPitChannel0);
    machine_.ioDelay();
    const std::uint8_t high = machine_.in(kPitChannel0);
    machine_.restoreFlags(flags);
    return static_cast<std::uint16_t>(low | (high << 8));
}

std::uint16_t Timer::estimateTimerPeriod() {
    // The reload value is write-only; the highest count seen stands in for it. Only the
    // first sample reads the latch, the others read the running count. A sample from a
    // lower 256-count block than the best so far tells nothing new and is not counted,
    // so the samples go on until the count has wrapped back near the top.
    machine_.out(kPitControl, kPitChannel0Latch);
    std::uint16_t highest = 0;
    for (int counted = 0; counted < kCountedSamples;) {
        const std::uint16_t sample = sampleChannel0();
        machine_.spin(kSamplePassSpins);
        if ((sample >> 8) < (highest >> 8)) continue;
        ++counted;
        if (sample > highest) highest = sample;
    }
    return highest;
}

void Timer::baseTick() {
    // Entered with interrupts disabled. The arithmetic is all that runs before the end
    // of interrupt; the callbacks come after it with interrupts enabled.
    unsigned due = 0;
    for (int i = 0; i < kSlots; ++i) {
        TimerSlot& slot = slots_[static_cast<std::size_t>(i)];
        auto sum = static_cast<std::int16_t>(slot.rate + slot.accumulator);
        if (sum >= kBaseTicksPerRound) {
            sum = static_cast<std::int16_t>(sum - kBaseTicksPerRound);
            due |= 1u << i;
        }
        slot.accumulator = sum;
    }
    machine_.out(kPicCommand, kNonSpecificEoi);

    for (int i = kSlots - 1; i >= 0; --i) {
        // Once the timer is removed (by a callback, or under a nested tick) nothing
        // more of this tick may run.
        if (!installed_) return;
        if ((due & (1u << i)) != 0) runSlotCallback(i);
    }
}

void Timer::runSlotCallback(int slot) {
    const bool flags = machine_.saveFlags();
    machine_.cli();
    // A copy: the callback may clear its own slot, which drops the stored one.
    const Callback callback = slots_[static_cast<std::size_t>(slot)].callback;
    machine_.sti();
    if (callback) callback();
    machine_.restoreFlags(flags);
    machine_.sti();
}

void Timer::chainSystemTimer() {
    // The old handler ends with its own end of interrupt, as the BIOS handler does.
    if (oldHandler_ != nullptr) machine_.callHandler(oldHandler_);
}

}  // namespace timing
