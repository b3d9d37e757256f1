// The audio device's queue against an output of the test's own: when it opens the output,
// what goes in first, and an output that cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "hosts/core/Audio.h"
#include "hosts/core/Pacing.h"

namespace {

struct OutputLog {
    int opened = 0;
    std::size_t framesBeforePlay = 0;
    std::size_t framesWritten = 0;
    bool playing = false;
};

class LoggedOutput : public hosts::AudioOutput {
  public:
    explicit LoggedOutput(OutputLog& log) : log_(log) {}
    std::uint32_t queuedFrames() override { return queued_; }
    void write(const std::int16_t*, std::size_t frames) override {
        log_.framesWritten += frames;
        if (!log_.playing) log_.framesBeforePlay += frames;
        queued_ += static_cast<std::uint32_t>(frames);
    }
    void clear() override { queued_ = 0; }
    void play() override { log_.playing = true; }
    std::uint32_t periodFrames() const override { return kPeriodFrames; }
    std::string failure() override { return {}; }

    static constexpr std::uint32_t kPeriodFrames = 480;

  private:
    OutputLog& log_;
    std::uint32_t queued_ = 0;
};

hosts::AudioOutputOpener loggedOutputs(OutputLog& log) {
    return [&log](std::uint32_t) -> hosts::Result<std::unique_ptr<hosts::AudioOutput>> {
        ++log.opened;
        return std::unique_ptr<hosts::AudioOutput>(std::make_unique<LoggedOutput>(log));
    };
}

std::vector<std::int16_t> frames(std::size_t count, std::int16_t value) {
    return std::vector<std::int16_t>(2 * count, value);
}

constexpr std::uint32_t kLatencyMs = 50;
constexpr std::size_t kTargetFrames = kLatencyMs * hosts::AudioDevice::kFramesPerMs;

TEST(AudioDevice, SilenceNeverOpensTheOutput) {
    OutputLog log;
    hosts::AudioDevice device(kLatencyMs, loggedOutputs(log));
    ASSERT_TRUE(device.open("test"));
    device.release();
    const auto silence = frames(10 * kTargetFrames, 0);
    for (int i = 0; i < 5; ++i) device.queue(silence.data(), silence.size() / 2);
    EXPECT_EQ(log.opened, 0);
    EXPECT_FALSE(device.playing());
    // So the host may pass silence over unwritten until the first sound; from then on
    // silence is part of the sound (held back with it, then played).
    EXPECT_TRUE(device.ignoresSilence());
    const auto little = frames(kTargetFrames / 4, 1000);
    device.queue(little.data(), little.size() / 2);
    EXPECT_EQ(log.opened, 1);
    EXPECT_FALSE(device.ignoresSilence());
}

TEST(AudioDevice, SoundHeldBackKeepsTheSilenceAfterIt) {
    OutputLog log;
    hosts::AudioDevice device(kLatencyMs, loggedOutputs(log));
    ASSERT_TRUE(device.open("test"));
    const auto silence = frames(kTargetFrames, 0);
    device.queue(silence.data(), silence.size() / 2);
    EXPECT_TRUE(device.ignoresSilence());
    const auto little = frames(kTargetFrames / 4, 1000);
    device.queue(little.data(), little.size() / 2);
    EXPECT_EQ(log.opened, 0);  // not released, not enough to start on
    EXPECT_FALSE(device.ignoresSilence());
}

TEST(AudioDevice, SoundIsHeldBackUntilReleasedOrEnoughToStartOn) {
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "released" : "held back");
        OutputLog log;
        hosts::AudioDevice device(kLatencyMs, loggedOutputs(log));
        ASSERT_TRUE(device.open("test"));
        const auto little = frames(kTargetFrames / 4, 1000);
        device.queue(little.data(), little.size() / 2);
        EXPECT_EQ(log.opened, 0);
        if (released) device.release();
        // Released, the next sound opens the output; held back, it opens once there is
        // the target and a period of it (the period of 1024 frames the device starts
        // with at this latency).
        const auto more = frames(released ? 16 : kTargetFrames + 1024, 1000);
        device.queue(more.data(), more.size() / 2);
        EXPECT_EQ(log.opened, 1);
        EXPECT_TRUE(device.playing());
        EXPECT_TRUE(log.playing);
        // The queue starts a period above its target, silence making up what is missing.
        EXPECT_GE(log.framesBeforePlay, kTargetFrames + LoggedOutput::kPeriodFrames);
    }
}

