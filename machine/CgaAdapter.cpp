/*
 * Keeps display memory as one flat byte array, which scanOut unpacks into a colour index per
 * pixel. Memory access ignores the time; only the status port and the retrace depend on it. The
 * due retrace moves on only when runEvents is called at or after nextEventTime.
 */
#include "machine/CgaAdapter.h"

#include "machine/Ports.h"

namespace machine {

namespace {
constexpr std::array<std::uint16_t, 3> kPorts = {ports::kCgaModeControl, ports::kCgaColourSelect,
                                                 ports::kInputStatus1};
// Mode 4 with the BIOS's default palette 1 at high intensity: black, cyan, magenta, white.
constexpr std::array<Rgb, 4> kDefaultPalette = {{
    {0x00, 0x00, 0x00},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0xFF},
}};
}  // namespace

CgaAdapter::CgaAdapter() : nextRetrace_(CrtTiming::nextRetraceStart(0)) {}

std::span<const std::uint16_t> CgaAdapter::ports() const {
    return kPorts;
}
std::span<const Rgb> CgaAdapter::palette() const {
    return kDefaultPalette;
}

std::uint8_t CgaAdapter::readMemory(std::uint32_t offset, Clocks) {
    return memory_[offset % kMemorySize];
}

void CgaAdapter::writeMemory(std::uint32_t offset, std::uint8_t value, Clocks) {
    memory_[offset % kMemorySize] = value;
    ++pictureVersion_;
}

std::uint8_t CgaAdapter::readPort(std::uint16_t port, Clocks now) {
    if (port == kStatusPort) return CrtTiming::status(now);
    return 0xFF;
}

void CgaAdapter::writePort(std::uint16_t, std::uint8_t, Clocks) {}

void CgaAdapter::runEvents(Clocks now) {
    if (now < nextRetrace_) return;
    // Counts from the due time, not from now, so a late call does not shift later retraces. One
    // call handles one retrace.
    nextRetrace_ += CrtTiming::kFrameClocks;
    if (retraceListener_ != nullptr) retraceListener_->verticalRetrace(now);
}

void CgaAdapter::scanOut(ScreenImage& image) const {
    for (int y = 0; y < kScreenHeight; ++y) {
        // Odd rows lie 0x2000 bytes further on: y = 3 starts at 0x2000 + 80.
        const std::size_t row = static_cast<std::size_t>((y & 1) * 0x2000 + (y / 2) * 80);
        for (int x = 0; x < kScreenWidth; ++x) {
            const std::uint8_t byte = memory_[row + static_cast<std::size_t>(x / 4)];
            // The leftmost pixel is in the top two bits: x = 5 reads byte 1 with shift 4.
            const int shift = 6 - 2 * (x % 4);
            image[static_cast<std::size_t>(y * kScreenWidth + x)] =
                static_cast<std::uint8_t>((byte >> shift) & 3);
        }
    }
}

}  // namespace machine
