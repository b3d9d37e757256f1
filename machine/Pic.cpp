/*
 * Tracks each interrupt line from requested to in service to finished, deciding by fixed priority
 * which one the processor may take next.
 */
#include "machine/Pic.h"

namespace machine {

std::optional<int> Pic::deliverable() const {
    for (int irq = 0; irq < 8; ++irq) {
        // Checked before the request at each level: with IRQ 1 in service, IRQ 0 still gets
        // through while 1 to 7 wait.
        if (state_.inService & bit(irq)) return std::nullopt;
        if ((state_.requested & bit(irq)) && !(state_.mask & bit(irq))) return irq;
    }
    return std::nullopt;
}

void Pic::acknowledge(int irq) {
    state_.requested = static_cast<std::uint8_t>(state_.requested & ~bit(irq));
    state_.inService = static_cast<std::uint8_t>(state_.inService | bit(irq));
}

std::uint8_t Pic::readPort(std::uint16_t port, Clocks) {
    if (port == kMaskPort) return state_.mask;
    return state_.requested;  // OCW3 is never written, so reads give the request register
}

void Pic::writePort(std::uint16_t port, std::uint8_t value, Clocks) {
    if (port == kMaskPort) {
        state_.mask = value;
        return;
    }
    if (value == kNonSpecificEoi) {
        // Clears the highest-priority interrupt in service.
        for (int irq = 0; irq < 8; ++irq) {
            if (state_.inService & bit(irq)) {
                state_.inService = static_cast<std::uint8_t>(state_.inService & ~bit(irq));
                break;
            }
        }
        ++state_.endOfInterrupts;
    }
}

}  // namespace machine
