#include "hosts/core/Pacing.h"

#include <algorithm>

namespace hosts {

namespace {

// The first whole millisecond at or after a clock: a sync there has passed it.
std::uint64_t ceilMs(machine::Clocks clocks) {
    return (clocks * 1000 + machine::kPitHz - 1) / machine::kPitHz;
}

}  // namespace

std::uint64_t Pacing::stopAfterChange(machine::Clocks changedAt, std::uint64_t syncMs,
                                      std::int64_t realUs, bool audible) {
    if (!lateChange(machine::clocksToMs(changedAt), realUs, audible)) return syncMs;
    // A sync due at the next millisecond anyway stays; the pace is taken from here all
    // the same.
    const std::uint64_t stopMs = std::min(ceilMs(changedAt), syncMs);
    resumeAt(stopMs, realUs);
    return stopMs;
}

void Pacing::anchor(std::uint64_t ms, std::int64_t realUs) {
    // Virtual ms is due at realUs: the lead runs on from there.
    following_ = true;
    realStartUs_ = realUs;
    virtualStartUs_ = static_cast<std::int64_t>(ms) * 1000 - leadUs_;
}

std::int64_t Pacing::realAt(std::uint64_t ms) const {
    return realStartUs_ + static_cast<std::int64_t>(ms) * 1000 - virtualStartUs_ - leadUs_;
}

std::uint64_t Pacing::msAt(std::int64_t realUs) const {
    const std::int64_t virtualUs = virtualStartUs_ + realUs - realStartUs_ + leadUs_;
    return virtualUs > 0 ? static_cast<std::uint64_t>(virtualUs / 1000) : 0;
}

std::int64_t Pacing::stillLookUs(std::uint64_t stillForMs, bool audible) {
    if (stillForMs < kStillMs) return kLookUs;
    if (audible) return kStillLookUs;
    return std::clamp(static_cast<std::int64_t>(stillForMs) * 1000 / kStillShare, kStillLookUs,
                      kQuietLookUs);
}

void Pacing::lead(const Look& look, bool busy) {
    // The time since the last plan drains only when that plan drained too: the machine
    // ran at full pace until then.
    const std::int64_t sinceUs =
        draining_ ? std::max<std::int64_t>(0, look.realUs - lastPlanUs_) : 0;
    lastPlanUs_ = look.realUs;
    draining_ = false;
    const bool waiting = look.audioMayLead && !busy &&
                         look.nowMs >= lastPictureMs_ + kLeadAfterMs &&
                         (!hadInput_ || look.nowMs >= lastInputMs_ + kLeadAfterMs);
    if (waiting) {
        leadUs_ = kLeadUs;
    } else if (!look.audible) {
        leadUs_ = 0;  // nothing is queued to keep
    } else if (!busy && leadUs_ > 0) {
        // Virtual time gains on real time by what is taken off the lead: it never stands
        // still nor goes back.
        const auto drain = static_cast<std::int64_t>(static_cast<double>(sinceUs) * kDrainShare);
        leadUs_ = std::max<std::int64_t>(0, leadUs_ - drain);
        draining_ = true;
    }
}

Pacing::Plan Pacing::plan(const Look& look) {
    plannedFromMs_ = look.nowMs;
    if (!following_ && look.following) anchor(look.nowMs, look.realUs);
    if (!following_) {
        planned_ = Plan{look.realUs, look.nowMs + kFreeStepMs, true};
        return planned_;
    }
    // Far behind real time at a sync (the machine took long to catch up): go on from here.
    // A machine that has yet to run its lead ahead (a retrace came first) is not behind.
    if (look.realUs - realAt(look.nowMs) > kHeldUpUs + leadUs_) anchor(look.nowMs, look.realUs);
    // The audio queue ran dry (the host was held up): the machine makes what it lacks at
    // once, as if it were that far behind real time, so that music fills it again and the
    // sound goes on from where it stopped. The picture skips as much; the player waited
    // for it anyway.
    const bool audioShort = look.audible && look.audioShortUs > 0;
    if (audioShort) anchor(look.nowMs, look.realUs - look.audioShortUs);

    const bool busy = this->busy(look.nowMs);
    lead(look, busy);
    const std::uint64_t stillForMs = look.nowMs > lastPictureMs_ ? look.nowMs - lastPictureMs_ : 0;
    // A still picture with a long queue: looked at as the queue needs.
    const bool leading = leadUs_ > 0 && stillForMs >= kStillMs;
    std::uint64_t runTo =
        msAt(look.realUs + (leading ? kMaxLeadLookUs : stillLookUs(stillForMs, look.audible)));
    if (look.joystick) runTo = std::min(runTo, msAt(look.realUs + kJoystickPollUs));
    if (look.audible) {
        const std::int64_t due = audioShort
                                     ? 0
                                     : std::clamp(look.audioDueUs, kMinAudioLookUs,
                                                  leadUs_ > 0 ? kMaxLeadLookUs : kMaxAudioLookUs);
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
    std::int64_t wakeUs = realAt(runTo);
    // The retrace's picture is presented the moment the machine reaches it: the host wakes
    // when the retrace itself is due, not up to a millisecond later where the sync's
    // millisecond begins (the machine then runs that fraction ahead of real time).
    if (precise) {
        const auto retraceUs = static_cast<std::int64_t>(machine::clocksToUs(look.nextRetrace));
        wakeUs = std::min(wakeUs, realAt(0) + retraceUs);
    }
    planned_ = Plan{wakeUs, runTo, !look.joystick, precise};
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
