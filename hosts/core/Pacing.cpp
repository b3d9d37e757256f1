#include "hosts/core/Pacing.h"

#include <algorithm>

namespace hosts {

namespace {

// The first whole millisecond at or after a clock: a sync there has passed it.
std::uint64_t ceilMs(machine::Clocks clocks) {
    return (clocks * 1000 + machine::kPitHz - 1) / machine::kPitHz;
}

}  // namespace

void Pacing::anchor(std::uint64_t ms, std::int64_t realUs) {
    following_ = true;
    realStartUs_ = realUs;
    virtualStartUs_ = static_cast<std::int64_t>(ms) * 1000;
}

std::int64_t Pacing::realAt(std::uint64_t ms) const {
    return realStartUs_ + static_cast<std::int64_t>(ms) * 1000 - virtualStartUs_;
}

std::uint64_t Pacing::msAt(std::int64_t realUs) const {
    const std::int64_t virtualUs = virtualStartUs_ + realUs - realStartUs_;
    return virtualUs > 0 ? static_cast<std::uint64_t>(virtualUs / 1000) : 0;
}

std::int64_t Pacing::stillLookUs(std::uint64_t stillForMs, bool audible) {
    if (stillForMs < kStillMs) return kLookUs;
    if (audible) return kStillLookUs;
    return std::clamp(static_cast<std::int64_t>(stillForMs) * 1000 / kStillShare, kStillLookUs,
                      kQuietLookUs);
}

Pacing::Plan Pacing::plan(const Look& look) {
    plannedFromMs_ = look.nowMs;
    if (!following_ && look.following) anchor(look.nowMs, look.realUs);
    if (!following_) {
        planned_ = Plan{look.realUs, look.nowMs + kFreeStepMs, true};
        return planned_;
    }
    // Far behind real time at a sync (the machine took long to catch up): go on from here.
    if (look.realUs - realAt(look.nowMs) > kHeldUpUs) anchor(look.nowMs, look.realUs);

    const bool busy = this->busy(look.nowMs);
    const std::uint64_t stillForMs = look.nowMs > lastPictureMs_ ? look.nowMs - lastPictureMs_ : 0;
    std::uint64_t runTo = msAt(look.realUs + stillLookUs(stillForMs, look.audible));
    if (look.joystick) runTo = std::min(runTo, msAt(look.realUs + kJoystickPollUs));
    if (look.audible) {
        const std::int64_t due = std::clamp(look.audioDueUs, kMinAudioLookUs, kMaxAudioLookUs);
        runTo = std::min(runTo, msAt(look.realUs + due));
    }
    // The next retrace shows something new (or may, shortly after input): the machine
    // reaches it the moment it is due, and its picture is presented then.
    if (busy) runTo = std::min(runTo, msAt(look.realUs + kBusyLookUs));
    bool precise = false;
    if (busy || look.pictureMoved) {
        const std::uint64_t retraceMs = ceilMs(look.nextRetrace);
        precise = retraceMs <= runTo;
        runTo = std::min(runTo, retraceMs);
    }
    runTo = std::max(runTo, look.nowMs + 1);
    planned_ = Plan{realAt(runTo), runTo, !look.joystick, precise};
    return planned_;
}

std::uint64_t Pacing::woke(std::int64_t realUs, bool byInput) {
    if (!following_) return byInput ? plannedFromMs_ : planned_.runToMs;
    if (realUs > planned_.wakeUs + kHeldUpUs) {
        // Held up in the sleep: the planned moment is now, and the run goes on from there
        // (input that came meanwhile lands there too).
        anchor(planned_.runToMs, realUs);
        return planned_.runToMs;
    }
    if (byInput) return std::max(plannedFromMs_, msAt(realUs));
    return std::max(planned_.runToMs, msAt(realUs));
}

}  // namespace hosts