TEST(AudioDevice, AnOutputThatCannotBeHadIsTriedOnce) {
    int tries = 0;
    hosts::AudioDevice device(
        kLatencyMs, [&tries](std::uint32_t) -> hosts::Result<std::unique_ptr<hosts::AudioOutput>> {
            ++tries;
            return hosts::Error{"no audio device (the test has none)"};
        });
    ASSERT_TRUE(device.open("test"));
    device.release();
    const auto sound = frames(kTargetFrames, 1000);
    for (int i = 0; i < 3; ++i) device.queue(sound.data(), sound.size() / 2);
    EXPECT_EQ(tries, 1);
    EXPECT_FALSE(device.playing());
}

// Keeps every sample written after the silence the output starts on.
class SampleOutput : public hosts::AudioOutput {
  public:
    explicit SampleOutput(std::vector<std::int16_t>& samples) : samples_(samples) {}
    std::uint32_t queuedFrames() override { return 0; }
    void write(const std::int16_t* interleaved, std::size_t frames) override {
        samples_.insert(samples_.end(), interleaved, interleaved + 2 * frames);
    }
    void clear() override {}
    void play() override {}
    std::uint32_t periodFrames() const override { return 480; }
    std::string failure() override { return {}; }

  private:
    std::vector<std::int16_t>& samples_;
};

TEST(AudioDevice, TheVolumeScalesWhatGoesOutOnACubicCurve) {
    struct Case {
        std::uint32_t percent;
        std::int16_t heard;  // of a sample of 16000
        bool opens;
    };
    for (const Case c : {Case{100, 16000, true}, Case{50, 2000, true}, Case{0, 0, false}}) {
        SCOPED_TRACE(c.percent);
        std::vector<std::int16_t> samples;
        int opened = 0;
        hosts::AudioDevice device(
            kLatencyMs, [&](std::uint32_t) -> hosts::Result<std::unique_ptr<hosts::AudioOutput>> {
                ++opened;
                return std::unique_ptr<hosts::AudioOutput>(std::make_unique<SampleOutput>(samples));
            });
        device.setVolume(c.percent);
        ASSERT_TRUE(device.open("test"));
        device.release();
        const auto sound = frames(kTargetFrames, 16000);
        for (int i = 0; i < 4; ++i) device.queue(sound.data(), sound.size() / 2);
        EXPECT_EQ(opened, c.opens ? 1 : 0);
        if (!c.opens) continue;
        // Past the silence the queue starts on and the resampler's first frames.
        ASSERT_GT(samples.size(), 4 * kTargetFrames);
        EXPECT_EQ(samples.back(), c.heard);
        EXPECT_EQ(samples[samples.size() - 2 * kTargetFrames], c.heard);
    }
}

// A sound server on the test's clock: it begins to take frames some time after play()
// (a fresh null sink finishes a long buffer of its own first), then takes them at its
// own clock's rate, which is off from the machine's, and reports its queue with the
// roughness of a server's timing replies.
class FakeServer : public hosts::AudioOutput {
  public:
    struct Setup {
        std::int64_t beginsAfterUs = 0;  // from play()
        double drift = 0;                // its clock against the machine's
        std::uint32_t reportNoise = 0;   // frames, either way
        // The share of the buffer it was asked for that its sink takes ahead of what is
        // heard (0: none). The stream runs dry when it holds less than that.
        double sinkShare = 0;
        // What it says of its queue counts only once started() has said it plays (before,
        // nothing has been heard: all that was written is queued).
        bool countsOnceAsked = false;
        // A flush runs the stream dry, and it says so this long after (0: never).
        std::int64_t flushNoticeUs = 0;
        // While it has nothing to play its reports run on as if it played, this far at
        // most, and once it plays again they stay where they got to until what it played
        // passes them (libpulse's time through a hold of the process and after it: 70 to
        // 165 ms past all that was written, after holds of 0.6 to 0.75 s).
        std::int64_t reportsRunOnUs = 0;
        // It says it ran dry this long after it did (0: at once).
        std::int64_t dryNoticeUs = 0;
        // For this long from then it reads empty whatever it is given, and says it ran dry
        // at every look (a server that takes each look's frames at once into its sink).
        std::int64_t readsEmptyFromUs = -1;
        std::int64_t readsEmptyForUs = 0;
    };
    FakeServer(const std::int64_t& nowUs, Setup setup, std::uint32_t latencyFrames = 0)
        : nowUs_(nowUs), setup_(setup), latencyFrames_(latencyFrames) {}

