// When the window host runs the machine, up to which virtual millisecond, and how long it
// sleeps first. From the first thing seen or heard on, virtual time follows real time and
// never runs past it: the host sleeps until the next moment something needs it, then the
// machine catches up to that moment at once (a second of a waiting program takes well
// under a millisecond to run). Only a retrace whose picture is presented wakes the host
// at its own moment, and the machine runs on to the millisecond after it: less than a
// millisecond ahead. Input wakes the host early; it lands at the whole millisecond it
// arrived in (or the one the machine stands at, when that is later), as the recorder
// writes it, so a recorded run replays exactly.
// Real time comes in as microseconds of the host's clock: no clock is read here.
#pragma once

#include <cstdint>

#include "machine/Clock.h"

namespace hosts {

class Pacing {
  public:
    // For this long after input every retrace is looked at the moment it is due, so the
    // picture that answers the input is presented at its moment.
    static constexpr std::uint64_t kBusyMs = 500;
    // Meanwhile the machine also runs every kBusyLookUs, so that the program's work in
    // answer (drawing) is done as its moments come and not all before the retrace.
    static constexpr std::int64_t kBusyLookUs = 4'000;
    // A picture that changed within kStillMs: looked at every kLookUs; after that every
    // kStillLookUs, or as the audio queue needs. A picture that then changes by itself
    // shows at most that late (input still wakes the host at once).
    static constexpr std::int64_t kLookUs = 20'000;
    static constexpr std::uint64_t kStillMs = 1000;
    static constexpr std::int64_t kStillLookUs = 50'000;
    // Still and nothing to be heard: nothing the player sees or hears can come from the
    // machine but a change of the picture that the program makes by itself (input still
    // wakes the host at once), and the longer a picture has stood, the longer it stands on
    // (this program's pictures that change by themselves stand 2 or 3 s). Such a screen
    // is looked at when a kStillShare of the time it has stood has passed again, between
    // kStillLookUs and kQuietLookUs apart (which it reaches at kQuietMs): a change shows
    // at most that share of its picture's time late. Every wake costs some 50 to 100 us of
    // the processor's time, most of it in the system, whatever the host does, so a
    // waiting screen is looked at four times a second.
    static constexpr std::int64_t kStillShare = 20;
    static constexpr std::int64_t kQuietLookUs = 250'000;
    static constexpr std::uint64_t kQuietMs = kQuietLookUs * kStillShare / 1000;
    // With a joystick open SDL must be polled: its events do not wake a sleep.
    static constexpr std::int64_t kJoystickPollUs = 10'000;
    // The audio queue is refilled when it falls to its target, but never more often than
    // this, nor more rarely than that.
    static constexpr std::int64_t kMinAudioLookUs = 4'000;
    static constexpr std::int64_t kMaxAudioLookUs = 40'000;
    // The long queue. No sound of this program answers a key or a change of screen (the
    // music plays on behind every screen), so while the player waits the audio queue may
    // run long, and the sound server and the host wake far less often. After kLeadAfterMs
    // with no input and a still picture, the machine runs kLeadUs ahead of real time at
    // once: the queue grows by that much with no gap and no change of pitch, and a still
    // screen is looked at as the queue needs, up to kMaxLeadLookUs apart (under seven
    // wakes a second). On input or a new picture it comes back: the machine runs
    // kDrainShare slower than real time until it is back (2.5 s), but never within kBusyMs
    // of input, so that the picture answering a key comes at its moment.
    // A picture that changes by itself while the queue is long shows its sound late by
    // the lead; none of this program's screens does.
    static constexpr std::uint64_t kLeadAfterMs = 3000;
    static constexpr std::int64_t kLeadUs = 250'000;
    static constexpr double kDrainShare = 0.1;
    static constexpr std::int64_t kMaxLeadLookUs = 150'000;
    // A host that comes back this much later than planned was held up (the process was
    // stopped, the window dragged, the machine slow): the run goes on from here rather
    // than racing through the time it missed.
    static constexpr std::int64_t kHeldUpUs = 100'000;
    // Before the first picture or sound nothing of the run can be told from real time:
    // the machine runs free and the host looks in every kFreeStepMs of virtual time.
    static constexpr std::uint64_t kFreeStepMs = 20;

