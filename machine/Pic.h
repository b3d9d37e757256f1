// The 8259 programmable interrupt controller, as the PC BIOS leaves it: edge triggered,
// fixed priority (IRQ 0 highest), vector base 8, non-specific end of interrupt.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/IoDevice.h"
#include "machine/Ports.h"

namespace machine {

class Pic : public IoDevice {
  public:
    static constexpr std::uint16_t kCommandPort = ports::kPicCommand;
    static constexpr std::uint16_t kMaskPort = ports::kPicMask;
    static constexpr std::uint8_t kNonSpecificEoi = ports::kNonSpecificEoi;
    static constexpr std::uint8_t kVectorBase = 8;

    void request(int irq) { state_.requested |= bit(irq); }

    // The highest-priority request that is neither masked nor blocked by an interrupt of
    // the same or higher priority in service.
    std::optional<int> deliverable() const;

    // The processor takes the interrupt: it moves from requested to in service.
    void acknowledge(int irq);

    bool requested(int irq) const { return (state_.requested & bit(irq)) != 0; }
    bool inService(int irq) const { return (state_.inService & bit(irq)) != 0; }
    bool anyRequested() const { return (state_.requested & ~state_.mask) != 0; }
    std::uint64_t endOfInterruptCount() const { return state_.endOfInterrupts; }

    std::uint8_t readPort(std::uint16_t port, Clocks now) override;
    void writePort(std::uint16_t port, std::uint8_t value, Clocks now) override;

    void reset() { state_ = State{}; }

  private:
    static constexpr std::uint8_t bit(int irq) { return static_cast<std::uint8_t>(1u << irq); }

    struct State {
        std::uint8_t requested = 0;
        std::uint8_t inService = 0;
        std::uint8_t mask = 0;  // the BIOS unmasks the lines it serves; we serve them all
        std::uint64_t endOfInterrupts = 0;
    };
    State state_;
};

}  // namespace machine
