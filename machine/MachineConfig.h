// Which devices the virtual PC has, and where its DOS finds files.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

namespace machine {

class FileSystem;
namespace audio {
class MidiSink;
class Mixer;
class SoundFontReport;
}  // namespace audio

enum class DisplayKind { ega, cga };
enum class MpuState { absent, present, stuck };
// What the MPU-401's MIDI output drives: the machine's own General MIDI synthesizer, or
// a port the host opened (midiPort).
enum class MidiOutput { synth, port };

// Makes the General MIDI synthesizer for a SoundFont: rendering into the mixer (null when
// audio is not synthesized), telling the report (may be null) how loading went. It gives
// none when the synthesizer cannot be set up. The synthesizer lives outside the machine
// (soundfont/), so that only the programs that play it link its library.
using MidiSynthMaker = std::function<std::unique_ptr<audio::MidiSink>(
    const std::filesystem::path& soundFont, audio::Mixer* mixer, audio::SoundFontReport* report)>;

struct MachineConfig {
    DisplayKind display = DisplayKind::ega;
    bool mouse = true;
    bool stickA = false;
    bool stickB = false;
    bool opl = true;
    MpuState mpu = MpuState::present;
    // Whether the sound devices synthesize audio into the mixer at all: only when a
    // host pulls it (an audio device, an audio capture).
    bool synthesizeAudio = false;
    MidiOutput midiOutput = MidiOutput::synth;
    // The synthesizer's SoundFont, as the host found it; empty: none, and the MPU-401
    // is absent. The report (may be null) hears whether it loaded.
    std::filesystem::path soundFont;
    audio::SoundFontReport* soundFontReport = nullptr;
    // Makes the synthesizer when midiOutput is synth; none given (a build or a host
    // without one): the MPU-401 is absent.
    MidiSynthMaker midiSynth;
    // The host's MIDI port when midiOutput is port; null: the port could not be opened
    // and the MPU-401 is absent.
    audio::MidiSink* midiPort = nullptr;
    // The current directory of DOS: the game folder.
    std::filesystem::path directory = ".";
    // Stands in for the host's file system when set (tests inject faults through it).
    FileSystem* fileSystem = nullptr;
};

}  // namespace machine
