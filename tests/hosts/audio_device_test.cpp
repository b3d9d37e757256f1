// The audio device's queue against an output of the test's own: when it opens the output,
// what goes in first, and an output that cannot be had.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "hosts/core/Audio.h"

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

}  // namespace
