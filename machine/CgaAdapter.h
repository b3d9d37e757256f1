// The CGA in its 320 x 200 4-colour mode: 16 KB of display memory at 0xB800, the even
// rows in the first 8 KB bank and the odd rows in the second, two bits a pixel, and the
// status register's retrace timing.
#pragma once

#include <array>
#include <cstdint>

#include "machine/DisplayAdapter.h"
#include "machine/Ports.h"

namespace machine {

class CgaAdapter : public DisplayAdapter {
  public:
    static constexpr std::uint32_t kWindowBase = 0xB8000;
    static constexpr std::uint32_t kMemorySize = 0x4000;
    static constexpr std::uint16_t kStatusPort = ports::kInputStatus1;

    CgaAdapter();

    std::span<const std::uint16_t> ports() const override;
    std::uint32_t memoryBase() const override { return kWindowBase; }
    // The 16 KB repeat over the 32 KB window, as on the card.
    std::uint32_t memorySize() const override { return 2 * kMemorySize; }
    std::uint8_t readMemory(std::uint32_t offset, Clocks now) override;
    void writeMemory(std::uint32_t offset, std::uint8_t value, Clocks now) override;

    std::uint8_t readPort(std::uint16_t port, Clocks now) override;
    void writePort(std::uint16_t port, std::uint8_t value, Clocks now) override;

    Clocks nextEventTime() const override { return nextRetrace_; }
    void runEvents(Clocks now) override;

    void scanOut(ScreenImage& image) const override;
    std::span<const Rgb> palette() const override;

    std::uint8_t byteAt(std::uint32_t offset) const { return memory_[offset % kMemorySize]; }

  private:
    std::array<std::uint8_t, kMemorySize> memory_{};
    Clocks nextRetrace_;
};

}  // namespace machine
