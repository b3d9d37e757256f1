/*
 * Opens the capture files of a run and feeds them from the machine's sound events. The constructor
 * opens the outputs and the DRO spill, attach() registers the object as listener, and each
 * callback notes its time in lastSeen_ and hands the event to its writer. finish() completes the
 * files once, and the destructor calls it for a run that did not. Stream errors persist, so a
 * write that fails in a callback is found by the check in finish().
 */
#include "hosts/core/SoundCaptures.h"

#include <cerrno>
#include <cstring>

#include "hosts/MessageText.h"
#include "machine/Machine.h"
#include "machine/SoundDevices.h"
#include "platform/Text.h"

namespace hosts {

namespace {
// Beside opl.dro while the run lasts.
constexpr const char* kDroSpill = "opl.dro.part";
}  // namespace

SoundCaptures::SoundCaptures(const std::optional<std::filesystem::path>& directory, bool audio) {
    if (!directory) return;
    enabled_ = true;
    directory_ = *directory;
    std::error_code error;
    // The error is not looked at here: if the folder cannot be made, the opens below fail and
    // check() reports them.
    std::filesystem::create_directories(directory_, error);
    // check() reads errno for its message, so a number left by an earlier call must not pass for
    // the cause.
    errno = 0;
    if (audio) {
        wavFile_.open(directory_ / "audio.wav", std::ios::binary | std::ios::trunc);
        check(wavFile_, "audio.wav");
        wav_ = std::make_unique<WavWriter>(wavFile_);
    }
    midiFile_.open(directory_ / "midi.mid", std::ios::binary | std::ios::trunc);
    check(midiFile_, "midi.mid");
    smf_ = std::make_unique<SmfWriter>(midiFile_);
    droSpill_.open(directory_ / kDroSpill,
                   std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    check(droSpill_, kDroSpill);
    speakerFile_.open(directory_ / "speaker.csv", std::ios::binary | std::ios::trunc);
    speakerFile_ << "us,divisor,on\n";
    // Pushes the heading out of the buffer, so that a failure to write it shows in the check that
    // follows.
    speakerFile_.flush();
    check(speakerFile_, "speaker.csv");
}

void SoundCaptures::check(const std::ostream& stream, const char* name) {
    // The first failure is kept; later ones are often just its consequences.
    if (stream || !failure_.empty()) return;
    failure_ = "cannot write " + messageText(platform::utf8FromPath(directory_ / name), 120) +
               ": " + (errno != 0 ? std::strerror(errno) : "write error");
}

// The machine may be gone by now: the files end at the last time seen.
SoundCaptures::~SoundCaptures() {
    finish(lastSeen_);
}

void SoundCaptures::attach(machine::Machine& machine) {
    if (enabled_) machine.sound().setListener(this);
}

void SoundCaptures::audio(const std::int16_t* interleaved, std::size_t frames) {
    if (!wav_ || finished_) return;
    errno = 0;
    wav_->write(interleaved, frames);
    check(wavFile_, "audio.wav");
}

void SoundCaptures::finish(machine::Clocks end) {
    if (!enabled_ || finished_) return;
    // Set before the work, so that the destructor's call after an explicit finish() does nothing.
    finished_ = true;
    errno = 0;
    if (wav_) {
        wav_->finish();
        wavFile_.flush();
        check(wavFile_, "audio.wav");
    }
    smf_->finish(end);
    midiFile_.flush();
    check(midiFile_, "midi.mid");
    std::ofstream dro(directory_ / "opl.dro", std::ios::binary | std::ios::trunc);
    // Reads the spill back, so the spill is closed and removed only after this.
    dro_.finish(end, dro);
    dro.flush();
    check(dro, "opl.dro");
    droSpill_.close();
    std::error_code ignored;
    std::filesystem::remove(directory_ / kDroSpill, ignored);
    speakerFile_.flush();
    check(speakerFile_, "speaker.csv");
}

void SoundCaptures::oplWrite(machine::Clocks now, std::uint8_t reg, std::uint8_t value) {
    if (!enabled_ || finished_) return;
    lastSeen_ = now;
    dro_.write(now, reg, value);
}

void SoundCaptures::midiByte(machine::Clocks now, std::uint8_t byte) {
    if (!enabled_ || finished_) return;
    lastSeen_ = now;
    smf_->write(now, byte);
}

void SoundCaptures::speakerChanged(machine::Clocks now, std::uint32_t divisor, bool on) {
    if (!enabled_ || finished_) return;
    lastSeen_ = now;
    // Not checked at each change: the stream keeps its failed state until finish() looks at it.
    speakerFile_ << machine::clocksToUs(now) << ',' << divisor << ',' << (on ? 1 : 0) << '\n';
}

}  // namespace hosts
