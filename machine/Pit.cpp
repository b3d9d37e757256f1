/*
 * Works out the counts and interrupt times of two timer channels from the virtual time of each
 * channel's last load, so no state advances per tick. A control word sets access and mode, data
 * writes then assemble a reload value, and startCounting begins a new period with it. Reads turn
 * elapsed time back into a count or return the latched one. runEvents must be called for IRQ 0 to
 * be raised once nextIrq0_ is reached.
 */
#include "machine/Pit.h"

namespace machine {

std::uint16_t Pit::count(int channel, Clocks now) const {
    const Channel& c = channels_[index(channel)];
    if (!c.counting) return static_cast<std::uint16_t>(c.reload);
    // A written 0 is stored as 65536, so reload is never 0 and the modulo is defined.
    const Clocks phase = (now - c.loadTime) % c.reload;
    std::uint32_t value;
    if (c.mode == PitMode::squareWave) {
        // Square wave: the counter runs down by two in each half of the period.
        const Clocks firstHalf = (c.reload + 1) / 2;
        // With a reload of 5 the first half lasts 3 clocks and gives 5, 3, 1; the second lasts 2
        // and gives 5, 3.
        const Clocks inHalf = phase < firstHalf ? phase : phase - firstHalf;
        value = static_cast<std::uint32_t>(c.reload - 2 * inHalf);
    } else {
        value = static_cast<std::uint32_t>(c.reload - phase);
    }
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

std::uint8_t Pit::readPort(std::uint16_t port, Clocks now) {
    if (port != kChannel0Port && port != kChannel2Port) return 0xFF;
    Channel& c = channels_[port == kChannel2Port ? 1 : 0];
    const int channel = port == kChannel2Port ? 2 : 0;
    // Without a latch, each byte of a pair comes from the count at its own read.
    const std::uint16_t value = c.latched ? c.latchValue : count(channel, now);
    std::uint8_t result;
    if (c.access == PitAccess::lowByte) {
        result = static_cast<std::uint8_t>(value & 0xFF);
        c.latched = false;
    } else if (c.access == PitAccess::highByte) {
        result = static_cast<std::uint8_t>(value >> 8);
        c.latched = false;
    } else if (!c.readHighNext) {
        result = static_cast<std::uint8_t>(value & 0xFF);
        c.readHighNext = true;
    } else {
        result = static_cast<std::uint8_t>(value >> 8);
        c.readHighNext = false;
        c.latched = false;  // a latch holds until both of its bytes have been read
    }
    return result;
}

void Pit::writePort(std::uint16_t port, std::uint8_t value, Clocks now) {
    if (port == kControlPort) {
        const int select = value >> 6;
        if (select != 0 && select != 2) return;
        Channel& c = channels_[select == 2 ? 1 : 0];
        const auto access = static_cast<PitAccess>((value >> 4) & 3);
        if (access == PitAccess::latch) {
            // A second latch command before the first is read out changes nothing, so the older
            // count stands.
            if (!c.latched) {
                c.latched = true;
                c.latchValue = count(select, now);
                c.readHighNext = false;
            }
            return;
        }
        c.access = access;
        const int mode = (value >> 1) & 7;
        c.mode = static_cast<PitMode>(mode > 5 ? mode - 4 : mode);
        // Both byte sequences start over at the low byte, while the old reload keeps counting
        // until a new one is written.
        c.readHighNext = false;
        c.writeHighNext = false;
        c.latched = false;
        return;
    }
    if (port != kChannel0Port && port != kChannel2Port) return;
    const int channel = port == kChannel2Port ? 2 : 0;
    Channel& c = channels_[index(channel)];
    std::uint32_t reload;
    if (c.access == PitAccess::lowByte) {
        reload = value;
    } else if (c.access == PitAccess::highByte) {
        reload = static_cast<std::uint32_t>(value) << 8;
    } else if (!c.writeHighNext) {
        // Nothing is loaded until the high byte comes: 0x34 and then 0x12 load 0x1234.
        c.pendingLow = value;
        c.writeHighNext = true;
        return;
    } else {
        c.writeHighNext = false;
        reload = c.pendingLow | (static_cast<std::uint32_t>(value) << 8);
    }
    startCounting(channel, reload == 0 ? 65536 : reload, now);
}

void Pit::startCounting(int channel, std::uint32_t reload, Clocks now) {
    Channel& c = channels_[index(channel)];
    c.reload = reload;
    c.loadTime = now;
    c.counting = true;
    if (channel == 0) {
        nextIrq0_ = now + reload;
    } else if (channel2Listener_ != nullptr) {
        channel2Listener_->channel2Programmed(now, reload, c.mode);
    }
}

Clocks Pit::nextEventTime() const {
    return nextIrq0_;
}

void Pit::runEvents(Clocks now) {
    const Channel& c = channels_[0];
    if (now < nextIrq0_) return;
    // The 8259 is edge triggered and keeps one request per line: periods that all passed
    // while nothing looked at the timer raise the line once.
    irq0_.raise();
    // Measuring from loadTime keeps a late call from shifting later interrupts: with reload 100
    // loaded at 0, a call at 250 finds 2 periods and sets 300.
    const Clocks periods = (now - c.loadTime) / c.reload;
    nextIrq0_ = c.loadTime + (periods + 1) * c.reload;
}

void Pit::reset(Clocks now) {
    channels_ = {};
    channels_[0].loadTime = now;
    // Until a reload is written, count returns channel 2's reload unchanged, so its loadTime does
    // not matter.
    channels_[1].counting = false;
    nextIrq0_ = now + channels_[0].reload;
}

}  // namespace machine
