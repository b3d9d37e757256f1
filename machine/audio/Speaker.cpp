/*
 * Turns timer and port changes, stamped in clocks, into level steps that are summed into samples
 * for the mixer. programmed() and setControl() first play the old wave's edges up to the present
 * clock, then alter the state, then have changed() derive the new wave and level. addStep()
 * spreads a level change over 32 slots of a ring, and emitUntil() integrates the slots and clears
 * them. Calls must come in time order, since a frame already emitted can take no further step.
 * Without a mixer only the state and the listener calls remain.
 */
#include "machine/audio/Speaker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace machine::audio {

namespace {
constexpr double kCutoffHz = 19'000.0;
}

Speaker::Speaker(Mixer* mixer) : mixer_(mixer) {
    if (mixer_ == nullptr) return;
    mixer_->addSource(this);
    // Windowed-sinc impulses (Blackman window), one row per sub-sample phase. The
    // running sum of the rows is a band-limited step, delayed by half the kernel.
    kernel_.resize(static_cast<std::size_t>(kPhases) * kTaps);
    // The cutoff as a fraction of half the sample rate, as the sinc below needs it.
    const double band = 2.0 * kCutoffHz / kSampleRateHz;
    const double delay = kTaps / 2.0;
    for (int p = 0; p < kPhases; ++p) {
        const double phase = static_cast<double>(p) / kPhases;
        std::array<double, kTaps> taps{};
        double total = 0;
        for (int k = 0; k < kTaps; ++k) {
            const double x = k - phase - delay;
            const double sinc =
                x == 0 ? 1.0
                       : std::sin(std::numbers::pi * band * x) / (std::numbers::pi * band * x);
            // With k = 0 and a phase above 0 the position falls before the window; clamped to 0,
            // it gets the weight 0.42 - 0.5 + 0.08 = 0.
            const double u = std::clamp((k - phase) / kTaps, 0.0, 1.0);
            const double window = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * u) +
                                  0.08 * std::cos(4 * std::numbers::pi * u);
            taps[static_cast<std::size_t>(k)] = band * sinc * window;
            total += taps[static_cast<std::size_t>(k)];
        }
        // Integer taps that sum exactly to one step, so the integral never drifts.
        std::int32_t* row = &kernel_[static_cast<std::size_t>(p) * kTaps];
        std::int32_t sum = 0;
        for (int k = 0; k < kTaps; ++k) {
            row[k] = static_cast<std::int32_t>(
                std::lround(taps[static_cast<std::size_t>(k)] / total * (1 << kKernelShift)));
            sum += row[k];
        }
        // Rounding can leave the row slightly off 16384; the remainder goes to a tap near the
        // peak, where it distorts least.
        row[kTaps / 2] += (1 << kKernelShift) - sum;
    }
}

// Reads wave_.high, so restartWave() must have run for the present state.
std::int32_t Speaker::levelNow() const {
    if (!state_.gate || !state_.data || state_.mode != 3) return 0;
    // Reload 59 is high for 30 clocks and low for 29, an average of 2005 / 59 = 33; an even reload
    // averages 0.
    if (state_.reload < kMinAudibleReload) {
        // An odd reload keeps the output high one clock longer than low.
        return (state_.reload & 1) != 0 ? kAmplitude / static_cast<std::int32_t>(state_.reload) : 0;
    }
    return wave_.high ? kAmplitude : -kAmplitude;
}

// Finds the present half from the distance to origin, so toggling only the data bit resumes the
// wave in phase. Reload 101 is high for 51 clocks: at phase 60 the wave is low and its next edge
// lies 41 clocks ahead. The reload must not be 0.
void Speaker::restartWave(Clocks now) {
    wave_.nextEdge = kNever;
    wave_.high = true;
    if (!state_.gate || state_.mode != 3) return;
    const Clocks reload = state_.reload;
    const Clocks highClocks = (reload + 1) / 2;
    const Clocks phase = (now - state_.origin) % reload;
    wave_.high = phase < highClocks;
    if (state_.data && reload >= kMinAudibleReload) {
        wave_.nextEdge = now - phase + (wave_.high ? highClocks : reload);
    }
}

