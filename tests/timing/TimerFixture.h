// A timer on a test machine, with the times of its PIT loads recorded so that base
// ticks can be numbered.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/TestMachine.h"
#include "timing/Timer.h"

namespace timingtest {

using machine::Clocks;

inline constexpr Clocks kBaseTickClocks = 0x951;
inline constexpr Clocks kJobClocks = 10 * kBaseTickClocks;  // one 50 Hz job run

class TimerTest : public testing::Test {
  protected:
    TimerTest() {
        tm.attachPort(0x40, &pitWrites);
        tm.attachPort(0x43, &pitWrites);
    }

    // The time at which channel 0 last began counting: its high reload byte.
    Clocks lastPitLoad() const {
        for (auto it = pitWrites.writes.rbegin(); it != pitWrites.writes.rend(); ++it) {
            if (it->port == 0x40) return it->at;
        }
        ADD_FAILURE() << "channel 0 was never loaded";
        return 0;
    }
    // The number of the base tick since the last PIT load that a time falls in.
    std::int64_t tickAt(Clocks at) const {
        return static_cast<std::int64_t>((at - lastPitLoad()) / kBaseTickClocks);
    }

    testsupport::TestMachine tm;
    testsupport::PortRecorder pitWrites{tm.pc.portDevice(0x40)};
    timing::Timer timer{tm.pc};
};

}  // namespace timingtest
