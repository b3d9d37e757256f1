// The General MIDI synthesizer where no SoundFont synthesizer library is built in (the
// Windows build): none is ever made, so the MPU-401 plays on the system's MIDI output or
// counts as absent. A SoundFont asked for is said to be of no use.
#include "soundfont/GmSynth.h"

namespace soundfont {

std::filesystem::path GmSynth::libraryDefaultSoundFont() {
    return {};
}

FluidLibraryPlace GmSynth::builtLibrary() {
    return {};
}

GmSynth::GmSynth(const std::filesystem::path& soundFont, Mixer* mixer, SoundFontReport* report,
                 FluidLibraryPlace)
    : mixer_(mixer), report_(report), soundFont_(soundFont) {
    if (!soundFont.empty() && report_ != nullptr)
        report_->soundFontFailed(soundFont, "this build has no SoundFont synthesizer");
}

GmSynth::~GmSynth() = default;

std::unique_ptr<MidiSink> GmSynth::make(const std::filesystem::path& soundFont, Mixer* mixer,
                                        SoundFontReport* report) {
    GmSynth synth(soundFont, mixer, report);  // says that a SoundFont asked for is of no use
    return nullptr;
}

// Never called: no settings or synthesizer is ever made here.
void FluidDeleter::operator()(_fluid_hashtable_t*) const {}
void FluidDeleter::operator()(_fluid_synth_t*) const {}

bool GmSynth::load() {
    return false;
}

void GmSynth::midiByte(std::uint8_t, Clocks) {}

void GmSynth::renderTo(Clocks) {}

void GmSynth::render(std::uint64_t) {}

void GmSynth::apply(const MidiMessage&) {}

}  // namespace soundfont
