/*
 * Carries the host's calls over to the page's script and its answers back. Each function of the
 * namespace wraps one or more EM_JS imports, which turn C++ addresses into strings or views of the
 * heap and results into plain numbers. Input, time and storage are free functions. Sound and MIDI
 * are objects behind the core's interfaces, handed out once the page says it has them. The queues
 * and the canvas live on the page's side; the state kept here is the MIDI parser's.
 */
#include "hosts/web/WebPage.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

#include "machine/audio/MidiParser.h"
#include "machine/audio/Mixer.h"

// The page's side of each call is Module.page (frontend-page.js). The calls that wait
// (sleep, storage, fetch, the screens) unwind to the browser and come back (Asyncify):
// they are listed in the build's ASYNCIFY_IMPORTS.

// clang-format off
EM_JS(char*, page_parameter, (const char* name), {
    const value = new URLSearchParams(location.search).get(UTF8ToString(name)) || "";
    const size = lengthBytesUTF8(value) + 1;
    const text = _malloc(size);
    stringToUTF8(value, text, size);
    return text;
});
EM_JS(int, page_box_width, (), { return Module.page.boxSize()[0]; });
EM_JS(int, page_box_height, (), { return Module.page.boxSize()[1]; });
EM_JS(void, page_place_picture, (int x, int y, int w, int h), {
    Module.page.placePicture(x, y, w, h);
});
// Hands over a view of the heap, not a copy. Its length is fixed at 320 * 200 * 4 = 256000 bytes,
// so the caller's buffer must hold at least that many.
EM_JS(void, page_draw_picture, (const std::uint8_t* rgba), {
    Module.page.drawPicture(HEAPU8.subarray(rgba, rgba + 320 * 200 * 4));
});
EM_JS(int, page_gamepad_at_start, (), { return Module.page.gamepadAtStart() ? 1 : 0; });
// HEAP32 is indexed in 4-byte integers, so the byte address is divided by four: address 4096 is
// index 1024.
EM_JS(int, page_take_input, (int* events, int most), {
    return Module.page.takeInput(HEAP32, events >> 2, most);
});
// The page's sleep takes milliseconds: 2500 us go over as 2.5.
EM_JS(int, page_sleep, (double us), {
    return Asyncify.handleSleep(wakeUp => Module.page.sleep(us / 1000, wakeUp));
});
EM_JS(double, page_clock_us, (), { return Math.floor(performance.now() * 1000); });
// An empty text from the page means success and gives 1. Otherwise the reason is in `why`, cut to
// `size` bytes with its terminator, before the caller wakes.
EM_JS(int, page_open_storage, (char* why, int size), {
    return Asyncify.handleSleep(wakeUp => Module.page.openStorage(FS, IDBFS, "/game", text => {
        stringToUTF8(text, why, size);
        wakeUp(text === "" ? 1 : 0);
    }));
});
EM_JS(void, page_save_storage, (), {
    return Asyncify.handleSleep(wakeUp => Module.page.saveStorage(FS, () => wakeUp(0)));
});
EM_JS(int, page_place_loaded_files, (const char* folder), {
    return Module.page.placeLoadedFiles(FS, UTF8ToString(folder));
});
EM_JS(void, page_say, (const char* line), { Module.page.say(UTF8ToString(line)); });
EM_JS(int, page_fetch_files, (const char* names, const char* folder), {
    return Asyncify.handleSleep(wakeUp => Module.page.fetchFiles(
        FS, UTF8ToString(names), UTF8ToString(folder), ok => wakeUp(ok ? 1 : 0)));
});
EM_JS(void, page_report_test_run, (int code, const char* folder), {
    Module.page.testRunDone(FS, code, UTF8ToString(folder));
});
EM_JS(void, page_show_stand_in, (const char* text), {
    return Asyncify.handleSleep(wakeUp => Module.page.showStandIn(UTF8ToString(text), () => wakeUp(0)));
});
EM_JS(void, page_show_stopped, (const char* text), {
    return Asyncify.handleSleep(wakeUp => Module.page.showStopped(UTF8ToString(text), () => wakeUp(0)));
});
EM_JS(int, page_midi_ready, (), { return Module.page.midi.ready() ? 1 : 0; });
// Unlike subarray, slice copies the bytes, so the page may keep them after the caller's message is
// gone.
EM_JS(void, page_midi_send, (const std::uint8_t* bytes, int count), {
    Module.page.midi.send(HEAPU8.slice(bytes, bytes + count));
});
EM_JS(int, page_audio_open, (), { return Module.page.audio.open() ? 1 : 0; });
EM_JS(int, page_audio_queued, (), { return Module.page.audio.queuedFrames(); });
// The samples are 16-bit, hence the address halved, and come in stereo pairs: 512 frames are a
// view of 1024 samples. The view lasts only as long as the caller's buffer.
EM_JS(void, page_audio_write, (const std::int16_t* frames, int count), {
    Module.page.audio.write(HEAP16.subarray(frames >> 1, (frames >> 1) + count * 2), count);
});
EM_JS(void, page_audio_clear, (), { Module.page.audio.clear(); });
// clang-format on