void Speaker::edgesUntil(Clocks now) {
    const Clocks reload = state_.reload;
    const Clocks highClocks = (reload + 1) / 2;
    // An edge exactly at `now` stays pending, because a state change at that clock derives the
    // wave afresh.
    while (wave_.nextEdge < now) {
        const Clocks at = wave_.nextEdge;
        wave_.high = !wave_.high;
        const std::int32_t level = wave_.high ? kAmplitude : -kAmplitude;
        addStep(at, level - wave_.level);
        wave_.level = level;
        wave_.nextEdge = at + (wave_.high ? highClocks : reload - highClocks);
    }
}

void Speaker::addStep(Clocks at, std::int32_t delta) {
    const std::uint64_t scaled = at * kSampleRateHz;
    const std::uint64_t frame = scaled / kPitHz;
    const std::size_t phase = static_cast<std::size_t>((scaled % kPitHz) * kPhases / kPitHz);
    // All 32 taps must fit in the ring: a step 4064 frames ahead still does, one at 4065 would
    // wrap onto slots not yet emitted. Emitting up to the step's own frame is enough, as later
    // steps start no earlier.
    if (frame + kTaps > synth_.frame + kRingFrames) emitUntil(frame);
    synth_.quietFrom = std::max<std::uint64_t>(synth_.quietFrom, frame + kTaps);
    const std::int32_t* row = &kernel_[phase * kTaps];
    for (std::size_t k = 0; k < static_cast<std::size_t>(kTaps); ++k) {
        synth_.ring[(frame + k) % kRingFrames] += static_cast<std::int64_t>(delta) * row[k];
    }
}

void Speaker::emitUntil(std::uint64_t end) {
    if (end <= synth_.frame) return;
    // A sum of zero is not enough, since taps of a recent step may still wait in the ring.
    if (synth_.sum == 0 && synth_.frame >= synth_.quietFrom) {
        // Silent from here on: nothing to add, so the mixer is not asked for frames.
        synth_.frame = end;
        return;
    }
    const std::size_t count = static_cast<std::size_t>(end - synth_.frame);
    std::int32_t* out = mixer_->frames(synth_.frame, count);
    for (std::size_t i = 0; i < count; ++i) {
        std::int64_t& slot = synth_.ring[(synth_.frame + i) % kRingFrames];
        synth_.sum += slot;
        // The slot serves again 4096 frames later and must start from zero.
        slot = 0;
        const auto value = static_cast<std::int32_t>(synth_.sum >> kKernelShift);
        out[2 * i] += value;
        out[2 * i + 1] += value;
    }
    synth_.frame = end;
}

void Speaker::changed(Clocks now, std::uint32_t oldReload, bool wasOn) {
    if (mixer_ != nullptr) {
        restartWave(now);
        const std::int32_t level = levelNow();
        if (level != wave_.level) addStep(now, level - wave_.level);
        wave_.level = level;
    }
    // A change of mode alone is not reported.
    if (listener_ != nullptr && (oldReload != state_.reload || wasOn != on())) {
        listener_->speakerChanged(now, state_.reload, on());
    }
}

void Speaker::programmed(Clocks now, std::uint32_t reload, std::uint8_t mode) {
    // Edges before `now` still follow the old reload, so they are played before the state changes.
    if (mixer_ != nullptr) edgesUntil(now);
    const std::uint32_t oldReload = state_.reload;
    const bool wasOn = on();
    state_.reload = reload;
    state_.mode = mode;
    state_.origin = now;
    changed(now, oldReload, wasOn);
}

void Speaker::setControl(Clocks now, std::uint8_t portB) {
    const bool gate = (portB & 1) != 0;
    const bool data = (portB & 2) != 0;
    if (gate == state_.gate && data == state_.data) return;
    if (mixer_ != nullptr) edgesUntil(now);
    const bool wasOn = on();
    // A rising gate restarts the count of a square wave from its reload value.
    if (gate && !state_.gate) state_.origin = now;
    state_.gate = gate;
    state_.data = data;
    changed(now, state_.reload, wasOn);
}

// Computed from the state and not from wave_, so it also holds without a mixer or with the data
// bit off.
bool Speaker::timerOutput(Clocks now) const {
    // With its gate low, or in a mode other than the square wave, the output rests high.
    if (!state_.gate || state_.mode != 3) return true;
    const Clocks reload = state_.reload;
    return (now - state_.origin) % reload < (reload + 1) / 2;
}

void Speaker::renderTo(Clocks now) {
    if (mixer_ == nullptr) return;
    edgesUntil(now);
    emitUntil(frameAt(now));
}

}  // namespace machine::audio