    // What the host sees at a sync.
    struct Look {
        std::uint64_t nowMs = 0;          // the whole millisecond the machine stands at
        std::int64_t realUs = 0;          // the host's clock
        bool following = false;           // something has been seen or heard
        machine::Clocks nextRetrace = 0;  // when the next vertical retrace begins
        bool pictureMoved = false;        // the display's picture moved since the last retrace
        bool audible = false;             // the audio device plays
        std::int64_t audioDueUs = 0;      // until its queue falls to the target
        bool audioMayLead = false;        // its queue may run long (AudioDevice::mayLead)
        std::int64_t audioShortUs = 0;    // its queue ran dry and lacks this much
        bool joystick = false;
    };
    // Sleep until wakeUs (input may end the sleep earlier), then run to runToMs.
    struct Plan {
        std::int64_t wakeUs = 0;  // not after look.realUs: no sleep
        std::uint64_t runToMs = 0;
        bool waitForInput = true;  // false: input cannot end the sleep (a joystick is open)
        bool precise = false;      // a retrace: a picture is presented when the sleep ends
    };

    Plan plan(const Look& look);
    // The sleep of the last plan ended at realUs, by input (or another event) or by its
    // time: the millisecond the machine runs to next. By input that is where it arrived,
    // which may be the millisecond the machine stands at: the input is then fed at once.
    std::uint64_t woke(std::int64_t realUs, bool byInput);

    void inputAt(std::uint64_t ms) {
        lastInputMs_ = ms;
        hadInput_ = true;
    }
    void pictureAt(std::uint64_t ms) { lastPictureMs_ = ms; }
    // How far the machine runs ahead of real time now: the audio queue holds that much
    // more than its target.
    std::int64_t leadUs() const { return leadUs_; }
    // Input came within kBusyMs before ms.
    bool busy(std::uint64_t ms) const { return hadInput_ && ms < lastInputMs_ + kBusyMs; }
    bool following() const { return following_; }
    // A picture that changed at ms was found realUs, later than a new picture's looks
    // come (a still, silent screen is looked at rarely), with nothing to be heard: the host
    // stops the machine at the next whole millisecond and goes on from there at realUs
    // (resumeAt), so that the pictures after it come at their own pace, not all at once as
    // the machine catches up. Nothing heard is then out of step.
    bool lateChange(std::uint64_t ms, std::int64_t realUs, bool audible) const {
        return following_ && !audible && realUs - realAt(ms) > kLookUs;
    }
    // A retrace at `changedAt` showed a changed picture, found at realUs, while the machine
    // was due to run on to syncMs: the millisecond it stops at. On a late change
    // (lateChange) that is the next whole millisecond (or syncMs, if sooner), and the run
    // goes on from there at realUs; otherwise syncMs.
    std::uint64_t stopAfterChange(machine::Clocks changedAt, std::uint64_t syncMs,
                                  std::int64_t realUs, bool audible);
    // The host held the machine at ms until realUs on purpose (the audio device waited
    // for its output): the run goes on from there.
    void resumeAt(std::uint64_t ms, std::int64_t realUs) {
        if (following_) anchor(ms, realUs);
    }

    // The real moment virtual millisecond ms is due, and the virtual millisecond that
    // has begun at real moment realUs (following only).
    std::int64_t realAt(std::uint64_t ms) const;
    std::uint64_t msAt(std::int64_t realUs) const;

  private:
    // How long after a look at a picture still for stillForMs the next one comes, before
    // the audio queue, input or a retrace ask for it sooner.
    static std::int64_t stillLookUs(std::uint64_t stillForMs, bool audible);
    // Grows the lead at once or lets it drain, for a look at realUs.
    void lead(const Look& look, bool busy);
    void anchor(std::uint64_t ms, std::int64_t realUs);

    bool following_ = false;
    std::int64_t realStartUs_ = 0;
    std::int64_t virtualStartUs_ = 0;
    bool hadInput_ = false;
    std::uint64_t lastInputMs_ = 0;
    std::uint64_t lastPictureMs_ = 0;
    std::uint64_t plannedFromMs_ = 0;
    std::int64_t lastPlanUs_ = 0;
    std::int64_t leadUs_ = 0;
    bool draining_ = false;  // the last plan took some of the lead off
    Plan planned_;
};

}  // namespace hosts
