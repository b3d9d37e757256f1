// The command line of both programs. Every option belongs to the host: with none, the
// program is the front-end as it ran under DOS.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosts/Settings.h"
#include "hosts/core/Result.h"

namespace hosts {

struct HostOptions {
    bool headless = false;
    bool help = false;
    bool version = false;
    std::optional<std::filesystem::path> script;
    std::optional<std::filesystem::path> capture;
    std::optional<std::filesystem::path> directory;
    std::optional<std::filesystem::path> recordInput;
    std::uint64_t maxTimeMs = 600'000;
    bool fullscreen = false;
    bool audioStats = false;
    // The audio queue's target: how long sound waits between the machine and the device.
    std::uint32_t audioLatencyMs = 50;
    // The sound's volume on the audio device, 0 to 100 per cent (not in audio.wav).
    std::uint32_t volumePercent = 100;
    bool squarePixels = false;
    bool integerScale = false;
    // Sound: no audio device and no audio.wav; the MIDI output on an ALSA sequencer
    // port; the list of those ports; the General MIDI synthesizer's SoundFont.
    bool noAudio = false;
    std::optional<std::string> midiPort;
    bool listMidiPorts = false;
    std::optional<std::filesystem::path> soundFont;
    // The window's size at the start (else the largest multiple that fits), and the
    // settings file to be written with the settings of this command line.
    std::optional<WindowSize> windowSize;
    bool writeSettings = false;
};

Result<HostOptions> parseHostOptions(const std::vector<std::string>& arguments);
std::string hostOptionsHelp(const std::string& program);

}  // namespace hosts
