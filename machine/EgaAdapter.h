// The EGA in its 320 x 200 16-colour mode: four planes of display memory behind the
// window at 0xA000, the latches every read loads, the sequencer's map mask, the graphics
// controller's set/reset, enable set/reset and bit mask (write mode 0, no rotation, the
// replace function), and the CRTC start address, which the display takes over at the
// start of each vertical retrace.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/DisplayAdapter.h"
#include "machine/Ports.h"

namespace machine {

class EgaAdapter : public DisplayAdapter {
  public:
    static constexpr std::uint32_t kWindowBase = 0xA0000;
    static constexpr std::uint32_t kPlaneSize = 0x10000;
    static constexpr std::uint16_t kSequencerIndex = ports::kEgaSequencerIndex;
    static constexpr std::uint16_t kGraphicsIndex = ports::kEgaGraphicsIndex;
    static constexpr std::uint16_t kCrtcIndex = ports::kCrtcIndex;
    static constexpr std::uint16_t kStatusPort = ports::kInputStatus1;

    EgaAdapter();

    std::span<const std::uint16_t> ports() const override;
    std::uint32_t memoryBase() const override { return kWindowBase; }
    std::uint32_t memorySize() const override { return kPlaneSize; }
    std::uint8_t readMemory(std::uint32_t offset, Clocks now) override;
    void writeMemory(std::uint32_t offset, std::uint8_t value, Clocks now) override;

    std::uint8_t readPort(std::uint16_t port, Clocks now) override;
    void writePort(std::uint16_t port, std::uint8_t value, Clocks now) override;

    Clocks nextEventTime() const override { return nextRetrace_; }
    void runEvents(Clocks now) override;

    void scanOut(ScreenImage& image) const override;
    std::span<const Rgb> palette() const override;

    // For tests: plane contents, the latches, and the start address being shown.
    std::uint8_t plane(int p, std::uint32_t offset) const {
        return planes_[static_cast<std::size_t>(p)][offset & 0xFFFF];
    }
    std::uint16_t shownStartAddress() const { return shownStart_; }
    std::uint8_t graphicsRegister(int index) const {
        return regs_.graphics[static_cast<std::size_t>(index & 15)];
    }
    std::uint8_t mapMask() const { return regs_.mapMask; }

  private:
    struct Registers {
        std::uint8_t sequencerIndex = 0;
        std::uint8_t mapMask = 0x0F;
        std::uint8_t graphicsIndex = 0;
        std::array<std::uint8_t, 16> graphics = {0, 0, 0, 0, 0, 0, 0x05, 0x0F, 0xFF};
        std::uint8_t crtcIndex = 0;
        std::array<std::uint8_t, 32> crtc{};
    };

    std::array<std::vector<std::uint8_t>, 4> planes_;
    std::array<std::uint8_t, 4> latches_{};
    Registers regs_;
    std::uint16_t shownStart_ = 0;
    Clocks nextRetrace_;
};

}  // namespace machine
