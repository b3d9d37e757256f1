// Virtual time of the machine, counted in input clocks of the 8253 timer.
#pragma once

#include <cstdint>
#include <limits>

namespace machine {

using Clocks = std::uint64_t;

inline constexpr Clocks kPitHz = 1'193'182;
inline constexpr Clocks kNever = std::numeric_limits<Clocks>::max();

constexpr Clocks msToClocks(std::uint64_t ms) {
    return ms * kPitHz / 1000;
}
constexpr Clocks usToClocks(std::uint64_t us) {
    return us * kPitHz / 1'000'000;
}
constexpr std::uint64_t clocksToMs(Clocks clocks) {
    return clocks * 1000 / kPitHz;
}
constexpr std::uint64_t clocksToUs(Clocks clocks) {
    return clocks * 1'000'000 / kPitHz;
}

}  // namespace machine
