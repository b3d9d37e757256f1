// The EGA registers the drawing code programs. The colour addresses of the CRT
// controller and the status register are used whatever adapter is present.
#pragma once

#include <cstdint>

#include "machine/Ports.h"

namespace video::ega {

inline constexpr std::uint16_t kSequencerIndexPort = machine::ports::kEgaSequencerIndex;
inline constexpr std::uint16_t kGraphicsIndexPort = machine::ports::kEgaGraphicsIndex;
inline constexpr std::uint16_t kCrtcIndexPort = machine::ports::kCrtcIndex;
inline constexpr std::uint16_t kInputStatus1Port = machine::ports::kInputStatus1;

inline constexpr std::uint8_t kMapMaskIndex = 2;  // sequencer: planes that writes reach
inline constexpr std::uint8_t kAllPlanes = 0x0F;

// Graphics controller.
inline constexpr std::uint8_t kSetResetIndex = 0;
inline constexpr std::uint8_t kEnableSetResetIndex = 1;
inline constexpr std::uint8_t kBitMaskIndex = 8;

inline constexpr std::uint8_t kStartAddressHighIndex = 0x0C;  // CRT controller

// Input status register 1.
inline constexpr std::uint8_t kStatusBlanking = 0x01;  // display disabled: any blanking
inline constexpr std::uint8_t kStatusVerticalRetrace = 0x08;

}  // namespace video::ega
