// The BIOS data area at segment 0x40 as the BIOS keeps it and programs read it: where
// its fields lie, and the bits of the shift flags.
#pragma once

#include <cstdint>

namespace machine {

namespace bda {
// Offsets in the BIOS data area, segment 0x40.
inline constexpr std::uint16_t kSegment = 0x40;
inline constexpr std::uint16_t kShiftFlags = 0x17;
inline constexpr std::uint16_t kShiftFlags2 = 0x18;
inline constexpr std::uint16_t kBufferHead = 0x1A;
inline constexpr std::uint16_t kBufferTail = 0x1C;
inline constexpr std::uint16_t kBufferDefault = 0x1E;
inline constexpr std::uint16_t kTimerTicks = 0x6C;
inline constexpr std::uint16_t kTimerOverflow = 0x70;
inline constexpr std::uint16_t kBreakFlag = 0x71;
inline constexpr std::uint16_t kBufferStart = 0x80;
inline constexpr std::uint16_t kBufferEnd = 0x82;
inline constexpr std::uint16_t kKeyboardStatus = 0x96;
}  // namespace bda

// Shift flags at 0x40:0x17.
namespace shift {
inline constexpr std::uint8_t kRight = 0x01;
inline constexpr std::uint8_t kLeft = 0x02;
inline constexpr std::uint8_t kCtrl = 0x04;
inline constexpr std::uint8_t kAlt = 0x08;
inline constexpr std::uint8_t kNumLock = 0x20;
inline constexpr std::uint8_t kCapsLock = 0x40;
}  // namespace shift

}  // namespace machine
