// Any bytes as an instrument bank: every program 0..255 loaded on every FM channel.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "sound/FmDriver.h"
#include "tests/support/TestMachine.h"

namespace {

// The registers an instrument is made of, for the nine channels of the melodic mode.
bool isInstrumentRegister(int reg) {
    const int group = reg & 0xE0;
    const int op = reg & 0x1F;
    if (reg == 0x08) return true;
    if (reg >= 0xC0 && reg <= 0xC8) return true;
    if (group == 0x20 || group == 0x40 || group == 0x60 || group == 0x80 || group == 0xE0) {
        return op <= 0x15 && (op & 7) < 6;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    testsupport::TestMachine t;
    sound::FmDriver fm(t.pc, {data, size});
    for (int channel = 0; channel < sound::FmDriver::kChannels; ++channel) {
        for (int program = 0; program < 256; ++program) {
            fm.loadInstrument(channel, static_cast<std::uint8_t>(program));
        }
    }
    const auto& shadow = fm.shadow();
    for (int reg = 0; reg < 256; ++reg) {
        if (!isInstrumentRegister(reg)) {
            fuzzsupport::require(shadow[static_cast<std::size_t>(reg)] == 0,
                                 "only instrument registers are written");
        }
        if (reg >= 0xE0) {
            fuzzsupport::require(shadow[static_cast<std::size_t>(reg)] <= 3, "wave select 0..3");
        }
        if (reg >= 0xC0 && reg <= 0xC8) {
            fuzzsupport::require(shadow[static_cast<std::size_t>(reg)] <= 0x0F,
                                 "feedback and connection only");
        }
    }
    // A key event on every channel with whatever was loaded.
    for (int channel = 0; channel < sound::FmDriver::kChannels; ++channel) {
        fm.fmNote(channel, 60, 100, sound::FmDriver::kKeyOn);
    }
    return 0;
}
