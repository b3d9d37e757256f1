// The General MIDI SoundFont the tests play with: Debian's TimGM6mb (installed by
// scripts/install-deps.sh), or none.
#pragma once

#include <filesystem>
#include <system_error>

namespace testsupport {

inline std::filesystem::path installedSoundFont() {
    const std::filesystem::path font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    std::error_code error;
    return std::filesystem::is_regular_file(font, error) ? font : std::filesystem::path{};
}

}  // namespace testsupport
