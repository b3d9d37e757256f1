// What the General MIDI synthesizer tells of loading its SoundFont: the machine hands the
// host's report on to the synthesizer it makes (MachineConfig::midiSynth).
#pragma once

#include <filesystem>
#include <string>

namespace machine::audio {

// Hears how loading the SoundFont went (the host says it on its terminal).
class SoundFontReport {
  public:
    virtual ~SoundFontReport() = default;
    virtual void soundFontLoaded(const std::filesystem::path& soundFont) = 0;
    // The gain in dB that brings this SoundFont's music to the loudness of the one the
    // synthesizer's own gain is set for; asked once, before the SoundFont is loaded.
    virtual double soundFontGainDb(const std::filesystem::path&) { return 0; }
    // `reason` holds what the synthesizer library said, its lines joined.
    virtual void soundFontFailed(const std::filesystem::path& soundFont,
                                 const std::string& reason) = 0;
    // The synthesizer library could not be opened (`reason`, the system's words): no
    // synthesizer is made, and the MPU-401 counts as absent.
    virtual void synthesizerMissing(const std::string& reason) = 0;
};

}  // namespace machine::audio
