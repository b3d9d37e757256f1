/*
 * Models planar display memory: an address selects one byte in each of four planes, and registers
 * set through the ports decide how a write reaches them. A read fills four latches, and later
 * writes take the masked-out bits from these, so changing single pixels needs a read of the same
 * address first. The start address registers take effect at the retrace in runEvents, and scanOut
 * shows the address adopted there.
 */
#include "machine/EgaAdapter.h"

#include "machine/Ports.h"

namespace machine {

namespace {
constexpr std::array<std::uint16_t, 7> kPorts = {
    ports::kEgaSequencerIndex, ports::kEgaSequencerIndex + 1,
    ports::kEgaGraphicsIndex,  ports::kEgaGraphicsIndex + 1,
    ports::kCrtcIndex,         ports::kCrtcIndex + 1,
    ports::kInputStatus1};

// The palette the BIOS loads for the 16-colour modes.
constexpr std::array<Rgb, 16> kDefaultPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// Indices of the graphics registers that memory reads and writes consult.
enum Graphics { kSetReset = 0, kEnableSetReset = 1, kReadMapSelect = 4, kBitMask = 8 };
}  // namespace

EgaAdapter::EgaAdapter() : nextRetrace_(CrtTiming::nextRetraceStart(0)) {
    for (auto& p : planes_) p.assign(kPlaneSize, 0);
}

std::span<const std::uint16_t> EgaAdapter::ports() const {
    return kPorts;
}

std::span<const Rgb> EgaAdapter::palette() const {
    return kDefaultPalette;
}

std::uint8_t EgaAdapter::readMemory(std::uint32_t offset, Clocks) {
    offset &= 0xFFFF;
    // All four latches load whichever plane is returned, so a program may read just for this and
    // drop the value.
    for (std::size_t p = 0; p < 4; ++p) latches_[p] = planes_[p][offset];
    return latches_[regs_.graphics[kReadMapSelect] & 3];
}

void EgaAdapter::writeMemory(std::uint32_t offset, std::uint8_t value, Clocks) {
    offset &= 0xFFFF;
    const std::uint8_t bitMask = regs_.graphics[kBitMask];
    const std::uint8_t enable = regs_.graphics[kEnableSetReset];
    const std::uint8_t setReset = regs_.graphics[kSetReset];
    ++pictureVersion_;
    for (std::size_t p = 0; p < 4; ++p) {
        // A plane whose map mask bit is clear keeps its byte.
        if (!(regs_.mapMask & (1u << p))) continue;
        std::uint8_t data = value;
        // Set/reset replaces the written byte plane by plane: enable 0x0F with setReset 0x05 fills
        // planes 0 and 2 with ones and 1 and 3 with zeros, which is colour 5 whatever the value.
        if (enable & (1u << p)) data = (setReset & (1u << p)) ? 0xFF : 0x00;
        // Set mask bits take the new data, clear ones the latch: data 0xFF, mask 0x80 and latch
        // 0x01 give 0x81. With mask 0 the latches are stored unchanged, which copies a byte of all
        // enabled planes from the address last read.
        planes_[p][offset] = static_cast<std::uint8_t>((data & bitMask) | (latches_[p] & ~bitMask));
    }
}

std::uint8_t EgaAdapter::readPort(std::uint16_t port, Clocks now) {
    switch (port) {
        case kStatusPort:
            return CrtTiming::status(now);
        case kSequencerIndex:
            return regs_.sequencerIndex;
        case kGraphicsIndex:
            return regs_.graphicsIndex;
        case kCrtcIndex:
            return regs_.crtcIndex;
        default:
            return 0xFF;  // the EGA's other registers are write-only
    }
}

void EgaAdapter::writePort(std::uint16_t port, std::uint8_t value, Clocks) {
    switch (port) {
        case kSequencerIndex:
            regs_.sequencerIndex = value;
            break;
        case kSequencerIndex + 1:
            // Of the sequencer's registers only number 2, the map mask, is kept, one bit for each
            // plane.
            if ((regs_.sequencerIndex & 7) == 2) regs_.mapMask = value & 0x0F;
            break;
        case kGraphicsIndex:
            regs_.graphicsIndex = value;
            break;
        case kGraphicsIndex + 1:
            // The index is cut to the array's range: 0x18 lands in register 8.
            regs_.graphics[regs_.graphicsIndex & 15] = value;
            break;
        case kCrtcIndex:
            regs_.crtcIndex = value;
            break;
        case kCrtcIndex + 1:
            regs_.crtc[regs_.crtcIndex & 31] = value;
            break;
        default:
            break;
    }
}

void EgaAdapter::runEvents(Clocks now) {
    if (now < nextRetrace_) return;
    // Register 0x0C is the high byte: 0x20 and 0x00 give 0x2000. Writes to the pair between
    // retraces do not move the picture.
    const auto start = static_cast<std::uint16_t>((regs_.crtc[0x0C] << 8) | regs_.crtc[0x0D]);
    if (start != shownStart_) ++pictureVersion_;
    shownStart_ = start;
    nextRetrace_ += CrtTiming::kFrameClocks;
    // Comes last, so a listener that scans the picture already gets the new start address.
    if (retraceListener_ != nullptr) retraceListener_->verticalRetrace(now);
}

void EgaAdapter::scanOut(ScreenImage& image) const {
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int xb = 0; xb < kScreenWidth / 8; ++xb) {
            // A row is 40 bytes, and the address wraps at 64 KB: start 0xFFF0 reaches offset 0 at
            // the row's byte 16.
            const std::size_t offset =
                (shownStart_ + static_cast<std::size_t>(y * 40 + xb)) & 0xFFFF;
            const std::uint8_t p0 = planes_[0][offset], p1 = planes_[1][offset],
                               p2 = planes_[2][offset], p3 = planes_[3][offset];
            for (int bit = 0; bit < 8; ++bit) {
                const int shift = 7 - bit;
                // Plane p supplies bit p of the index: ones in planes 0 and 2 only give colour 5.
                image[static_cast<std::size_t>(y * kScreenWidth + xb * 8 + bit)] =
                    static_cast<std::uint8_t>(((p0 >> shift) & 1) | (((p1 >> shift) & 1) << 1) |
                                              (((p2 >> shift) & 1) << 2) |
                                              (((p3 >> shift) & 1) << 3));
            }
        }
    }
}

}  // namespace machine
