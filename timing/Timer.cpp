#include "timing/Timer.h"

namespace timing {

class Timer::BaseTick : public machine::InterruptHandler {
public:
    explicit BaseTick(Timer& timer) : timer_(timer) {}
    void onInterrupt() override { timer_.baseTick(); }

private:
    Timer& timer_;
};

Timer::Timer(machine::Machine& machine)
    : machine_(machine), baseTickHandler_(std::make_unique<BaseTick>(*this)) {}
Timer::~Timer() = default;

int Timer::installTimer() { return 1; }
int Timer::removeTimer() { return 0; }
int Timer::setTimerSlot(std::int16_t, std::int16_t, Callback) { return 0; }
int Timer::clearTimerSlot(std::int16_t) { return 0; }
std::int16_t Timer::getTimerSlotRate(std::int16_t) const { return 0; }
std::uint16_t Timer::waitTicks(std::uint16_t) { return 0; }
std::uint16_t Timer::readTicks() const { return 0; }
std::int16_t Timer::sleepTicks(std::int16_t n) { return n; }
int Timer::setTickCounter(std::int16_t, std::uint16_t) { return 0; }
std::uint16_t Timer::getTickCounter(std::int16_t) const { return 0; }
int Timer::armOneShot(std::int16_t, std::int16_t, Callback) { return 0; }
int Timer::disarmOneShot(std::int16_t) { return 0; }
std::int16_t Timer::chainingRate(std::uint16_t) { return 18; }
void Timer::baseTick() {}
void Timer::chainSystemTimer() {}
void Timer::runFiftyHertzJob() {}
std::uint16_t Timer::estimateTimerPeriod() { return 0; }
void Timer::programPit(std::uint16_t) {}

}  // namespace timing
