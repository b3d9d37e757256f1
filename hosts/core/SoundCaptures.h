// The sound a run leaves in --capture DIR: audio.wav (the mixed output), opl.dro (the
// FM chip's register writes), midi.mid (the bytes sent to the MIDI interface) and
// speaker.csv (the speaker's divisor and on state at each change).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/core/SoundCaptureFiles.h"
#include "machine/Clock.h"
#include "machine/MachineFwd.h"
#include "machine/audio/SoundListener.h"

namespace hosts {

class SoundCaptures : public machine::audio::SoundListener {
  public:
    // Nothing is written without a directory; audio.wav only when `audio` is set.
    SoundCaptures(const std::optional<std::filesystem::path>& directory, bool audio);
    ~SoundCaptures() override;
    SoundCaptures(const SoundCaptures&) = delete;
    SoundCaptures& operator=(const SoundCaptures&) = delete;

    bool enabled() const { return enabled_; }
    bool wantsAudio() const { return wav_ != nullptr; }
    // The first file that could not be written, and why; empty while all went well (the
    // files that cannot be made are known at once, a write that fails at finish()).
    const std::string& failure() const { return failure_; }

    // Starts listening to the machine's sound devices (call finish() before the
    // machine goes).
    void attach(machine::Machine& machine);

    void audio(const std::int16_t* interleaved, std::size_t frames);
    // Completes every file; the run ended at `end`. Later events are ignored.
    void finish(machine::Clocks end);

    void oplWrite(machine::Clocks now, std::uint8_t reg, std::uint8_t value) override;
    void midiByte(machine::Clocks now, std::uint8_t byte) override;
    void speakerChanged(machine::Clocks now, std::uint32_t divisor, bool on) override;

  private:
    bool enabled_ = false;
    bool finished_ = false;
    std::filesystem::path directory_;
    machine::Clocks lastSeen_ = 0;
    std::ofstream wavFile_, midiFile_, speakerFile_;
    std::unique_ptr<WavWriter> wav_;
    std::unique_ptr<SmfWriter> smf_;
    // The FM chip's writes until the end, when opl.dro is written from them.
    std::fstream droSpill_;
    DroWriter dro_{droSpill_};
    std::string failure_;
    void check(const std::ostream& stream, const char* name);
};

}  // namespace hosts
