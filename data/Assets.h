// The program's constant data, in the byte layouts the drawing and sound code read.
#pragma once

#include <cstdint>
#include <span>

namespace data {

using Bytes = std::span<const std::uint8_t>;

// Shared by both builds (frontend_data_common).
Bytes messageTable();    // GlyphStrings end to end: 2 name-box prompts, then 5 CaptionSets of 5
Bytes menuSong();        // the Standard MIDI File played behind every screen, 24434 bytes
Bytes instrumentBank();  // FM instrument bank, BNK version 1.0, 160 entries

// EGA build (frontend_data_ega): planar pictures of 40000 bytes, five PortraitBanks of
// 12000 bytes one after the other, and the 13072-byte FontBlock.
struct EgaArt {
    Bytes logo, title, galaxy, frames;
    Bytes portraits;
    Bytes font;
};
const EgaArt& egaArt();

// CGA build (frontend_data_cga): interleaved pictures of 16000 bytes, five PortraitBanks
// of 4800 bytes, and the 2128-byte FontBlock.
struct CgaArt {
    Bytes logo, title, galaxy, frames;
    Bytes portraits;
    Bytes font;
};
const CgaArt& cgaArt();

}  // namespace data