    std::uint32_t queuedFrames() override {
        advance();
        if (readsEmpty()) return 0;
        double heard = setup_.countsOnceAsked && !saidStarted_ ? 0 : std::floor(taken_);
        if (setup_.reportsRunOnUs > 0) heard = std::max(heard, reportedHeard_);
        const auto queued = static_cast<std::int64_t>(written_ - heard);
        const std::int64_t most = setup_.reportNoise;
        const std::int64_t noise =
            std::uniform_int_distribution<std::int64_t>(-most, most)(random_);
        return static_cast<std::uint32_t>(std::max<std::int64_t>(0, queued + noise));
    }
    void write(const std::int16_t* interleaved, std::size_t frames) override {
        advance();
        dry_ = false;
        written_ += static_cast<double>(frames);
        const bool silent = std::all_of(interleaved, interleaved + 2 * frames,
                                        [](std::int16_t v) { return v == 0; });
        if (silent && musicFrames > 0) silenceAfterMusic += frames;
        for (std::size_t i = 0; i < frames; ++i) {
            if (interleaved[2 * i] != 0) ++musicFrames;
            if (interleaved[2 * i] != 0 && afterClear_) {
                largestStepAfterClear =
                    std::max(largestStepAfterClear, std::abs(interleaved[2 * i] - lastLeft_));
            }
            lastLeft_ = interleaved[2 * i];
            afterClear_ = afterClear_ || cleared_;
        }
        if (frames > 0) lastSample = interleaved[2 * frames - 2];
    }
    void clear() override {
        advance();
        taken_ = written_;
        cleared_ = true;
        afterClear_ = false;
        largestStepAfterClear = 0;
        if (setup_.flushNoticeUs > 0) flushNoticeAtUs_ = nowUs_ + setup_.flushNoticeUs;
    }
    void play() override { beginsAtUs_ = nowUs_ + setup_.beginsAfterUs; }
    bool started() override {
        saidStarted_ = saidStarted_ || nowUs_ >= beginsAtUs_;
        return saidStarted_;
    }
    std::uint32_t periodFrames() const override { return 240; }
    bool smoothLevel() const override { return true; }
    std::string failure() override { return {}; }
    std::uint64_t takeUnderflows() override {
        if (readsEmpty()) return 1;
        if (nowUs_ >= flushNoticeAtUs_) {
            ++underflows_;
            flushNoticeAtUs_ = INT64_MAX;
        }
        if (nowUs_ >= dryNoticeAtUs_) {
            ++underflows_;
            dryNoticeAtUs_ = INT64_MAX;
        }
        return std::exchange(underflows_, 0);
    }
    void setLatencyFrames(std::uint32_t frames) override {
        advance();
        latencyFrames_ = frames;
    }

    // The frames not yet played, exactly.
    double level() {
        advance();
        return written_ - taken_;
    }
    std::uint64_t musicFrames = 0;
    // Frames of silence written (as silence alone) after the first music.
    std::uint64_t silenceAfterMusic = 0;
    double dryFrames = 0;         // what it would have played since the music while it had nothing
    std::int16_t lastSample = 0;  // of the last write
    // From one frame of music to the next, since the first frame after the last clear.
    int largestStepAfterClear = 0;

  private:
    bool readsEmpty() const {
        return setup_.readsEmptyFromUs >= 0 && nowUs_ >= setup_.readsEmptyFromUs &&
               nowUs_ < setup_.readsEmptyFromUs + setup_.readsEmptyForUs;
    }
    void advance() {
        const std::int64_t from = std::max(lastUs_, beginsAtUs_);
        if (nowUs_ > from) {
            const double played = static_cast<double>(nowUs_ - from) * 0.048 * (1 + setup_.drift);
            if (dry_) {
                reportedHeard_ =
                    std::min(reportedHeard_ + played, written_ + 0.048 * setup_.reportsRunOnUs);
            }
            taken_ += played;
            if (taken_ > written_) {
                // It ran dry, and its reports run on past what it had (if they do).
                if (musicFrames > 0) dryFrames += taken_ - written_;
                if (!dry_) {
                    reportedHeard_ = std::min(taken_, written_ + 0.048 * setup_.reportsRunOnUs);
                }
                dry_ = true;
                taken_ = written_;
                if (setup_.dryNoticeUs > 0) {
                    dryNoticeAtUs_ = std::min(dryNoticeAtUs_, nowUs_ + setup_.dryNoticeUs);
                } else {
                    ++underflows_;
                }
            } else if (written_ - taken_ < setup_.sinkShare * latencyFrames_) {
                ++underflows_;
            }
        }
        lastUs_ = std::max(lastUs_, nowUs_);
    }
    const std::int64_t& nowUs_;
    Setup setup_;
    std::uint32_t latencyFrames_;
    std::int64_t beginsAtUs_ = INT64_MAX;
    bool saidStarted_ = false;
    bool cleared_ = false, afterClear_ = false;
    std::int16_t lastLeft_ = 0;
    std::int64_t flushNoticeAtUs_ = INT64_MAX;
    std::int64_t dryNoticeAtUs_ = INT64_MAX;
    std::int64_t lastUs_ = 0;
    double written_ = 0, taken_ = 0;
    bool dry_ = false;  // since it ran dry, nothing was written
    double reportedHeard_ = 0;
    std::uint64_t underflows_ = 0;
    std::mt19937 random_{7};
};

