/*
 * Plays a stream of MIDI bytes through FluidSynth into the mixer. midiByte() queues each byte with
 * its frame; renderTo() later synthesizes up to that frame, feeds the byte to the parser and has
 * apply() carry out the parsed messages, so that they take effect at the right sample. Bytes must
 * be queued in time order, because only the front of the queue is compared with the clock. With no
 * mixer, an unreadable SoundFont or a failed load, bytes are dropped and nothing sounds.
 */
#include "machine/sound/GmSynth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <fstream>

namespace machine::sound {

namespace {
constexpr std::size_t kBlockFrames = 512;
// Full scale of the synthesizer's float output in the mix.
constexpr float kScale = 32767.0f;
// The synthesizer's own master gain (its default of 0.2 leaves General MIDI songs soft),
// set so that the menu song with Debian's TimGM6mb SoundFont plays as loud as on the FM
// chip (about -22.5 dBFS RMS).
constexpr double kSynthGain = 0.84;
}  // namespace

std::vector<std::filesystem::path> GmSynth::defaultSoundFonts() {
    return {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
            "/usr/share/sounds/sf2/default-GM.sf2"};
}

// A named file is returned unchecked, so a wrong name does not fall back to a default; an empty
// result means that none was found.
std::filesystem::path GmSynth::chooseSoundFont(const std::filesystem::path& named) {
    if (!named.empty()) return named;
    for (const auto& path : defaultSoundFonts()) {
        // With an error code, a path that cannot be examined counts as no file instead of
        // throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) return path;
    }
    return {};
}

GmSynth::GmSynth(const std::filesystem::path& soundFont, Mixer* mixer)
    : mixer_(mixer), soundFont_(soundFont) {
    if (soundFont.empty()) return;
    // Tells only that the file opens for reading; whether it is a usable SoundFont shows in
    // load().
    ready_ = std::ifstream(soundFont, std::ios::binary).good();
    if (ready_ && mixer_ != nullptr) mixer_->addSource(this);
}

bool GmSynth::load() {
    if (loaded_) return synth_ != nullptr;
    // Set before the attempt, so that a failure is not retried at each further byte.
    loaded_ = true;
    settings_ = new_fluid_settings();
    if (settings_ == nullptr) return false;
    fluid_settings_setnum(settings_, "synth.sample-rate", kSampleRateHz);
    fluid_settings_setnum(settings_, "synth.gain", kSynthGain);
    // One thread, the machine's: no locking inside the synthesizer.
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    synth_ = new_fluid_synth(settings_);
    if (synth_ == nullptr) return false;
    if (fluid_synth_sfload(synth_, soundFont_.c_str(), 1) == FLUID_FAILED) {
        delete_fluid_synth(synth_);
        // The null pointer marks the failure for later calls and for renderTo(); the settings stay
        // until the destructor.
        synth_ = nullptr;
        return false;
    }
    left_.resize(kBlockFrames);
    right_.resize(kBlockFrames);
    return true;
}

// The synthesizer goes first, because it uses the settings it was made with.
GmSynth::~GmSynth() {
    if (synth_ != nullptr) delete_fluid_synth(synth_);
    if (settings_ != nullptr) delete_fluid_settings(settings_);
}

void GmSynth::midiByte(std::uint8_t byte, Clocks at) {
    if (!ready_ || mixer_ == nullptr) return;
    // The SoundFont is loaded when the first byte comes: a run that never plays MIDI
    // pays nothing for it.
    if (!load()) return;
    heard_ = true;
    events_.push_back(Event{frameAt(at), byte});
}

void GmSynth::renderTo(Clocks now) {
    if (!ready_ || mixer_ == nullptr) return;
    const std::uint64_t end = frameAt(now);
    // Without a synthesizer time still moves on, and frame_ never goes back.
    if (synth_ == nullptr) {
        frame_ = std::max(frame_, end);
        return;
    }
    // Bytes that share a frame are fed one after another with no sound rendered between them. A
    // byte at frame `end` waits for the next call, since that frame is not rendered yet.
    while (!events_.empty() && events_.front().frame < end) {
        render(events_.front().frame);
        parser_.feed(events_.front().byte, [this](const MidiMessage& m) { apply(m); });
        events_.pop_front();
    }
    render(end);
}

void GmSynth::render(std::uint64_t end) {
    if (end <= frame_) return;
    if (!heard_) {
        frame_ = end;
        return;
    }
    // Works in blocks of at most 512 frames, the size load() gave the two buffers: 1200 frames
    // take 512, 512 and 176.
    while (frame_ < end) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - frame_, kBlockFrames));
        fluid_synth_write_float(synth_, static_cast<int>(count), left_.data(), 0, 1, right_.data(),
                                0, 1);
        std::int32_t* out = mixer_->frames(frame_, count);
        for (std::size_t i = 0; i < count; ++i) {
            // Added to what other sources put in these frames, left and right interleaved.
            out[2 * i] += static_cast<std::int32_t>(left_[i] * kScale);
            out[2 * i + 1] += static_cast<std::int32_t>(right_[i] * kScale);
        }
        frame_ += count;
    }
}

void GmSynth::apply(const MidiMessage& message) {
    const std::vector<std::uint8_t>& b = message.bytes;
    switch (message.kind) {
        case MidiMessage::Kind::channel: {
            const int channel = b[0] & 0x0F;
            // Program change and channel pressure carry one data byte, so a missing second one
            // reads as 0.
            const int d1 = b.size() > 1 ? b[1] : 0;
            const int d2 = b.size() > 2 ? b[2] : 0;
            switch (b[0] & 0xF0) {
                case 0x80:
                    fluid_synth_noteoff(synth_, channel, d1);
                    break;
                case 0x90:
                    // By MIDI convention a note-on with velocity 0 releases the note.
                    if (d2 == 0)
                        fluid_synth_noteoff(synth_, channel, d1);
                    else
                        fluid_synth_noteon(synth_, channel, d1, d2);
                    break;
                case 0xA0:
                    fluid_synth_key_pressure(synth_, channel, d1, d2);
                    break;
                case 0xB0:
                    fluid_synth_cc(synth_, channel, d1, d2);
                    break;
                case 0xC0:
                    fluid_synth_program_change(synth_, channel, d1);
                    break;
                case 0xD0:
                    fluid_synth_channel_pressure(synth_, channel, d1);
                    break;
                case 0xE0:
                    // The low seven bits come first: data bytes 0 and 64 give 64 * 128 = 8192, the
                    // centre of the 14-bit range.
                    fluid_synth_pitch_bend(synth_, channel, d1 | (d2 << 7));
                    break;
                default:
                    break;
            }
            break;
        }
        case MidiMessage::Kind::sysEx: {
            // The synthesizer takes the data between 0xF0 and 0xF7.
            std::size_t length = b.size() - 1;
            // The closing byte may be absent. F0 7E 7F 09 01 F7 has 6 bytes, so length goes from 5
            // to 4 and 7E 7F 09 01 is passed on.
            if (b.back() == 0xF7) --length;
            if (length > 0) {
                fluid_synth_sysex(synth_, reinterpret_cast<const char*>(b.data() + 1),
                                  static_cast<int>(length), nullptr, nullptr, nullptr, 0);
            }
            break;
        }
        case MidiMessage::Kind::realTime:
            // Other real-time bytes, such as clock and active sensing, have no effect here.
            if (b[0] == 0xFF) fluid_synth_system_reset(synth_);
            break;
        default:
            break;
    }
}

}  // namespace machine::sound
