#include "machine/audio/Opl2.h"

#include <adplug/wemuopl.h>

#include <algorithm>

namespace machine::audio {

namespace {

constexpr std::uint8_t kTimer1Flag = 0x40;
constexpr std::uint8_t kTimer2Flag = 0x20;
constexpr std::uint8_t kIrqFlag = 0x80;
constexpr std::uint8_t kWaveSelectEnable = 0x20;  // register 0x01
constexpr std::size_t kBlockFrames = 512;

// The 18 operators sit at offsets 0-5, 8-13 and 16-21 of each operator register group.
bool isOperatorOffset(int offset) {
    return offset < 0x16 && (offset & 7) < 6;
}

Clocks stepsToClocks(std::uint64_t steps, std::uint64_t stepUs) {
    return (steps * stepUs * kPitHz + 999'999) / 1'000'000;
}

}  // namespace

Opl2::Opl2(Mixer* mixer) : mixer_(mixer) {
    if (mixer_ == nullptr) return;
    // Woody's OPL (libadplug's CWemuopl), a YMF262 model in its OPL2-compatible mode, run
    // at the mixer's rate: of the models cheap enough for a waiting front-end, the one
    // whose output follows a cycle-exact model most closely (see Performance in
    // README.md).
    chip_ = std::make_unique<CWemuopl>(static_cast<int>(kSampleRateHz), true, true);
    chip_->init();
    block_.resize(2 * kBlockFrames);
    mixer_->addSource(this);
}

Opl2::~Opl2() = default;

bool Opl2::isRegister(std::uint8_t index) {
    if (index >= 0x01 && index <= 0x04) return true;
    if (index == 0x08 || index == 0xBD) return true;
    const int group = index & 0xE0;
    if (group == 0x20 || group == 0x40 || group == 0x60 || group == 0x80 || group == 0xE0) {
        return isOperatorOffset(index - group);
    }
    if (index >= 0xA0 && index <= 0xA8) return true;
    if (index >= 0xB0 && index <= 0xB8) return true;
    return index >= 0xC0 && index <= 0xC8;
}

void Opl2::runTimers(Clocks now) {
    struct Unit {
        Timer& timer;
        std::uint8_t flag;
        std::uint8_t presetReg;
        std::uint64_t stepUs;
    };
    for (Unit unit : {Unit{state_.timer1, kTimer1Flag, 0x02, kTimer1StepUs},
                      Unit{state_.timer2, kTimer2Flag, 0x03, kTimer2StepUs}}) {
        Timer& t = unit.timer;
        if (!t.running || t.nextOverflow > now) continue;
        // A masked timer overflows without raising its flag.
        if ((state_.timerControl & unit.flag) == 0) state_.flags |= unit.flag;
        // The counter reloads its preset at every overflow and counts on.
        t.period = stepsToClocks(256u - state_.regs[unit.presetReg], unit.stepUs);
        t.nextOverflow += t.period * ((now - t.nextOverflow) / t.period + 1);
    }
}

std::uint8_t Opl2::readStatus(Clocks now) {
    runTimers(now);
    const std::uint8_t irq = state_.flags != 0 ? kIrqFlag : 0;
    return static_cast<std::uint8_t>(irq | state_.flags | kStatusIdleBits);
}

void Opl2::startTimer(Timer& timer, std::uint8_t preset, std::uint64_t stepUs, Clocks now) {
    timer.running = true;
    timer.period = stepsToClocks(256u - preset, stepUs);
    timer.nextOverflow = now + timer.period;
}

void Opl2::writeTimerControl(std::uint8_t value, Clocks now) {
    if ((value & kIrqFlag) != 0) {
        // IRQ reset: clears the flags; the other bits of this write are ignored.
        state_.flags = 0;
        return;
    }
    state_.timerControl = value;
    state_.flags = static_cast<std::uint8_t>(state_.flags & ~(value & (kTimer1Flag | kTimer2Flag)));
    const bool start1 = (value & 0x01) != 0;
    const bool start2 = (value & 0x02) != 0;
    if (start1 && !state_.timer1.running) {
        startTimer(state_.timer1, state_.regs[0x02], kTimer1StepUs, now);
    } else if (!start1) {
        state_.timer1 = Timer{};
    }
    if (start2 && !state_.timer2.running) {
        startTimer(state_.timer2, state_.regs[0x03], kTimer2StepUs, now);
    } else if (!start2) {
        state_.timer2 = Timer{};
    }
}

void Opl2::writeData(std::uint8_t value, Clocks now) {
    runTimers(now);
    const std::uint8_t reg = state_.index;
    const std::uint8_t old = state_.regs[reg];
    state_.regs[reg] = value;
    if (!isRegister(reg)) return;
    if (listener_ != nullptr) listener_->oplWrite(now, reg, value);
    if (reg == 0x04) {
        writeTimerControl(value, now);
        return;
    }
    if (reg == 0x02 || reg == 0x03) return;  // timer presets make no sound
    if ((reg & 0xF0) == 0xB0 && (value & 0x20) != 0) {
        // Key-on of a melodic channel, or of a rhythm instrument (bit 5 with bits 0-4).
        if (reg != 0xBD || (value & 0x1F) != 0) state_.keyed = true;
    }
    if (chip_ == nullptr) return;
    renderTo(now);
    if (reg >= 0xE0) {
        // Wave select registers reach the chip only while register 0x01 enables them;
        // otherwise every operator sounds a sine.
        if ((state_.regs[0x01] & kWaveSelectEnable) != 0) toChip(reg, value);
        return;
    }
    toChip(reg, value);
    if (reg == 0x01 && ((old ^ value) & kWaveSelectEnable) != 0) {
        applyWaveSelectEnable((value & kWaveSelectEnable) != 0);
    }
}

void Opl2::applyWaveSelectEnable(bool enabled) {
    for (int offset = 0; offset < 0x16; ++offset) {
        if (!isOperatorOffset(offset)) continue;
        const auto reg = static_cast<std::uint8_t>(0xE0 + offset);
        toChip(reg, enabled ? state_.regs[reg] : 0);
    }
}

void Opl2::toChip(std::uint8_t reg, std::uint8_t value) {
    chip_->write(reg, value);
}

void Opl2::renderTo(Clocks now) {
    if (chip_ == nullptr) return;
    const std::uint64_t end = frameAt(now);
    if (end <= frame_) return;
    if (!state_.keyed) {
        // Never keyed on: the chip's output is exact silence, nothing to compute.
        frame_ = end;
        return;
    }
    while (frame_ < end) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - frame_, kBlockFrames));
        chip_->update(block_.data(), static_cast<int>(count));
        mixer_->add(frame_, block_.data(), count, kGainShift);
        frame_ += count;
    }
}

}  // namespace machine::audio
