#include <pulse/pulseaudio.h>

#include <chrono>
#include <string>

#include "hosts/core/AudioOutput.h"
#include "machine/audio/Mixer.h"

namespace hosts {

namespace {

constexpr std::uint32_t kFrameBytes = 4;
constexpr std::uint32_t kFramesPerMs = machine::audio::kSampleRateHz / 1000;
// Messages from the server handled at one look, at most (a handful come between looks).
constexpr int kMaxDispatches = 64;
// Looks closer together than this see the server once.
constexpr std::chrono::milliseconds kDispatchGap{1};

// The stream is driven by a mainloop that only runs when the host looks: nothing wakes
// the process for the server, whose messages (its requests for more, timing replies)
// wait in the socket until then. The server's buffer holds the whole queue; how much of
// it is still to be heard comes from the stream's playback time, which libpulse follows
// between the server's timing replies on the local clock.
class PulseOutput final : public AudioOutput {
  public:
    ~PulseOutput() override {
        if (timingAsked_ != nullptr) pa_operation_unref(timingAsked_);
        if (stream_ != nullptr) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_ != nullptr) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (mainloop_ != nullptr) pa_mainloop_free(mainloop_);
    }

    Result<Ok, PulseError> open(const char* program, std::uint32_t latencyMs) {
        mainloop_ = pa_mainloop_new();
        if (mainloop_ == nullptr) return PulseError{"cannot make a PulseAudio mainloop"};
        context_ = pa_context_new(pa_mainloop_get_api(mainloop_), program);
        if (context_ == nullptr) return PulseError{"cannot make a PulseAudio context"};
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPulseAnswerMs);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            !waitFor(deadline, [this] { return contextState(); })) {
            return refused("the PulseAudio server did not answer",
                           "cannot reach the PulseAudio server");
        }
        const pa_sample_spec spec{PA_SAMPLE_S16NE, machine::audio::kSampleRateHz, 2};
        stream_ = pa_stream_new(context_, "music", &spec, nullptr);
        if (stream_ == nullptr) return PulseError{contextError("cannot make a PulseAudio stream")};
        // The whole latency is asked for at once: the server sets its sink's latency
        // from it and keeps its own buffer at the rest, asking for more as it plays.
        // Frames beyond what it asked for are kept all the same, up to maxlength.
        pa_buffer_attr& attr = attr_;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = latencyMs * kFramesPerMs * kFrameBytes;
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                           PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_START_CORKED);
        pa_stream_set_underflow_callback(
            stream_, [](pa_stream*, void* self) { ++static_cast<PulseOutput*>(self)->underflows_; },
            this);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0 ||
            !waitFor(deadline, [this] { return streamState(); })) {
            return refused("the PulseAudio server did not open a stream",
                           "cannot open a PulseAudio stream");
        }
        return Ok{};
    }

    std::uint32_t queuedFrames() override {
        // The server is caught up with once a look: the host asks again right after its
        // writes, which write() has sent already, and nothing the server says comes back
        // that soon. Each pass of the mainloop costs a poll and several reads of the
        // socket, most of them finding nothing.
        const auto now = std::chrono::steady_clock::now();
        if (now - lastDispatch_ >= kDispatchGap) {
            dispatch();
            lastDispatch_ = now;
        }
        pa_usec_t heard_us = 0;
        // No timing yet: nothing has been heard.
        if (pa_stream_get_time(stream_, &heard_us) < 0) heard_us = 0;
        const std::uint64_t heard = heard_us * machine::audio::kSampleRateHz / 1'000'000;
        // Before the stream plays, libpulse's interpolation runs on all the same.
        heard_ = started_ ? std::max(heard_, heard) : 0;
        if (writtenGuessed_) {
            // A flush leaves the server's write index where its read index stood then:
            // ahead of what was heard here by what its sink holds (at the long queue a
            // tenth of a second or more), or behind it after libpulse's interpolated time
            // ran on past a stream the server had stopped. The first timing reply after
            // the flush gives the write index, with every write since counted in.
            const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
            if (timing != nullptr && timing->write_index_corrupt == 0 && timing->write_index >= 0) {
                written_ = static_cast<std::uint64_t>(timing->write_index) / kFrameBytes;
                writtenGuessed_ = false;
            }
        }
        return written_ > heard_ ? static_cast<std::uint32_t>(written_ - heard_) : 0;
    }

    void write(const std::int16_t* interleaved, std::size_t frames) override {
        if (frames == 0) return;
        pa_stream_write(stream_, interleaved, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        written_ += frames;
        // Sends it (the stream's socket is written from the mainloop).
        pa_mainloop_iterate(mainloop_, 0, nullptr);
    }

    void clear() override {
        if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
        if (pa_operation* op = pa_stream_update_timing_info(stream_, nullptr, nullptr)) {
            pa_operation_unref(op);
        }
        // What was not heard yet is gone: the stream goes on from what is heard now, until
        // the server's reply says where its write index stands.
        queuedFrames();
        written_ = heard_;
        writtenGuessed_ = true;
    }

    bool started() override {
        if (started_) return true;
        dispatch();
        const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
        if (timing != nullptr && timing->playing != 0 && timing->read_index > 0) {
            started_ = true;
            return true;
        }
        // Asked for anew at every look while the stream has not begun: the automatic
        // updates come only a few times a second.
        if (timingAsked_ == nullptr ||
            pa_operation_get_state(timingAsked_) != PA_OPERATION_RUNNING) {
            if (timingAsked_ != nullptr) pa_operation_unref(timingAsked_);
            timingAsked_ = pa_stream_update_timing_info(stream_, nullptr, nullptr);
        }
        return false;
    }

    void play() override {
        if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr)) pa_operation_unref(op);
        dispatch();
    }

    // The server wakes its sink and asks for more by the stream's length: a longer queue
    // costs it less (at 50 ms about 2 % of a core on a null sink, at 200 ms 0.4 %). What is
    // queued stays as it is.
    void setLatencyFrames(std::uint32_t frames) override {
        // The server would otherwise prebuffer anew to the new length (its default), and
        // stop playing until the queue has grown to it.
        if (const pa_buffer_attr* now = pa_stream_get_buffer_attr(stream_)) {
            attr_.prebuf = now->prebuf;
        }
        attr_.tlength = frames * kFrameBytes;
        if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr_, nullptr, nullptr)) {
            pa_operation_unref(op);
        }
        dispatch();
    }

    // The server takes the frames as they are written; what its sink takes at a time is
    // its own affair, inside the latency asked for.
    std::uint32_t periodFrames() const override { return 5 * kFramesPerMs; }
    bool smoothLevel() const override { return true; }

    std::string failure() override {
        if (pa_context_get_state(context_) != PA_CONTEXT_READY ||
            pa_stream_get_state(stream_) != PA_STREAM_READY) {
            return contextError("the PulseAudio server went away");
        }
        return {};
    }

    std::uint64_t takeUnderflows() override {
        const std::uint64_t n = underflows_ - underflowsTaken_;
        underflowsTaken_ = underflows_;
        return n;
    }

  private:
    // 1: ready, 0: not yet, -1: failed.
    int contextState() const {
        const pa_context_state_t s = pa_context_get_state(context_);
        return s == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(s) ? 0 : -1;
    }
    int streamState() const {
        const pa_stream_state_t s = pa_stream_get_state(stream_);
        return s == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(s) ? 0 : -1;
    }

    // After a failed start: a context still on its way (connecting, authorizing) was
    // not answered; one that failed on connecting found nobody listening.
    PulseRefusal whyRefused() const {
        const pa_context_state_t s = pa_context_get_state(context_);
        if (PA_CONTEXT_IS_GOOD(s) && s != PA_CONTEXT_READY) return PulseRefusal::noAnswer;
        if (s == PA_CONTEXT_READY && stream_ != nullptr &&
            pa_stream_get_state(stream_) == PA_STREAM_CREATING) {
            return PulseRefusal::noAnswer;
        }
        if (s == PA_CONTEXT_FAILED && pa_context_errno(context_) == PA_ERR_CONNECTIONREFUSED) {
            return PulseRefusal::noServer;
        }
        return PulseRefusal::failed;
    }

    // Why the server did not give what was waited for: `late` with the time waited when
    // it did not answer in time, else `failed` with the server's word.
    PulseError refused(const char* late, const char* failed) const {
        const PulseRefusal refusal = whyRefused();
        if (refusal == PulseRefusal::noAnswer) {
            return {std::string(late) + " in " + std::to_string(kPulseAnswerMs / 1000) + " s",
                    refusal};
        }
        return {contextError(failed), refusal};
    }

    // Runs the mainloop until `state` says ready or failed, until the deadline at most: a
    // server that does not answer must not hold the run up for long.
    template <typename State>
    bool waitFor(std::chrono::steady_clock::time_point deadline, State state) {
        for (;;) {
            const int s = state();
            if (s != 0) return s > 0;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) return false;
            if (pa_mainloop_prepare(mainloop_, static_cast<int>(left)) < 0 ||
                pa_mainloop_poll(mainloop_) < 0 || pa_mainloop_dispatch(mainloop_) < 0) {
                return false;
            }
        }
    }

    // Handles what the server sent since the last look and sends what is waiting, without
    // blocking.
    void dispatch() {
        for (int i = 0; i < kMaxDispatches; ++i) {
            if (pa_mainloop_iterate(mainloop_, 0, nullptr) <= 0) break;
        }
    }

    std::string contextError(const char* what) const {
        if (context_ == nullptr) return what;
        const int code = pa_context_errno(context_);
        return code != 0 ? std::string(what) + ": " + pa_strerror(code) : std::string(what);
    }

    pa_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_buffer_attr attr_{};
    std::chrono::steady_clock::time_point lastDispatch_{};
    std::uint64_t written_ = 0;  // frames, since the stream began
    std::uint64_t heard_ = 0;
    bool writtenGuessed_ = false;  // since a flush, until the server's timing reply
    std::uint64_t underflows_ = 0;
    bool started_ = false;  // the stream plays: the server's timing counts
    pa_operation* timingAsked_ = nullptr;
    std::uint64_t underflowsTaken_ = 0;
};

}  // namespace

Result<std::unique_ptr<AudioOutput>, PulseError> openPulseOutput(const char* program,
                                                                 std::uint32_t latencyMs) {
    auto output = std::make_unique<PulseOutput>();
    if (Result<Ok, PulseError> opened = output->open(program, latencyMs); !opened)
        return opened.error();
    return std::unique_ptr<AudioOutput>(std::move(output));
}

}  // namespace hosts
