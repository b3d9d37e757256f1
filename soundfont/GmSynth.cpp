#include "soundfont/GmSynth.h"

#include <fluidsynth.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace soundfont {

using machine::audio::frameAt;
using machine::audio::kSampleRateHz;

namespace {
constexpr std::size_t kBlockFrames = 512;
// Full scale of the synthesizer's float output in the mix.
constexpr float kScale = 32767.0f;
// The synthesizer's own master gain (its default of 0.2 leaves General MIDI songs soft),
// set so that the menu song with Debian's TimGM6mb SoundFont is as loud by ear as on the
// FM chip (-20.7 LUFS, K-weighted, over seconds 20 to 55 of the song). Another
// SoundFont's own loudness is made up by the gain the host measured for it.
constexpr double kSynthGain = 0.649;

// The library writes its messages (a SoundFont it cannot read, a preset it lacks) to
// standard error unless told otherwise, and so does the patch library its loader tries
// next, through GLib. While this object lives they are collected instead, and the
// library's own go nowhere once it is gone (its log hook is a global of the library).
class LibraryLog {
  public:
    LibraryLog() : previousGlib_(g_log_set_default_handler(&LibraryLog::collectGlib, this)) {
        route(&LibraryLog::collect, this);
    }
    ~LibraryLog() {
        route(&LibraryLog::discard, nullptr);
        g_log_set_default_handler(previousGlib_, nullptr);
    }
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    // Every line, joined by "; ".
    std::string text() const { return lines_; }

  private:
    static void route(fluid_log_function_t to, void* data) {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_set_log_function(level, to, data);
        }
    }
    static void collect(int level, const char* message, void* data) {
        if (level > FLUID_ERR || message == nullptr) return;  // the errors say why
        auto* log = static_cast<LibraryLog*>(data);
        if (!log->lines_.empty()) log->lines_ += "; ";
        log->lines_ += message;
    }
    static void collectGlib(const gchar*, GLogLevelFlags level, const gchar* message,
                            gpointer data) {
        const bool serious = (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0;
        collect(serious ? FLUID_ERR : FLUID_INFO, message, data);
    }
    static void discard(int, const char*, void*) {}

    GLogFunc previousGlib_;  // GLib's own handler (it takes no data)
    std::string lines_;
};

}  // namespace

std::filesystem::path GmSynth::libraryDefaultSoundFont() {
    const LibraryLog quiet;
    const std::unique_ptr<fluid_settings_t, FluidDeleter> settings(new_fluid_settings());
    if (settings == nullptr) return {};
    char* value = nullptr;
    std::filesystem::path path;
    if (fluid_settings_dupstr(settings.get(), "synth.default-soundfont", &value) == FLUID_OK &&
        value != nullptr) {
        path = value;
    }
    fluid_free(value);
    return path;
}

GmSynth::GmSynth(const std::filesystem::path& soundFont, Mixer* mixer, SoundFontReport* report)
    : mixer_(mixer), report_(report), soundFont_(soundFont) {
    if (soundFont.empty()) return;
    ready_ = std::ifstream(soundFont, std::ios::binary).good();
    if (ready_ && mixer_ != nullptr) mixer_->addSource(this);
}

std::unique_ptr<MidiSink> GmSynth::make(const std::filesystem::path& soundFont, Mixer* mixer,
                                        SoundFontReport* report) {
    auto synth = std::make_unique<GmSynth>(soundFont, mixer, report);
    if (!synth->ready()) return nullptr;
    return synth;
}

bool GmSynth::load() {
    if (loaded_) return synth_ != nullptr;
    loaded_ = true;
    // Asked before the library's messages are collected here: the host may measure the
    // SoundFont with a synthesizer of its own.
    if (report_ != nullptr) gainDb_ = report_->soundFontGainDb(soundFont_);
    const LibraryLog log;
    auto failed = [&](const char* what) {
        if (report_ != nullptr)
            report_->soundFontFailed(soundFont_, log.text().empty() ? what : log.text());
        return false;
    };
    settings_.reset(new_fluid_settings());
    if (settings_ == nullptr) return failed("no memory for the synthesizer");
    fluid_settings_setnum(settings_.get(), "synth.sample-rate", kSampleRateHz);
    fluid_settings_setnum(settings_.get(), "synth.gain", kSynthGain * std::pow(10.0, gainDb_ / 20));
    // One thread, the machine's: no locking inside the synthesizer.
    fluid_settings_setint(settings_.get(), "synth.threadsafe-api", 0);
    fluid_settings_setint(settings_.get(), "synth.cpu-cores", 1);
    synth_.reset(new_fluid_synth(settings_.get()));
    if (synth_ == nullptr) return failed("the synthesizer could not be set up");
    if (fluid_synth_sfload(synth_.get(), soundFont_.c_str(), 1) == FLUID_FAILED) {
        synth_.reset();
        return failed("not a SoundFont the synthesizer can read");
    }
    left_.resize(kBlockFrames);
    right_.resize(kBlockFrames);
    if (report_ != nullptr) report_->soundFontLoaded(soundFont_);
    return true;
}

GmSynth::~GmSynth() = default;

void GmSynth::FluidDeleter::operator()(_fluid_hashtable_t* settings) const {
    delete_fluid_settings(settings);
}

void GmSynth::FluidDeleter::operator()(_fluid_synth_t* synth) const {
    delete_fluid_synth(synth);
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
    if (synth_ == nullptr) {
        frame_ = std::max(frame_, end);
        return;
    }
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
    while (frame_ < end) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - frame_, kBlockFrames));
        fluid_synth_write_float(synth_.get(), static_cast<int>(count), left_.data(), 0, 1,
                                right_.data(), 0, 1);
        std::int32_t* out = mixer_->frames(frame_, count);
        for (std::size_t i = 0; i < count; ++i) {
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
            const int d1 = b.size() > 1 ? b[1] : 0;
            const int d2 = b.size() > 2 ? b[2] : 0;
            switch (b[0] & 0xF0) {
                case 0x80:
                    fluid_synth_noteoff(synth_.get(), channel, d1);
                    break;
                case 0x90:
                    if (d2 == 0)
                        fluid_synth_noteoff(synth_.get(), channel, d1);
                    else
                        fluid_synth_noteon(synth_.get(), channel, d1, d2);
                    break;
                case 0xA0:
                    fluid_synth_key_pressure(synth_.get(), channel, d1, d2);
                    break;
                case 0xB0:
                    fluid_synth_cc(synth_.get(), channel, d1, d2);
                    break;
                case 0xC0:
                    fluid_synth_program_change(synth_.get(), channel, d1);
                    break;
                case 0xD0:
                    fluid_synth_channel_pressure(synth_.get(), channel, d1);
                    break;
                case 0xE0:
                    fluid_synth_pitch_bend(synth_.get(), channel, d1 | (d2 << 7));
                    break;
                default:
                    break;
            }
            break;
        }
        case MidiMessage::Kind::sysEx: {
            // The synthesizer takes the data between 0xF0 and 0xF7.
            std::size_t length = b.size() - 1;
            if (b.back() == 0xF7) --length;
            if (length > 0) {
                fluid_synth_sysex(synth_.get(), reinterpret_cast<const char*>(b.data() + 1),
                                  static_cast<int>(length), nullptr, nullptr, nullptr, 0);
            }
            break;
        }
        case MidiMessage::Kind::realTime:
            if (b[0] == 0xFF) fluid_synth_system_reset(synth_.get());
            break;
        default:
            break;
    }
}

}  // namespace soundfont
