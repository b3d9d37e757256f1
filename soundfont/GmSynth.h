// The General MIDI synthesizer behind the MPU-401: a SoundFont synthesizer whose
// output joins the mix. MIDI events take effect at the sample at which their last byte
// arrived (within the synthesizer's own 64-sample blocks). It lives in a room of its own
// above the machine, which makes it through MachineConfig::midiSynth and sees only a
// MidiSink: only the programs that play it link the synthesizer library.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "machine/Clock.h"
#include "machine/audio/MidiParser.h"
#include "machine/audio/MidiSink.h"
#include "machine/audio/Mixer.h"
#include "machine/audio/SoundFontReport.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace soundfont {

// The synthesizer library's calls, from the library opened when a run first needs it.
struct FluidLibrary;

// Frees what the library made, through the library.
struct FluidDeleter {
    const FluidLibrary* fluid = nullptr;
    void operator()(_fluid_hashtable_t* settings) const;
    void operator()(_fluid_synth_t* synth) const;
};

using machine::Clocks;
using machine::audio::AudioSource;
using machine::audio::MidiMessage;
using machine::audio::MidiParser;
using machine::audio::MidiSink;
using machine::audio::Mixer;
using machine::audio::SoundFontReport;

// Where the synthesizer library is: the file that tells whether it is there, and the
// name it is opened by (a soname, which the system's loader looks for).
struct FluidLibraryPlace {
    std::filesystem::path file;
    std::string name;
};

class GmSynth : public MidiSink, public AudioSource {
  public:
    // The library the build found.
    static FluidLibraryPlace builtLibrary();

    // The synthesizer library's own default SoundFont (its "synth.default-soundfont"
    // setting, asked when the program was built); empty when it has none.
    static std::filesystem::path libraryDefaultSoundFont();

    // The output counts as opened when the SoundFont can be read (none: an empty path)
    // and the synthesizer library is there: its file where the build found it, else it
    // is opened at once (if it will not open, `report` hears why). With a mixer the
    // synthesizer opens the library and loads the SoundFont at the first MIDI byte and
    // renders into the mix; without one it makes no sound. `report` (may be null) hears
    // of the load.
    GmSynth(const std::filesystem::path& soundFont, Mixer* mixer, SoundFontReport* report = nullptr,
            FluidLibraryPlace library = builtLibrary());
    ~GmSynth() override;
    GmSynth(const GmSynth&) = delete;
    GmSynth& operator=(const GmSynth&) = delete;

    // Whether the synthesizer could be set up (the MIDI output opened).
    bool ready() const { return ready_; }

    // The machine's maker (MachineConfig::midiSynth): a synthesizer that is ready, or none.
    static std::unique_ptr<MidiSink> make(const std::filesystem::path& soundFont, Mixer* mixer,
                                          SoundFontReport* report);

    // The first `seconds` of a Standard MIDI File (format 0 or 1) played offline through
    // a synthesizer of its own with this SoundFont, at the synthesizer's own gain:
    // interleaved 48 kHz stereo. Empty when the SoundFont cannot be played (or this build
    // has no SoundFont synthesizer).
    static std::vector<std::int16_t> renderSong(const std::filesystem::path& soundFont,
                                                std::span<const std::uint8_t> song, double seconds);

    void midiByte(std::uint8_t byte, Clocks at) override;
    void renderTo(Clocks now) override;

  private:
    struct Event {
        std::uint64_t frame = 0;
        std::uint8_t byte = 0;
    };

    bool load();
    void apply(const MidiMessage& message);
    void render(std::uint64_t end);

    Mixer* mixer_;
    SoundFontReport* report_;
    std::filesystem::path soundFont_;
    FluidLibraryPlace library_;
    bool ready_ = false;
    bool loaded_ = false;
    double gainDb_ = 0;  // for this SoundFont, on top of the synthesizer's own
    std::shared_ptr<const FluidLibrary> fluid_;  // goes after what it made
    std::unique_ptr<_fluid_hashtable_t, FluidDeleter> settings_;
    std::unique_ptr<_fluid_synth_t, FluidDeleter> synth_;  // goes before its settings
    MidiParser parser_;
    std::deque<Event> events_;  // bytes that arrive at a frame not rendered yet
    std::uint64_t frame_ = 0;   // next frame to render
    bool heard_ = false;        // silent, and not computed, until the first byte
    std::vector<float> left_, right_;
};

}  // namespace soundfont
