// What every display adapter of the machine offers: its ports, its window of display
// memory, the beam timing of a 200-line 60 Hz display, and the picture it scans out.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "machine/IoDevice.h"

namespace machine {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
// The 200 lines fill a 4:3 monitor: the picture looks as 320 x 240 square pixels would.
inline constexpr int kScreenHeight4By3 = 240;
using ScreenImage = std::array<std::uint8_t, kScreenWidth * kScreenHeight>;  // colour indices

// Beam timing of the 200-line colour display both adapters drive: 262 lines of 76 timer
// clocks (15.7 kHz), 59.92 frames a second. Lines 0..199 are displayed, the vertical
// retrace runs over lines 224..239, and every line blanks after 53 clocks of picture.
struct CrtTiming {
    static constexpr Clocks kLineClocks = 76;
    static constexpr Clocks kActiveLineClocks = 53;
    static constexpr Clocks kLines = 262;
    static constexpr Clocks kFrameClocks = kLineClocks * kLines;
    static constexpr Clocks kRetraceFirstLine = 224;
    static constexpr Clocks kRetraceLines = 16;

    // Input status register 1: bit 0 display disabled (blanking), bit 3 vertical retrace.
    static std::uint8_t status(Clocks now) {
        const Clocks phase = now % kFrameClocks;
        const Clocks line = phase / kLineClocks;
        const bool blank = line >= 200 || phase % kLineClocks >= kActiveLineClocks;
        const bool retrace = line >= kRetraceFirstLine && line < kRetraceFirstLine + kRetraceLines;
        return static_cast<std::uint8_t>((blank ? 0x01 : 0x00) | (retrace ? 0x08 : 0x00));
    }
    static Clocks nextRetraceStart(Clocks now) {
        const Clocks start = kRetraceFirstLine * kLineClocks;
        const Clocks frameStart = now - now % kFrameClocks;
        const Clocks candidate = frameStart + start;
        return candidate > now ? candidate : candidate + kFrameClocks;
    }
};

class RetraceListener {
  public:
    virtual ~RetraceListener() = default;
    virtual void verticalRetrace(Clocks now) = 0;
};

class DisplayAdapter : public IoDevice, public TimedDevice {
  public:
    // The port numbers the adapter decodes.
    virtual std::span<const std::uint16_t> ports() const = 0;
    // Its window of display memory, as linear addresses (segment * 16 + offset).
    virtual std::uint32_t memoryBase() const = 0;
    virtual std::uint32_t memorySize() const = 0;
    virtual std::uint8_t readMemory(std::uint32_t offset, Clocks now) = 0;
    virtual void writeMemory(std::uint32_t offset, std::uint8_t value, Clocks now) = 0;

    // The picture on the monitor now, one colour index per pixel, and the palette that
    // turns the indices into colours.
    virtual void scanOut(ScreenImage& image) const = 0;
    virtual std::span<const Rgb> palette() const = 0;
    // Changes whenever what scanOut shows may have changed (a write to display memory,
    // a new start address): a host that saw this version already needs no new scan.
    std::uint64_t pictureVersion() const { return pictureVersion_; }

    void setRetraceListener(RetraceListener* listener) { retraceListener_ = listener; }

  protected:
    RetraceListener* retraceListener_ = nullptr;
    std::uint64_t pictureVersion_ = 0;
};

}  // namespace machine
