#include "soundfont/GmSynth.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace soundfont {

// The library's calls this synthesizer makes, and GLib's one, which the library's
// SoundFont loader logs through (found among the library's own dependencies).
#define FRONTEND_FLUID_CALLS(X)     \
    X(new_fluid_settings)           \
    X(delete_fluid_settings)        \
    X(fluid_settings_dupstr)        \
    X(fluid_settings_setnum)        \
    X(fluid_settings_setint)        \
    X(fluid_free)                   \
    X(fluid_set_log_function)       \
    X(new_fluid_synth)              \
    X(delete_fluid_synth)           \
    X(fluid_synth_sfload)           \
    X(fluid_synth_write_float)      \
    X(fluid_synth_noteon)           \
    X(fluid_synth_noteoff)          \
    X(fluid_synth_key_pressure)     \
    X(fluid_synth_cc)               \
    X(fluid_synth_program_change)   \
    X(fluid_synth_channel_pressure) \
    X(fluid_synth_pitch_bend)       \
    X(fluid_synth_sysex)            \
    X(fluid_synth_system_reset)     \
    X(g_log_set_default_handler)

// The synthesizer library, opened by its soname (the one the build found) when a run
// first needs it and kept loaded to the process's end: its own dependencies (GLib's
// type system among them) are not made to be unloaded.
struct FluidLibrary {
#define FRONTEND_FLUID_CALL(name) decltype(&::name) name = nullptr;
    FRONTEND_FLUID_CALLS(FRONTEND_FLUID_CALL)
#undef FRONTEND_FLUID_CALL
    void* handle = nullptr;

    FluidLibrary() = default;
    FluidLibrary(const FluidLibrary&) = delete;
    FluidLibrary& operator=(const FluidLibrary&) = delete;
    ~FluidLibrary() {
        if (handle != nullptr) dlclose(handle);
    }

    // The library with every call found, or none and `failure` says why.
    static std::shared_ptr<const FluidLibrary> open(const std::string& name, std::string& failure) {
        auto library = std::make_shared<FluidLibrary>();
        library->handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (library->handle == nullptr) {
            const char* error = dlerror();
            failure = error != nullptr ? error : name + " did not open";
            return nullptr;
        }
        bool found = true;
        auto find = [&](auto& call, const char* callName) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(
                dlsym(library->handle, callName));
            if (call == nullptr && found) {
                found = false;
                failure = name + " has no " + callName;
            }
        };
#define FRONTEND_FLUID_CALL(call) find(library->call, #call);
        FRONTEND_FLUID_CALLS(FRONTEND_FLUID_CALL)
#undef FRONTEND_FLUID_CALL
        if (!found) return nullptr;
        return library;
    }
};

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
    explicit LibraryLog(const FluidLibrary& fluid)
        : fluid_(fluid),
          previousGlib_(fluid.g_log_set_default_handler(&LibraryLog::collectGlib, this)) {
        route(&LibraryLog::collect, this);
    }
    ~LibraryLog() {
        route(&LibraryLog::discard, nullptr);
        fluid_.g_log_set_default_handler(previousGlib_, nullptr);
    }
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    // Every line, joined by "; ".
    std::string text() const { return lines_; }

  private:
    void route(fluid_log_function_t to, void* data) const {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_.fluid_set_log_function(level, to, data);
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

    const FluidLibrary& fluid_;
    GLogFunc previousGlib_;  // GLib's own handler (it takes no data)
    std::string lines_;
};

}  // namespace

std::filesystem::path GmSynth::libraryDefaultSoundFont() {
    return FRONTEND_FLUIDSYNTH_DEFAULT_SOUNDFONT;
}

FluidLibraryPlace GmSynth::builtLibrary() {
    return {FRONTEND_FLUIDSYNTH_FILE, FRONTEND_FLUIDSYNTH_SONAME};
}