namespace hosts::web {

// The page's script allocates the text with _malloc on each call, so it is copied into the string
// and then freed here.
std::string pageParameter(const char* name) {
    char* text = page_parameter(name);
    std::string value(text);
    std::free(text);
    return value;
}

PageSize pictureBoxSize() {
    return PageSize{page_box_width(), page_box_height()};
}

void placePicture(const ViewRect& r) {
    page_place_picture(r.x, r.y, r.w, r.h);
}

void drawPicture(const std::uint8_t* rgba) {
    page_draw_picture(rgba);
}

bool gamepadAtStart() {
    return page_gamepad_at_start() != 0;
}

// Empties the page's queue in batches of 64 events, four integers each in the order of PageInput's
// fields.
std::vector<PageInput> takeInput() {
    constexpr int kMost = 64;
    std::vector<PageInput> all;
    int buffer[kMost * 4];
    for (;;) {
        const int n = page_take_input(buffer, kMost);
        for (int i = 0; i < n; ++i)
            all.push_back({buffer[4 * i], buffer[4 * i + 1], buffer[4 * i + 2], buffer[4 * i + 3]});
        // A batch that is not full means the queue is empty. With 150 events the batches are 64,
        // 64 and 22; with exactly 64, a second call returns 0 and ends the loop.
        if (n < kMost) return all;
    }
}

bool sleepUnlessInput(std::int64_t us) {
    return page_sleep(static_cast<double>(us)) != 0;
}

std::int64_t pageClockUs() {
    return static_cast<std::int64_t>(page_clock_us());
}

bool openStorage(std::string& why) {
    char text[512] = {};
    const bool opened = page_open_storage(text, sizeof text) != 0;
    why = text;
    return opened;
}

void saveStorage() {
    page_save_storage();
}

// Saves only when the page reports that it placed something, which spares the wait for the storage
// otherwise.
void placeLoadedFiles(const std::string& folder) {
    if (page_place_loaded_files(folder.c_str()) != 0) saveStorage();
}

void sayOnPage(const std::string& line) {
    page_say(line.c_str());
}

bool fetchFiles(const std::string& names, const std::string& folder) {
    return page_fetch_files(names.c_str(), folder.c_str()) != 0;
}

void reportTestRun(int code, const std::string& captureFolder) {
    page_report_test_run(code, captureFolder.c_str());
}

void showStandIn(const std::string& text) {
    page_show_stand_in(text.c_str());
}

void showStopped(const std::string& text) {
    page_show_stopped(text.c_str());
}

namespace {

// The page plays what is written at the audio context's clock. Until the browser lets
// the page sound (the first click or key), what is written is counted as heard at the
// page's clock and dropped, so the queue behaves as a playing one.
class WebAudioOutput final : public AudioOutput {
  public:
    std::uint32_t queuedFrames() override {
        return static_cast<std::uint32_t>(page_audio_queued());
    }
    void write(const std::int16_t* interleaved, std::size_t frames) override {
        page_audio_write(interleaved, static_cast<int>(frames));
    }
    void clear() override { page_audio_clear(); }
    void play() override {}
    std::uint32_t periodFrames() const override { return 512; }
    bool smoothLevel() const override { return true; }
    std::string failure() override { return {}; }
};

}  // namespace

namespace {

class WebMidiOutput final : public machine::audio::MidiSink {
  public:
    // Bytes arrive one at a time, and the parser calls back when they make up a message. Only the
    // three kinds named are sent; any other is dropped.
    void midiByte(std::uint8_t byte, machine::Clocks) override {
        parser_.feed(byte, [](const machine::audio::MidiMessage& message) {
            using Kind = machine::audio::MidiMessage::Kind;
            if (message.kind == Kind::channel || message.kind == Kind::common ||
                message.kind == Kind::realTime) {
                page_midi_send(message.bytes.data(), static_cast<int>(message.bytes.size()));
            }
        });
    }

  private:
    // Holds a partly received message between calls. As the sink is static, this state also
    // carries over from one run of the front-end to the next.
    machine::audio::MidiParser parser_;
};

}  // namespace

// The page is asked on every call, so an output granted during one run is found by the next. The
// caller does not own the sink.
machine::audio::MidiSink* webMidiOutput() {
    static WebMidiOutput output;
    return page_midi_ready() != 0 ? &output : nullptr;
}

std::unique_ptr<AudioOutput> openWebAudio() {
    if (page_audio_open() == 0) return nullptr;
    return std::make_unique<WebAudioOutput>();
}

}  // namespace hosts::web
