// Where the General MIDI synthesizer's SoundFont comes from: the one named with
// --soundfont, else the first found where the synthesizer library, Debian's SoundFont
// packages and users keep them. The file's layout is checked before the machine is
// built, so one that cannot be loaded leaves the machine without an MPU-401 and the
// music goes to the next device the program allows.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/MachineConfig.h"
#include "machine/audio/SoundFontReport.h"

namespace hosts {

class SoundFontGains;

// What the search reads from the process's environment.
struct SoundFontEnvironment {
    std::string home;                      // HOME
    std::string dataHome;                  // XDG_DATA_HOME
    std::string dataDirs;                  // XDG_DATA_DIRS
    std::filesystem::path libraryDefault;  // the synthesizer library's default SoundFont

    static SoundFontEnvironment fromProcess(const std::filesystem::path& libraryDefault);
};

// The places looked at, in order.
struct SoundFontPlaces {
    std::vector<std::filesystem::path> files;    // each tried as it is
    std::vector<std::filesystem::path> folders;  // their *.sf2 and *.sf3, by name
};

// The library's default; /usr/share/sounds/sf3/default-GM.sf3, then the sf2 folder's
// default-GM.sf2, TimGM6mb.sf2 and FluidR3_GM.sf2; then the soundfonts folder of every
// XDG data folder (/usr/local/share, /usr/share) and of the user's (~/.local/share).
SoundFontPlaces soundFontPlaces(const SoundFontEnvironment& environment);

// Whether the file is laid out as a SoundFont the synthesizer can load (a RIFF "sfbk"
// form, whole, with its sample and preset data); `reason` says why not.
bool checkSoundFont(const std::filesystem::path& path, std::string& reason);

struct SoundFontChoice {
    std::filesystem::path path;  // empty: none, the MPU-401 counts as absent
    std::string problem;         // set when none: the line to say
};

// `named` (from --soundfont) when given, else the first file of the places that exists.
// A SoundFont that is missing or fails its check counts as none found.
SoundFontChoice chooseSoundFont(const std::optional<std::filesystem::path>& named,
                                const SoundFontPlaces& places);

// Says on standard error which SoundFont plays once it is loaded, or why it could not be.
class SoundFontMessages : public machine::audio::SoundFontReport {
  public:
    explicit SoundFontMessages(const char* program) : program_(program) {}

    // One line of the program's own.
    void say(const std::string& line) const;

    // The SoundFonts' gains come from there (none: no gain of their own).
    void setGains(SoundFontGains* gains) { gains_ = gains; }

    void soundFontLoaded(const std::filesystem::path& soundFont) override;
    double soundFontGainDb(const std::filesystem::path& soundFont) override;
    void soundFontFailed(const std::filesystem::path& soundFont,
                         const std::string& reason) override;
    void synthesizerMissing(const std::string& reason) override;

  private:
    const char* program_;
    SoundFontGains* gains_ = nullptr;
};

// The program's General MIDI synthesizer (soundfont/GmSynth.h, which only the programs
// that play it link): the machine's maker and the library's own default SoundFont.
struct SoundFontSynth {
    machine::MidiSynthMaker make;
    std::function<std::filesystem::path()> libraryDefault;
};

// With the built-in synthesizer behind a present MPU-401: looks for the SoundFont (in
// the process's environment), hands it and the synthesizer to the machine and says when
// there is none.
void configureSoundFont(const std::optional<std::filesystem::path>& named,
                        const SoundFontSynth& synth, machine::MachineConfig& config,
                        SoundFontMessages& messages);

}  // namespace hosts