GmSynth::GmSynth(const std::filesystem::path& soundFont, Mixer* mixer, SoundFontReport* report,
                 FluidLibraryPlace library)
    : mixer_(mixer), report_(report), soundFont_(soundFont), library_(std::move(library)) {
    if (soundFont.empty() || !std::ifstream(soundFont, std::ios::binary).good()) return;
    // Where the library is not where the build found it, opening it is the one way to
    // know whether the loader finds it elsewhere.
    std::error_code error;
    if (!std::filesystem::is_regular_file(library_.file, error)) {
        std::string failure;
        fluid_ = FluidLibrary::open(library_.name, failure);
        if (fluid_ == nullptr) {
            if (report_ != nullptr) report_->synthesizerMissing(failure);
            return;
        }
    }
    ready_ = true;
    if (mixer_ != nullptr) mixer_->addSource(this);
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
    if (fluid_ == nullptr) {
        std::string failure;
        fluid_ = FluidLibrary::open(library_.name, failure);
        if (fluid_ == nullptr) {
            if (report_ != nullptr) {
                report_->soundFontFailed(
                    soundFont_, "the SoundFont synthesizer cannot be loaded (" + failure + ")");
            }
            return false;
        }
    }
    const FluidLibrary& fluid = *fluid_;
    settings_ = {nullptr, FluidDeleter{&fluid}};
    synth_ = {nullptr, FluidDeleter{&fluid}};
    const LibraryLog log(fluid);
    auto failed = [&](const char* what) {
        if (report_ != nullptr)
            report_->soundFontFailed(soundFont_, log.text().empty() ? what : log.text());
        return false;
    };
    settings_.reset(fluid.new_fluid_settings());
    if (settings_ == nullptr) return failed("no memory for the synthesizer");
    fluid.fluid_settings_setnum(settings_.get(), "synth.sample-rate", kSampleRateHz);
    fluid.fluid_settings_setnum(settings_.get(), "synth.gain",
                                kSynthGain * std::pow(10.0, gainDb_ / 20));
    // One thread, the machine's: no locking inside the synthesizer.
    fluid.fluid_settings_setint(settings_.get(), "synth.threadsafe-api", 0);
    fluid.fluid_settings_setint(settings_.get(), "synth.cpu-cores", 1);
    synth_.reset(fluid.new_fluid_synth(settings_.get()));
    if (synth_ == nullptr) return failed("the synthesizer could not be set up");
    if (fluid.fluid_synth_sfload(synth_.get(), soundFont_.c_str(), 1) == FLUID_FAILED) {
        synth_.reset();
        return failed("not a SoundFont the synthesizer can read");
    }
    left_.resize(kBlockFrames);
    right_.resize(kBlockFrames);
    if (report_ != nullptr) report_->soundFontLoaded(soundFont_);
    return true;
}

GmSynth::~GmSynth() = default;

void FluidDeleter::operator()(_fluid_hashtable_t* settings) const {
    fluid->delete_fluid_settings(settings);
}

void FluidDeleter::operator()(_fluid_synth_t* synth) const {
    fluid->delete_fluid_synth(synth);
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
        fluid_->fluid_synth_write_float(synth_.get(), static_cast<int>(count), left_.data(), 0, 1,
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
                    fluid_->fluid_synth_noteoff(synth_.get(), channel, d1);
                    break;
                case 0x90:
                    if (d2 == 0)
                        fluid_->fluid_synth_noteoff(synth_.get(), channel, d1);
                    else
                        fluid_->fluid_synth_noteon(synth_.get(), channel, d1, d2);
                    break;
                case 0xA0:
                    fluid_->fluid_synth_key_pressure(synth_.get(), channel, d1, d2);
                    break;
                case 0xB0:
                    fluid_->fluid_synth_cc(synth_.get(), channel, d1, d2);
                    break;
                case 0xC0:
                    fluid_->fluid_synth_program_change(synth_.get(), channel, d1);
                    break;
                case 0xD0:
                    fluid_->fluid_synth_channel_pressure(synth_.get(), channel, d1);
                    break;
                case 0xE0:
                    fluid_->fluid_synth_pitch_bend(synth_.get(), channel, d1 | (d2 << 7));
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
                fluid_->fluid_synth_sysex(synth_.get(), reinterpret_cast<const char*>(b.data() + 1),
                                          static_cast<int>(length), nullptr, nullptr, nullptr, 0);
            }
            break;
        }
        case MidiMessage::Kind::realTime:
            if (b[0] == 0xFF) fluid_->fluid_synth_system_reset(synth_.get());
            break;
        default:
            break;
    }
}

}  // namespace soundfont
