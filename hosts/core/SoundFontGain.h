// How loud a SoundFont plays the song, kept per SoundFont in the user's cache folder: the
// General MIDI synthesizer's own gain is set for Debian's TimGM6mb, and another SoundFont
// (FluidR3 plays it some 4 LU louder, its peaks near full scale) is measured once, a few
// seconds of the song rendered offline when it is first used, and brought to the same
// loudness by the gain that is kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace hosts {

class SoundFontGains {
  public:
    // The song's opening the SoundFont is measured on, and TimGM6mb's loudness there at
    // the synthesizer's own gain: the level every SoundFont is brought to.
    static constexpr double kMeasuredSeconds = 12;
    static constexpr double kReferenceLufs = -22.44;
    // Gains are kept in steps of a tenth of a dB: TimGM6mb's measure gives exactly none.
    static constexpr double kStepDb = 0.1;

    // Measures a SoundFont: its loudness in LUFS, none when it cannot be played.
    using Measure = std::function<std::optional<double>(const std::filesystem::path&)>;

    // `cacheFile` empty: nothing is kept (no cache folder), each start measures.
    SoundFontGains(std::filesystem::path cacheFile, Measure measure)
        : cacheFile_(std::move(cacheFile)), measure_(std::move(measure)) {}

    // The gain in dB for this SoundFont: kept from an earlier measure of the same file
    // (same place, size and time of its last change), else measured now and kept.
    double gainDb(const std::filesystem::path& soundFont);

    // The cache file in the user's cache folder: $XDG_CACHE_HOME/orbalon-frontend (else
    // ~/.cache/orbalon-frontend; on Windows %LOCALAPPDATA%); empty when there is none.
    static std::filesystem::path defaultCacheFile();
    // A song's first seconds played offline through the synthesizer with a SoundFont
    // (soundfont/GmSynth.h: GmSynth::renderSong), 48 kHz stereo; empty when it cannot be.
    using SongRender = std::function<std::vector<std::int16_t>(
        const std::filesystem::path& soundFont, std::span<const std::uint8_t> song,
        double seconds)>;
    // The measure of the menu song's opening through the synthesizer.
    static Measure songMeasure(std::span<const std::uint8_t> song, SongRender render);

  private:
    std::filesystem::path cacheFile_;
    Measure measure_;
};

}  // namespace hosts