// A device at `latencyMs` on a FakeServer, the host's looks on a fake clock: the machine
// makes a tone from its first frame as its virtual time passes, first in one block of
// `firstBlockUs`, then at each look, which comes up to `lateLookUs` late.
struct ToneRun {
    std::uint32_t latencyMs = kLatencyMs;
    FakeServer::Setup server;
    std::int64_t lateLookUs = 0;
    std::int64_t firstBlockUs = 20'000;
    std::int64_t lengthUs = 60'000'000;
    std::int64_t levelsFromUs = 10'000'000;
    // The queue runs long by this once it may: the machine runs that far ahead at once.
    std::uint32_t leadFrames = 0;
    // The host is held up once, in a sleep: the machine goes on from where it stood, its
    // lead over the clock gone (the host's pacing takes its pace from there).
    std::int64_t holdAtUs = -1;
    std::int64_t holdUs = 0;

    struct Result {
        hosts::AudioDevice::Stats stats;
        std::uint64_t made = 0;               // frames of the tone
        std::uint64_t musicFrames = 0;        // that reached the server
        std::vector<double> levels;           // what the looks found from levelsFromUs on
        int largestStepAfterClear = 0;        // FakeServer's
        std::uint64_t silenceAfterMusic = 0;  // FakeServer's
        double dryFrames = 0;                 // FakeServer's
        double levelAtHold = 0;               // what the server held when the hold came
        std::int64_t endUs = 0;               // the clock when the machine reached lengthUs
    };
    Result run() const {
        std::int64_t nowUs = 0;
        FakeServer* output = nullptr;
        hosts::AudioDevice device(
            latencyMs,
            [&](std::uint32_t) -> hosts::Result<std::unique_ptr<hosts::AudioOutput>> {
                auto made = std::make_unique<FakeServer>(nowUs, server);
                output = made.get();
                return std::unique_ptr<hosts::AudioOutput>(std::move(made));
            },
            [&nowUs] { return static_cast<std::uint64_t>(nowUs / 1000); });
        EXPECT_TRUE(device.open("test"));
        device.release();
        std::mt19937 random(11);
        std::uniform_int_distribution<std::int64_t> late(0, lateLookUs);
        Result result;
        std::int64_t machineUs = 0;
        bool leading = false, held = false;
        std::int64_t shortUs = 0;
        std::vector<std::int16_t> block;
        while (machineUs < lengthUs) {
            // A queue that ran dry is filled at once: the machine makes what it lacks and
            // the host looks again right after.
            const std::int64_t stepUs = shortUs > 0        ? 1'000
                                        : device.playing() ? device.lookIntervalUs() + late(random)
                                        : machineUs == 0   ? firstBlockUs
                                                           : 20'000;
            nowUs += stepUs;
            machineUs += stepUs + std::exchange(shortUs, 0);
            if (leadFrames > 0 && !leading && device.mayLead()) {
                leading = true;
                device.setLeadFrames(leadFrames);
                machineUs += std::int64_t{leadFrames} * 1000 / 48;
            }
            if (holdAtUs >= 0 && !held && nowUs >= holdAtUs) {
                held = true;
                result.levelAtHold = output->level();
                nowUs += holdUs;
            }
            const std::uint64_t frames =
                static_cast<std::uint64_t>(machineUs) * 48 / 1000 - result.made;
            block.resize(2 * frames);
            for (std::uint64_t i = 0; i < frames; ++i) {
                const double v = 8000 * std::sin(2 * std::numbers::pi * (result.made + i) / 109.1);
                block[2 * i] = block[2 * i + 1] = static_cast<std::int16_t>(v < 0 ? v - 1 : v + 1);
            }
            result.made += frames;
            // What the look finds, before it adds its frames.
            if (device.playing() && machineUs > levelsFromUs)
                result.levels.push_back(output->level());
            device.queue(block.data(), frames);
            shortUs = std::int64_t{device.takeShortFrames()} * 1000 / 48;
            // The host holds the machine while the output has not begun.
            while (device.waitingForOutput()) {
                nowUs += 2'000;
                device.poll();
            }
        }
        EXPECT_NE(output, nullptr);
        result.endUs = nowUs;
        result.stats = device.stats();
        if (output != nullptr) {
            result.silenceAfterMusic = output->silenceAfterMusic;
            result.dryFrames = output->dryFrames;
        }
        result.musicFrames = output != nullptr ? output->musicFrames : 0;
        result.largestStepAfterClear = output != nullptr ? output->largestStepAfterClear : 0;
        return result;
    }
};

