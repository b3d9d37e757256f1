// The I/O ports of the PC that the machine decodes and the program addresses, in one
// place. A device answers on its ports; the program's drivers write to the same names.
#pragma once

#include <cstdint>

namespace machine::ports {

// 8259 interrupt controller. A non-specific end of interrupt is 0x20 to the command port.
inline constexpr std::uint16_t kPicCommand = 0x20;
inline constexpr std::uint16_t kPicMask = 0x21;
inline constexpr std::uint8_t kNonSpecificEoi = 0x20;

// 8253 timer: channel 0 (interrupt 8), channel 2 (the speaker's tone), the control word.
inline constexpr std::uint16_t kPitChannel0 = 0x40;
inline constexpr std::uint16_t kPitChannel2 = 0x42;
inline constexpr std::uint16_t kPitControl = 0x43;

// Keyboard controller: the scan code of the current key event; its status.
inline constexpr std::uint16_t kKeyboardData = 0x60;
inline constexpr std::uint16_t kKeyboardStatus = 0x64;

// Bits 0 and 1: channel 2's gate and the speaker's output enable.
inline constexpr std::uint16_t kSpeakerGate = 0x61;

// Game port: a write starts the four axis one-shots; a read gives them and the buttons.
inline constexpr std::uint16_t kGamePort = 0x201;

// MPU-401: data; status and command.
inline constexpr std::uint16_t kMpuData = 0x330;
inline constexpr std::uint16_t kMpuStatus = 0x331;

// OPL2: register index (a read gives the status); the register's value.
inline constexpr std::uint16_t kOplIndex = 0x388;
inline constexpr std::uint16_t kOplData = 0x389;

// EGA: sequencer, graphics controller and CRT controller (index; data at index + 1).
inline constexpr std::uint16_t kEgaSequencerIndex = 0x3C4;
inline constexpr std::uint16_t kEgaGraphicsIndex = 0x3CE;
inline constexpr std::uint16_t kCrtcIndex = 0x3D4;
// CGA mode control and colour select.
inline constexpr std::uint16_t kCgaModeControl = 0x3D8;
inline constexpr std::uint16_t kCgaColourSelect = 0x3D9;
// Input status register 1 of both adapters: bit 0 blanking, bit 3 vertical retrace.
inline constexpr std::uint16_t kInputStatus1 = 0x3DA;

}  // namespace machine::ports
