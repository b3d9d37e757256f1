// The window host's pacing on a fake clock: when it sleeps, until when, and where the
// machine runs to after the sleep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "hosts/core/Pacing.h"
#include "machine/DisplayAdapter.h"

namespace {

using hosts::Pacing;

constexpr std::uint64_t kStartMs = 1000;      // the sync at which real time is followed
constexpr std::int64_t kStartUs = 7'000'000;  // the host's clock then
constexpr std::uint64_t kNowMs = kStartMs + 5000;

// A pacing that follows real time from kStartMs, with a picture still for two seconds
// at kNowMs, and a look at kNowMs taken 0.3 ms after that millisecond began in real time.
Pacing following() {
    Pacing pacing;
    Pacing::Look start;
    start.nowMs = kStartMs;
    start.realUs = kStartUs;
    start.following = true;
    pacing.plan(start);
    pacing.pictureAt(kNowMs - 2000);
    return pacing;
}

Pacing::Look lookAtNow(const Pacing& pacing) {
    Pacing::Look look;
    look.nowMs = kNowMs;
    look.realUs = pacing.realAt(kNowMs) + 300;
    look.following = true;
    // The next retrace 7.3 ms ahead: a sync at the 8th millisecond has passed it.
    look.nextRetrace = machine::usToClocks(kNowMs * 1000 + 7300);
    return look;
}

TEST(Pacing, SleepsUntilTheNextThingThatNeedsTheHost) {
    struct Case {
        std::string name;
        std::optional<std::uint64_t> inputAgoMs;
        std::uint64_t pictureAgoMs = 2000;
        bool pictureMoved = false;
        bool audible = false;
        std::int64_t audioDueUs = 0;
        bool joystick = false;
        std::uint64_t runToAfterMs;  // the plan's runToMs - kNowMs
        bool forRetrace = false;     // a picture is presented when the sleep ends
        std::int64_t retraceAfterUs = 7300;
    };
    const std::vector<Case> cases = {
        {"still for 1 s, silent", {}, 1000, false, false, 0, false, 50},
        {"still for 2 s, silent: a twentieth of that", {}, 2000, false, false, 0, false, 100},
        {"still for 3 s, silent", {}, 3000, false, false, 0, false, 150},
        {"still for 5 s, silent: four looks a second", {}, 5000, false, false, 0, false, 250},
        {"still for 6 s, silent: no fewer", {}, 6000, false, false, 0, false, 250},
        {"still for 3 s with sound", {}, 3000, false, true, 900'000, false, 40},
        {"still for 5 s with sound", {}, 5000, false, true, 900'000, false, 40},
        {"still for 5 s, input 100 ms ago", 100, 5000, false, false, 0, false, 4},
        {"still for 5 s, a joystick to poll", {}, 5000, false, false, 0, true, 10},
        {"picture new within the second", {}, 300, false, false, 0, false, 20},
        {"input 100 ms ago: the machine runs every 4 ms", 100, 2000, false, false, 0, false, 4},
        {"input 100 ms ago, a retrace in 2.3 ms", 100, 2000, false, false, 0, false, 3, true, 2300},
        {"input long ago is no reason", 600, 2000, false, false, 0, false, 100},
        {"picture moved since the last retrace", {}, 2000, true, false, 0, false, 8, true},
        {"audio queue at its target in 26 ms", {}, 2000, false, true, 26'000, false, 26},
        {"audio queue below its target", {}, 2000, false, true, -9000, false, 4},
        {"audio queue far above its target", {}, 2000, false, true, 900'000, false, 40},
        {"audio due before the retrace", {}, 2000, true, true, 5'500, false, 5},
        {"a joystick to poll", {}, 2000, false, false, 0, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pacing pacing = following();
        if (c.inputAgoMs) pacing.inputAt(kNowMs - *c.inputAgoMs);
        pacing.pictureAt(kNowMs - c.pictureAgoMs);
        Pacing::Look look = lookAtNow(pacing);
        look.pictureMoved = c.pictureMoved;
        look.audible = c.audible;
        look.audioDueUs = c.audioDueUs;
        look.joystick = c.joystick;
        look.nextRetrace = machine::usToClocks(kNowMs * 1000 + c.retraceAfterUs);
        const Pacing::Plan plan = pacing.plan(look);
        EXPECT_EQ(plan.runToMs, kNowMs + c.runToAfterMs);
        // It wakes when that millisecond begins in real time, never before: the machine
        // then runs to a moment that has come, not past it. For a retrace's picture it
        // wakes when the retrace is due, within the millisecond before.
        const std::int64_t retraceDueUs = pacing.realAt(kNowMs) + c.retraceAfterUs;
        if (c.forRetrace) {
            EXPECT_LE(std::abs(plan.wakeUs - retraceDueUs), 1) << plan.wakeUs - retraceDueUs;
            EXPECT_GT(plan.wakeUs, pacing.realAt(plan.runToMs - 1));
        } else {
            EXPECT_EQ(plan.wakeUs, pacing.realAt(plan.runToMs));
        }
        EXPECT_GT(plan.wakeUs, look.realUs);
        EXPECT_EQ(plan.waitForInput, !c.joystick);
        EXPECT_EQ(plan.precise, c.forRetrace);
        EXPECT_EQ(pacing.woke(plan.wakeUs, false), plan.runToMs);
    }
}

TEST(Pacing, TheRetraceItWakesForHasPassedAtTheSync) {
    Pacing pacing = following();
    for (std::uint64_t us = 1; us < 20'000; us += 997) {
        Pacing::Look look = lookAtNow(pacing);
        look.pictureMoved = true;
        look.nextRetrace = machine::usToClocks(kNowMs * 1000 + us);
        const Pacing::Plan plan = pacing.plan(look);
        EXPECT_GE(machine::msToClocks(plan.runToMs), look.nextRetrace) << us;
        EXPECT_LT(machine::msToClocks(plan.runToMs - 1), look.nextRetrace) << us;
    }
}

TEST(Pacing, InputLandsAtTheMillisecondItArrivedIn) {
    struct Case {
        std::string name;
        std::int64_t arrivalAfterUs;  // after kNowMs began in real time
        std::uint64_t landsAtMs;
    };
    const std::vector<Case> cases = {
        {"mid-sleep", 12'345, kNowMs + 12},
        {"within the millisecond the machine stands at: fed at once", 700, kNowMs},
        {"just before the planned wake", 49'999, kNowMs + 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pacing pacing = following();
        const Pacing::Plan plan = pacing.plan(lookAtNow(pacing));
        ASSERT_EQ(plan.runToMs, kNowMs + 100);
        EXPECT_EQ(pacing.woke(pacing.realAt(kNowMs) + c.arrivalAfterUs, true), c.landsAtMs);
    }
}

TEST(Pacing, AWakeALittleLateCatchesUpToTheMomentItWokeAt) {
    Pacing pacing = following();
    const Pacing::Plan plan = pacing.plan(lookAtNow(pacing));
    EXPECT_EQ(pacing.woke(plan.wakeUs + 2'500, false), plan.runToMs + 2);
}

TEST(Pacing, AHostHeldUpForASecondGoesOnFromThereWithoutRacing) {
    // Held up in its sleep: the planned moment becomes now.
    Pacing slept = following();
    const Pacing::Plan plan = slept.plan(lookAtNow(slept));
    const std::int64_t late = plan.wakeUs + 1'000'000;
    EXPECT_EQ(slept.woke(late, false), plan.runToMs);
    EXPECT_EQ(slept.realAt(plan.runToMs), late);

    // Held up while the machine ran: the sync it reaches is now.
    Pacing ran = following();
    Pacing::Look look = lookAtNow(ran);
    look.realUs += 1'000'000;
    const Pacing::Plan after = ran.plan(look);
    EXPECT_EQ(ran.realAt(kNowMs), look.realUs);
    EXPECT_EQ(after.runToMs, kNowMs + 100);
}

TEST(Pacing, BeforeAnythingIsSeenOrHeardTheMachineRunsFree) {
    Pacing pacing;
    Pacing::Look look;
    look.nowMs = 240;
    look.realUs = 31'000;
    const Pacing::Plan plan = pacing.plan(look);
    EXPECT_FALSE(pacing.following());
    EXPECT_EQ(plan.wakeUs, look.realUs);  // no sleep
    EXPECT_EQ(plan.runToMs, 240 + Pacing::kFreeStepMs);
    EXPECT_EQ(pacing.woke(look.realUs, true), 240u);  // input is fed at once

    // The first look with a picture or sound ties that millisecond to the real moment.
    look.following = true;
    pacing.plan(look);
    EXPECT_TRUE(pacing.following());
    EXPECT_EQ(pacing.realAt(240), look.realUs);
}

// Drives the pacing as the window host does for a stretch of real time, with the machine
// taking 20 us of real time for each sync: the number of wakes, and how far ahead of real
// time a sync stood (none but one for a retrace's picture, which runs to the millisecond
// after the retrace from the moment it is due).
struct Drive {
    int wakes = 0;
    bool everAhead = false;
    std::int64_t mostAheadUs = 0;
    std::vector<std::uint64_t> wokeAtMs;  // the millisecond each wake ran the machine to
};

Drive drive(Pacing& pacing, std::int64_t forUs, bool audible, std::int64_t inputAtUs = -1) {
    Drive out;
    std::uint64_t ms = kStartMs;
    std::int64_t real = kStartUs;
    const std::int64_t end = kStartUs + forUs;
    while (real < end) {
        if (pacing.following() && pacing.realAt(ms) > real) {
            out.everAhead = true;
            out.mostAheadUs = std::max(out.mostAheadUs, pacing.realAt(ms) - real);
        }
        Pacing::Look look;
        look.nowMs = ms;
        look.realUs = real;
        look.following = true;
        look.nextRetrace = machine::CrtTiming::nextRetraceStart(machine::msToClocks(ms));
        look.audible = audible;
        // A queue that swings about its target: the next look is due in 15 to 25 ms.
        look.audioDueUs = 15'000 + static_cast<std::int64_t>(ms % 11) * 1000;
        const Pacing::Plan plan = pacing.plan(look);
        const bool input = inputAtUs > real && inputAtUs < plan.wakeUs;
        real = input ? inputAtUs : std::max(real, plan.wakeUs);
        if (input) {
            inputAtUs = -1;
            ms = pacing.woke(real, true);
            pacing.inputAt(ms);
        } else {
            ms = pacing.woke(real, false);
        }
        ++out.wakes;
        out.wokeAtMs.push_back(ms);
        real += 20;
    }
    return out;
}

TEST(Pacing, AStillSilentScreenWakesRarelyAndNeverRunsAhead) {
    // A new picture, then 10 s alone: a second of looks 20 ms apart, then looks a
    // twentieth of the picture's time apart (20 ln 5, about 32, until it has stood 5 s),
    // then five seconds of four looks a second.
    Pacing pacing = following();
    pacing.pictureAt(kStartMs);
    const Drive still = drive(pacing, 10'000'000, false);
    EXPECT_FALSE(still.everAhead);
    const int expected =
        static_cast<int>(Pacing::kStillMs * 1000 / Pacing::kLookUs) + 32 +
        static_cast<int>((10'000 - Pacing::kQuietMs) * 1000 / Pacing::kQuietLookUs);
    EXPECT_LE(still.wakes, expected + 3);
    EXPECT_GE(still.wakes, expected - 6);
}

TEST(Pacing, APictureThatChangesByItselfShowsAtMostATwentiethOfItsTimeLate) {
    // A change the program makes at changeMs is seen at the first wake from then on.
    Pacing pacing = following();
    pacing.pictureAt(kStartMs);
    const Drive still = drive(pacing, 12'000'000, false);
    // Every moment of 11 s, 7 ms apart.
    for (std::uint64_t afterMs = 0; afterMs < 11'000; afterMs += 7) {
        SCOPED_TRACE(afterMs);
        const std::uint64_t changeMs = kStartMs + afterMs;
        const auto seen = std::lower_bound(still.wokeAtMs.begin(), still.wokeAtMs.end(), changeMs);
        ASSERT_NE(seen, still.wokeAtMs.end());
        const std::uint64_t boundMs = afterMs < Pacing::kStillMs
                                          ? Pacing::kLookUs / 1000
                                          : std::clamp<std::uint64_t>(afterMs / Pacing::kStillShare,
                                                                      Pacing::kStillLookUs / 1000,
                                                                      Pacing::kQuietLookUs / 1000);
        EXPECT_LE(*seen - changeMs, boundMs);
    }
}

TEST(Pacing, APictureFoundLateOnASilentScreenGoesOnAtItsOwnPace) {
    struct Case {
        std::string name;
        std::int64_t foundLateUs;  // after its millisecond was due
        bool audible;
        bool late;
    };
    const std::vector<Case> cases = {
        {"found 65 ms late, silent", 65'000, false, true},
        {"as late as a new picture's looks may be", Pacing::kLookUs, false, false},
        {"found 65 ms late with sound: the sound keeps the pace", 65'000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pacing pacing = following();
        const std::int64_t found = pacing.realAt(kNowMs) + c.foundLateUs;
        EXPECT_EQ(pacing.lateChange(kNowMs, found, c.audible), c.late);
    }
    EXPECT_FALSE(Pacing().lateChange(kNowMs, kStartUs, false));  // nothing followed yet

    // The host stops the machine at the next whole millisecond only for a late change
    // that comes before the sync it was running to.
    const machine::Clocks changedAt = machine::msToClocks(kNowMs) + 7;
    const std::uint64_t syncMs = kNowMs + 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pacing pacing = following();
        const std::int64_t found = pacing.realAt(kNowMs) + c.foundLateUs;
        EXPECT_EQ(pacing.stopAfterChange(changedAt, syncMs, found, c.audible),
                  c.late ? kNowMs + 1 : syncMs);
    }
    // A sync due at the next millisecond anyway: the machine stops there, and a late
    // change still sets the pace from there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pacing pacing = following();
        const std::int64_t found = pacing.realAt(kNowMs) + c.foundLateUs;
        const std::int64_t dueBefore = pacing.realAt(kNowMs + 34);
        EXPECT_EQ(pacing.stopAfterChange(changedAt, kNowMs + 1, found, c.audible), kNowMs + 1);
        EXPECT_EQ(pacing.realAt(kNowMs + 34), c.late ? found + 33'000 : dueBefore);
    }

    // Gone on from there: the next picture, 33 ms on, comes 33 ms after, not at once.
    Pacing pacing = following();
    const std::int64_t found = pacing.realAt(kNowMs) + 65'000;
    ASSERT_EQ(pacing.stopAfterChange(changedAt, syncMs, found, false), kNowMs + 1);
    pacing.pictureAt(kNowMs);
    Pacing::Look look = lookAtNow(pacing);
    look.nowMs = kNowMs + 1;
    look.realUs = found + 200;
    look.nextRetrace = machine::msToClocks(kNowMs + 34);
    const Pacing::Plan plan = pacing.plan(look);
    EXPECT_GT(plan.wakeUs, look.realUs);
    EXPECT_LE(plan.runToMs, kNowMs + 1 + Pacing::kLookUs / 1000);
    EXPECT_EQ(pacing.realAt(kNowMs + 34), found + 33'000);
}

TEST(Pacing, MusicWakesAsTheQueueNeedsAndInputAtEveryRetraceForAWhile) {
    Pacing music = following();
    music.pictureAt(0);
    const Drive heard = drive(music, 10'000'000, true);
    EXPECT_FALSE(heard.everAhead);
    EXPECT_GE(heard.wakes, 10 * 40);  // every 15 to 25 ms
    EXPECT_LE(heard.wakes, 10 * 67);

    // A key 212 ms into a still second: four looks before it, the key, a look every 4 ms
    // and at every retrace for half a second, then looks 50 ms apart again.
    Pacing keyed = following();
    keyed.pictureAt(0);
    const Drive key = drive(keyed, 1'000'000, false, kStartUs + 212'345);
    EXPECT_TRUE(key.everAhead);
    EXPECT_LT(key.mostAheadUs, 1000);
    EXPECT_GE(key.wakes, 4 + 1 + 125 + 5);
    EXPECT_LE(key.wakes, 4 + 1 + 125 + 31 + 7);
}

}  // namespace

namespace {

// Music playing with its queue free to run long, the picture still for 4 s.
Pacing::Look waitingLook(std::uint64_t nowMs, std::int64_t realUs) {
    Pacing::Look look;
    look.nowMs = nowMs;
    look.realUs = realUs;
    look.following = true;
    look.nextRetrace = machine::msToClocks(nowMs + 1'000'000);
    look.audible = true;
    look.audioDueUs = 25'000;
    look.audioMayLead = true;
    return look;
}

}  // namespace

TEST(Pacing, AMachineThatHasYetToRunItsLeadIsNotHeldUp) {
    // The lead grows at a plan; a retrace (a picture the program made by itself) brings the
    // next sync a few milliseconds later, before the machine has run the lead ahead.
    Pacing pacing = following();
    pacing.pictureAt(kNowMs - 4000);
    const std::int64_t realUs = pacing.realAt(kNowMs);
    const Pacing::Plan grown = pacing.plan(waitingLook(kNowMs, realUs));
    ASSERT_EQ(pacing.leadUs(), Pacing::kLeadUs);
    EXPECT_GE(grown.runToMs, kNowMs + Pacing::kLeadUs / 1000);
    const Pacing::Plan next = pacing.plan(waitingLook(kNowMs + 7, realUs + 7'000));
    // Still ahead by the lead: the machine runs on to it, and no time is lost from the queue.
    EXPECT_EQ(pacing.leadUs(), Pacing::kLeadUs);
    EXPECT_GE(next.runToMs, kNowMs + 7 + Pacing::kLeadUs / 1000);
    EXPECT_EQ(pacing.msAt(realUs + 7'000), kNowMs + 7 + Pacing::kLeadUs / 1000);
}

namespace {

TEST(Pacing, AnAudioQueueThatRanDryIsFilledAtOnceByTheMachine) {
    // Back from a hold with the queue long: the look finds the queue 173 ms short of its
    // level. The machine makes that at once, without a sleep, and the plans after it keep
    // the pace from there: it is not ahead of real time, nor taken for held up again.
    Pacing pacing = following();
    pacing.pictureAt(kNowMs - 4000);
    const std::uint64_t heldMs = pacing.plan(waitingLook(kNowMs, pacing.realAt(kNowMs))).runToMs;
    ASSERT_EQ(pacing.leadUs(), Pacing::kLeadUs);
    const std::int64_t realUs = pacing.realAt(heldMs) + 750'000;
    Pacing::Look back = waitingLook(heldMs, realUs);
    back.audioShortUs = 173'400;
    const Pacing::Plan filled = pacing.plan(back);
    EXPECT_LE(filled.wakeUs, realUs);
    EXPECT_EQ(filled.runToMs, heldMs + 173);
    EXPECT_EQ(pacing.woke(realUs + 300, false), heldMs + 173);
    EXPECT_EQ(pacing.leadUs(), Pacing::kLeadUs);

    // The next look, a millisecond later, finds the queue at its level and sleeps as the
    // long queue does (the audio's due 25 ms), the machine then running at real time's pace.
    const Pacing::Plan next = pacing.plan(waitingLook(heldMs + 173, realUs + 1000));
    EXPECT_NEAR(static_cast<double>(next.wakeUs - realUs - 1000), 25'000, 1000);
    EXPECT_NEAR(static_cast<double>(next.runToMs - heldMs - 173), 26, 1);

    // Without sound there is nothing to fill.
    Pacing silent = following();
    Pacing::Look quiet = lookAtNow(silent);
    quiet.audioShortUs = 173'400;
    EXPECT_GT(silent.plan(quiet).wakeUs, quiet.realUs);
}

}  // namespace