TEST(AudioDevice, TheRateMatcherHoldsItsBoundFromTheFirstNoteOnEveryServer) {
    struct Case {
        const char* name;
        FakeServer::Setup server;
        std::int64_t lateLookUs;  // the most a look comes late (a loaded machine)
    };
    const Case cases[] = {
        {"fresh server", {.beginsAfterUs = 1'400'000, .drift = 3e-4}, 0},
        {"used server", {.beginsAfterUs = 0, .drift = -3e-4, .reportNoise = 240}, 0},
        {"late start", {.beginsAfterUs = 2'200'000, .drift = 5e-4}, 0},
        {"load", {.beginsAfterUs = 20'000, .drift = -5e-4, .reportNoise = 240}, 30'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToneRun::Result run = ToneRun{.server = c.server, .lateLookUs = c.lateLookUs}.run();
        const hosts::AudioDevice::Stats& stats = run.stats;
        EXPECT_GE(stats.lowestRatio, 1 - hosts::RateMatcher::kMaxDeviation - 1e-12);
        EXPECT_LE(stats.highestRatio, 1 + hosts::RateMatcher::kMaxDeviation + 1e-12);
        EXPECT_EQ(stats.underruns, 0u);
        EXPECT_EQ(stats.framesDropped, 0u);
        // Every frame of music reached the server, stretched by the little that kept the
        // level (the last look's are still in the resampler's hands).
        EXPECT_NEAR(static_cast<double>(run.musicFrames), static_cast<double>(run.made),
                    run.made * hosts::RateMatcher::kMaxDeviation + 16);
        // And the level was kept: what the looks find stays within a quarter of the target
        // once the drift is taken up (a late look finds up to its lateness less).
        for (const double level : run.levels) {
            ASSERT_NEAR(level, kTargetFrames, kTargetFrames / 4.0 + 48.0 * c.lateLookUs / 1000);
        }
    }
}

TEST(AudioDevice, AStreamThatBeginsAfterTheMusicStartedIsFollowedOnceItPlays) {
    // The server begins a second after the music stopped waiting for it: what piled up
    // meanwhile goes once, and from then on the queue is kept as at a start in time.
    const auto begins = hosts::AudioDevice::kStartWaitMs * 1000 + 1'000'000;
    const ToneRun::Result run =
        ToneRun{.server = {.beginsAfterUs = static_cast<std::int64_t>(begins),
                           .drift = 3e-4,
                           .countsOnceAsked = true},
                .lengthUs = 20'000'000}
            .run();
    EXPECT_EQ(run.stats.underruns, 0u);
    // The second of music and the start's silence, no more.
    EXPECT_GT(run.stats.framesDropped, 0u);
    EXPECT_LE(run.stats.framesDropped, 48'000u + 2 * kTargetFrames);
    EXPECT_GE(static_cast<double>(run.musicFrames) + 48'000 + 2 * kTargetFrames,
              static_cast<double>(run.made));
    // The newest frames took the place of what went, so the tone goes on from them
    // without a jump (a step of the tone is at most 8000 * 2 pi / 109.1, some 460).
    EXPECT_LE(run.largestStepAfterClear, 500);
    ASSERT_FALSE(run.levels.empty());
    for (const double level : run.levels) ASSERT_NEAR(level, kTargetFrames, kTargetFrames / 4.0);
}

TEST(AudioDevice, AFlushOfOursIsNoUnderrunWhenTheServerSaysSoLater) {
    // At 25 ms the first sound (a first block of 42 ms) is more than the level the music
    // starts at: the start's silence is flushed; a restart flushes too. The server's word
    // that the stream ran dry comes a look or two later, and is no gap heard.
    struct Case {
        const char* name;
        std::int64_t noticeUs;
    };
    for (const Case c : {Case{"at the next look", 2'000}, Case{"two looks later", 20'000}}) {
        SCOPED_TRACE(c.name);
        const ToneRun::Result run =
            ToneRun{.latencyMs = 25,
                    .server = {.beginsAfterUs = 300'000, .flushNoticeUs = c.noticeUs},
                    .firstBlockUs = 42'000,
                    .lengthUs = 5'000'000}
                .run();
        EXPECT_EQ(run.stats.underruns, 0u);
        EXPECT_EQ(run.stats.framesDropped, 0u);
    }
}

TEST(AudioDevice, AfterAHoldUpTheLongQueueComesBackToItsLevel) {
    // The process is stopped for longer than the long queue lasts: the server runs dry,
    // and the host goes on from where the machine stood, without its lead. The queue's
    // level comes back at the next look, and no later look finds it empty (a queue put
    // back to the target only ran dry before each next look, as the long queue's looks
    // come more than the target apart). It comes back with music the host makes at once:
    // the player hears the hold less what was queued, and the music goes on from where
    // it stopped (silence to fill it made the gap longer by as much).
    // A server's reports may run on through the hold as if it played, and stay there a
    // while after it plays again: the queue then reads empty at the look that fills it,
    // though it is not; and its word that it ran dry may come only then. (Filled twice, the
    // queue ran a look longer from then on.)
    const std::uint32_t lead = 250 * 48;
    struct Server {
        std::int64_t runOnUs, dryNoticeUs;
    };
    for (const Server server : {Server{0, 0}, Server{165'000, 0}, Server{165'000, 1'000}}) {
        for (const std::int64_t holdUs : {600'000, 1'500'000}) {
            SCOPED_TRACE(testing::Message() << holdUs << ", reports run on " << server.runOnUs
                                            << ", word of running dry " << server.dryNoticeUs);
            const ToneRun::Result run = ToneRun{.server = {.drift = 3e-4,
                                                           .reportsRunOnUs = server.runOnUs,
                                                           .dryNoticeUs = server.dryNoticeUs},
                                                .lengthUs = 20'000'000,
                                                .levelsFromUs = 12'000'000,
                                                .leadFrames = lead,
                                                .holdAtUs = 10'000'000,
                                                .holdUs = holdUs}
                                            .run();
            EXPECT_EQ(run.stats.underruns, 1u);
            EXPECT_EQ(run.stats.underrunsHeldUp, 1u);
            EXPECT_EQ(run.stats.framesDropped, 0u);
            // The hold came as a look found the target and half the lead: that much of it
            // is not heard.
            EXPECT_NEAR(run.levelAtHold, kTargetFrames + lead / 2.0, kTargetFrames / 4.0);
            EXPECT_NEAR(run.dryFrames, static_cast<double>(holdUs) * 48 / 1000 - run.levelAtHold,
                        48);
            EXPECT_EQ(run.silenceAfterMusic, 0u);
            EXPECT_NEAR(static_cast<double>(run.musicFrames), static_cast<double>(run.made),
                        run.made * hosts::RateMatcher::kMaxDeviation + 16);
            // The looks find the target and half the lead: they come (target + lead) / 2
            // apart.
            ASSERT_FALSE(run.levels.empty());
            for (const double level : run.levels) {
                ASSERT_NEAR(level, kTargetFrames + lead / 2.0, kTargetFrames / 4.0);
            }
        }
    }
}

TEST(AudioDevice, AQueueThatReadsEmptyWhateverItIsGivenIsNotFilledByRacingAhead) {
    // After the hold the server takes each look's frames at once and says it ran dry, for
    // 2 s: the queue reads empty at every look, though its sink plays all it was given.
    // Nothing is added to it then: music made up at every look had the machine run ahead
    // by the queue's level at each (2 s of it), silence was a gap heard at each.
    const std::uint32_t lead = 250 * 48;
    const std::int64_t holdUs = 600'000;
    const ToneRun::Result run = ToneRun{.server = {.drift = 3e-4,
                                                   .readsEmptyFromUs = 10'000'000 + holdUs,
                                                   .readsEmptyForUs = 2'000'000},
                                        .lengthUs = 20'000'000,
                                        .leadFrames = lead,
                                        .holdAtUs = 10'000'000,
                                        .holdUs = holdUs}
                                    .run();
    // The machine ran on at real time's pace: ahead by its lead and the one refill after
    // the hold, no more.
    const std::int64_t levelUs = 50'000 + 250'000 + 25'000;
    EXPECT_GE(run.endUs, 20'000'000 + holdUs - 250'000 - levelUs - 20'000);
    EXPECT_EQ(run.silenceAfterMusic, 0u);
    EXPECT_GT(run.stats.underruns, 10u);
}

// The window host's loop on a fake clock: the pacing plans each sleep, the machine makes
// a tone as its virtual time passes, the device queues it and a server plays it at real
// time. While the player waits the queue runs long; input and a new screen bring it back;
// the stop drops what lies beyond the target. Nothing is heard as a gap or a change of
// pitch on the way.
TEST(AudioQueue, RunsLongWhileThePlayerWaitsAndComesBackWithoutAGap) {
    using hosts::Pacing;
    constexpr std::int64_t kSecond = 1'000'000;
    constexpr std::int64_t kPictureUs = 1 * kSecond, kInputUs = 10 * kSecond,
                           kScreenUs = 16 * kSecond, kStopUs = 24 * kSecond;
    std::int64_t nowUs = 0;
    bool stopping = false;
    FakeServer* server = nullptr;
    hosts::AudioDevice device(
        kLatencyMs,
        [&](std::uint32_t) -> hosts::Result<std::unique_ptr<hosts::AudioOutput>> {
            // Its sink keeps half the buffer it was asked for ahead of what is heard.
            auto output = std::make_unique<FakeServer>(nowUs, FakeServer::Setup{.sinkShare = 0.5},
                                                       kTargetFrames);
            server = output.get();
            return std::unique_ptr<hosts::AudioOutput>(std::move(output));
        },
        // While the device plays out at the stop, its waits pass on the fake clock.
        [&] {
            if (stopping) nowUs += 5'000;
            return static_cast<std::uint64_t>(nowUs / 1000);
        });
    ASSERT_TRUE(device.open("test"));
    device.release();
    Pacing pacing;
    std::uint64_t machineMs = 0, made = 0;
    std::vector<std::int16_t> block;
    struct Seen {
        std::int64_t realUs;
        std::uint64_t machineMs;
        std::int64_t leadUs;
        double level;  // frames the server holds before the look adds its own
    };
    std::vector<Seen> seen;
    bool inputFed = false, screenChanged = false, pictured = false;
    while (nowUs < kStopUs) {
        // The sound made up to the machine's time goes out.
        const std::uint64_t frames = machineMs * 48 - made;
        block.resize(2 * frames);
        for (std::uint64_t i = 0; i < frames; ++i) {
            // Never near 0, where a resampled frame could round to silence.
            const double v =
                4000 + 2000 * std::sin(2 * std::numbers::pi * double(made + i) / 109.1);
            block[2 * i] = block[2 * i + 1] = static_cast<std::int16_t>(v);
        }
        made += frames;
        const double level = device.playing() ? server->level() : 0;
        device.queue(block.data(), frames);
        if (device.waitingForOutput()) {
            while (device.waitingForOutput()) {
                nowUs += 2'000;
                device.poll();
            }
            pacing.resumeAt(machineMs, nowUs);
        }
        if (!pictured && nowUs >= kPictureUs) {
            pictured = true;
            pacing.pictureAt(machineMs);
        }
        if (!screenChanged && nowUs >= kScreenUs) {
            screenChanged = true;
            pacing.pictureAt(machineMs);
        }
        Pacing::Look look;
        look.nowMs = machineMs;
        look.realUs = nowUs;
        look.following = true;
        look.nextRetrace = machine::msToClocks(machineMs + 1'000'000);
        look.audible = device.playing();
        look.audioDueUs = device.lookIntervalUs();
        look.audioMayLead = device.mayLead();
        const Pacing::Plan plan = pacing.plan(look);
        device.setLeadFrames(static_cast<std::uint32_t>(pacing.leadUs() * 48 / 1000));
        if (look.audible) seen.push_back({nowUs, machineMs, pacing.leadUs(), level});
        if (!inputFed && plan.wakeUs > kInputUs) {
            // A key ends the sleep; it lands where it arrived and is fed at once.
            inputFed = true;
            nowUs = kInputUs;
            machineMs = std::max(machineMs, pacing.woke(nowUs, true));
            pacing.inputAt(machineMs);
            ASSERT_LE(std::abs(pacing.realAt(machineMs) - nowUs), 1000);
            continue;
        }
        nowUs = std::max(nowUs, plan.wakeUs);
        machineMs = pacing.woke(nowUs, false);
    }
    ASSERT_NE(server, nullptr);
    const auto leadAt = [&](double second) {
        const auto it = std::lower_bound(seen.begin(), seen.end(), second * kSecond,
                                         [](const Seen& s, double us) { return s.realUs < us; });
        return it == seen.end() ? -1 : it->leadUs;
    };
    // Long from kLeadAfterMs after the last picture; held while the key is answered, then
    // drained within 2.5 s and a look; long again kLeadAfterMs after the key (which landed
    // the lead ahead of real time); drained after a new screen.
    const struct {
        double second;
        std::int64_t leadUs;
    } expected[] = {{3.9, 0},
                    {4.1, Pacing::kLeadUs},
                    {10.45, Pacing::kLeadUs},
                    {13.1, 0},
                    {13.35, Pacing::kLeadUs},
                    {18.9, 0},
                    {19.5, Pacing::kLeadUs},
                    {23.9, Pacing::kLeadUs}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.second);
        EXPECT_EQ(leadAt(e.second), e.leadUs);
    }
    const double target = kTargetFrames;
    const double lead = Pacing::kLeadUs * 48 / 1000.0;
    for (std::size_t i = 1; i < seen.size(); ++i) {
        const Seen& a = seen[i - 1];
        const Seen& b = seen[i];
        SCOPED_TRACE(b.realUs);
        const auto realMs = static_cast<double>(b.realUs - a.realUs) / 1000;
        const auto virtualMs = static_cast<double>(b.machineMs - a.machineMs);
        // The machine is never held back by more than the drain's share of the time it
        // drains for (the look before's interval: the looks come closer together as the
        // lead drains), and while a key is answered it keeps to real time.
        const double drainedForMs =
            i >= 2 ? static_cast<double>(a.realUs - seen[i - 2].realUs) / 1000 : realMs;
        ASSERT_GE(virtualMs, realMs - Pacing::kDrainShare * std::max(realMs, drainedForMs) - 1);
        if (b.realUs > kInputUs && b.realUs < kInputUs + 500'000) {
            ASSERT_NEAR(virtualMs, realMs, 1.0);
        }
        // What the looks find: never below the target, up to half the lead above it
        // while long (the looks come further apart), back at the target once short.
        if (b.realUs > 2 * kSecond) {
            ASSERT_GE(b.level, target - 48);
            const double most = 1.5 * target + static_cast<double>(b.leadUs) * 48 / 1000 + 96;
            ASSERT_LE(b.level, most);
            // (A look adds its frames after the level is read: the lead's frames are in
            // the server from the second look after it grew.)
            if (i >= 2 && a.leadUs == Pacing::kLeadUs && seen[i - 2].leadUs == Pacing::kLeadUs) {
                ASSERT_GE(b.level, target + lead / 2 - 96);
            }
        }
    }
    const hosts::AudioDevice::Stats& stats = device.stats();
    EXPECT_EQ(stats.underruns, 0u);
    EXPECT_EQ(stats.framesDropped, 0u);
    // The server's clock keeps the machine's: the stretch never moved.
    EXPECT_NEAR(stats.lowestRatio, 1.0, 1e-5);
    EXPECT_NEAR(stats.highestRatio, 1.0, 1e-5);
    // Every frame made reached the server: nothing was added or left out.
    EXPECT_NEAR(static_cast<double>(server->musicFrames), static_cast<double>(made), 16);

    // The stop, with the queue long: the target's worth of what is queued plays and fades;
    // the rest and the tail go.
    ASSERT_EQ(device.leadFrames(), lead);
    const std::uint64_t musicAtStop = server->musicFrames;
    const double queuedAtStop = server->level();
    ASSERT_GE(queuedAtStop, target + lead / 2 - 96);
    stopping = true;
    const std::vector<std::int16_t> tail = frames(4800, 5000);
    device.playOut(tail.data(), 4800);
    EXPECT_NEAR(static_cast<double>(server->musicFrames - musicAtStop), target, 240);
    EXPECT_EQ(server->level(), 0);
    EXPECT_EQ(server->lastSample, 0);
}

}  // namespace
