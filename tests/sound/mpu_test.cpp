/*
 * Checks the MPU-401 driver against simulated interfaces: which bytes reach the data port, which
 * commands detection sends, and how long the driver waits before it gives up. Event cases read the
 * status byte themselves and pick the driver method by it, leaving the rest of the event to the
 * reader. The shared fixture attaches a cooperative interface; detection cases replace it on the
 * ports or build a machine of their own. A failed detection or a write time-out stays in the
 * driver, so later calls in the same test see it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sound/MpuDriver.h"
#include "tests/sound/SoundFakes.h"

namespace {

using soundtest::ByteVector;
using soundtest::LooseTrack;

struct MpuFixture : ::testing::Test {
    MpuFixture() { interface.attach(tm); }

    testsupport::TestMachine tm;
    soundtest::FakeMpu interface;
    int timeouts = 0;
    // The callback runs once per reported time-out, which lets a test tell one report from
    // repeated ones.
    sound::MpuDriver mpu{tm.pc, [this] { ++timeouts; }};
};

TEST_F(MpuFixture, EventsReachTheInterfaceAsTheSynthesizerExpectsThem) {
    struct Case {
        const char* what;
        ByteVector event;
        std::uint8_t prefix;
        ByteVector expected;
    };
    const std::vector<Case> cases = {
        {"note-on unchanged", {0x93, 0x2A, 0x66}, 3, {0x93, 0x2A, 0x66}},
        {"channel 0 takes the prefix", {0xC0, 0x45}, 5, {0xC5, 0x45}},
        {"channel 0 with prefix 0", {0x90, 0x40, 0x10}, 0, {0x90, 0x40, 0x10}},
        {"pressure has one data byte", {0xD9, 0x30}, 0, {0xD9, 0x30}},
        {"pitch bend has two", {0xE2, 0x00, 0x40}, 0, {0xE2, 0x00, 0x40}},
        {"system exclusive",
         {0xF0, 0x05, 0x41, 0x10, 0x42, 0x12, 0xF7},
         0,
         {0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7}},
        {"escape packet", {0xF7, 0x02, 0xF8, 0xF8}, 0, {0xF8, 0xF8}},
        {"empty escape packet", {0xF7, 0x00}, 0, {}},
        {"message cut off by the track's end", {0x93, 0x2A}, 0, {}},
        {"system exclusive cut off", {0xF0, 0x05, 0x41, 0x10}, 0, {}},
    };
    for (const Case& c : cases) {
        interface.data.clear();
        LooseTrack track(c.event, c.prefix);
        auto reader = track.reader();
        const std::uint8_t status = reader.nextByte();
        // The system exclusive length byte is consumed but not sent, and 0xF0 itself is. An escape
        // packet sends its payload without the 0xF7.
        if (status == 0xF0) {
            mpu.mpuSysEx(reader);
        } else if (status == 0xF7) {
            mpu.mpuEscapePacket(reader);
        } else {
            mpu.mpuChannelMessage(status, reader);
        }
        EXPECT_EQ(interface.data, c.expected) << c.what;
        // Cut-off events must also use up the track, although none of their bytes may reach the
        // port: half a message would leave the synthesizer waiting for the rest.
        EXPECT_EQ(track.state.readPosition, track.bytes.size()) << c.what;
    }
}

TEST_F(MpuFixture, DetectionResetsAndEntersUartMode) {
    EXPECT_EQ(mpu.detectMpu(), 1);
    EXPECT_EQ(interface.commands, (ByteVector{0xFF, 0x3F}));
    EXPECT_TRUE(interface.data.empty());
}

TEST_F(MpuFixture, StuckStatusMeansNoInterfaceAndNoCommand) {
    testsupport::PortRecorder stuck;  // every read gives 0xFF
    tm.attachPort(0x330, &stuck);
    tm.attachPort(0x331, &stuck);
    EXPECT_EQ(mpu.detectMpu(), 0);
    EXPECT_TRUE(stuck.writes.empty());
    // 0xFF has busy bit 0x40 set, so the driver polls 5000 times for permission to send the reset
    // and then gives up without writing.
    EXPECT_EQ(stuck.reads, 5000);
    EXPECT_EQ(mpu.detectMpu(), 0);
    EXPECT_EQ(stuck.reads, 5000) << "a second detection probes nothing";
}

// An interface whose data port gives these bytes after the reset command, one a read,
// with status bit 7 clear while one waits.
class AnsweringMpu : public machine::IoDevice {
  public:
    explicit AnsweringMpu(ByteVector answers) : answers_(std::move(answers)) {}
    std::uint8_t readPort(std::uint16_t port, machine::Clocks) override {
        // Before the reset command the status is 0x80: ready for a command, with nothing to read.
        // A data read consumes one answer, and once they run out the status returns to 0x80.
        const bool waiting = reset_ && next_ < answers_.size();
        if (port == 0x330) return waiting ? answers_[next_++] : 0xFF;
        return waiting ? 0x00 : 0x80;
    }
    void writePort(std::uint16_t port, std::uint8_t value, machine::Clocks) override {
        if (port == 0x331) commands.push_back(value);
        if (port == 0x331 && value == 0xFF) reset_ = true;
    }
    ByteVector commands;

  private:
    ByteVector answers_;
    std::size_t next_ = 0;
    bool reset_ = false;
};

// Three reads may find the acknowledgement 0xFE: stray bytes before it use up tries,
// and the reset is not sent again.
TEST_F(MpuFixture, TheAcknowledgementMayComeAfterStrayBytes) {
    struct Case {
        ByteVector answers;
        bool present;
    };
    // With three tries, 0xFE in third place is still found, but in fourth place it is too late.
    // The UART command 0x3F follows only a found acknowledgement.
    const Case cases[] = {
        {{0xFE}, true},
        {{0x00, 0xFE}, true},
        {{0xF8, 0x3F, 0xFE}, true},
        {{0x00, 0x00, 0x00, 0xFE}, false},
        {{0xFF}, false},
    };
    for (const Case& c : cases) {
        // The driver remembers the outcome of a detection, so each case needs a fresh machine and
        // driver.
        testsupport::TestMachine machine;
        AnsweringMpu answering(c.answers);
        machine.attachPort(0x330, &answering);
        machine.attachPort(0x331, &answering);
        sound::MpuDriver driver{machine.pc, [] {}};
        EXPECT_EQ(driver.detectMpu(), c.present ? 1 : 0) << c.answers.size();
        EXPECT_EQ(answering.commands, c.present ? (ByteVector{0xFF, 0x3F}) : (ByteVector{0xFF}))
            << c.answers.size();
    }
}

TEST_F(MpuFixture, ResetSilencesChannelsNineDownToOne) {
    ByteVector expected;
    for (int status = 0x99; status >= 0x91; --status) {
        for (int note = 127; note >= 1; --note) {
            expected.insert(expected.end(), {static_cast<std::uint8_t>(status),
                                             static_cast<std::uint8_t>(note), 0});
        }
    }
    // 9 channels * 127 notes * 3 bytes = 3429; channel 0 and note 0 are left out, and velocity 0
    // makes each note-on a release.
    ASSERT_EQ(expected.size(), 3429u);
    mpu.mpuReset();
    EXPECT_EQ(interface.data, expected);
}

TEST_F(MpuFixture, AWriteTimeOutDropsTheInterfaceForGood) {
    interface.busyAfterBytes = 2;
    mpu.writeMpu(1);
    mpu.writeMpu(2);
    const int readsBefore = interface.reads;
    mpu.writeMpu(3);
    // Two bytes are already stored, so the third write finds the interface busy at each poll and
    // gives up after 65536 reads, its byte unsent.
    EXPECT_EQ(interface.reads - readsBefore, 65536);
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(mpu.mpuPresent(), 0);

    interface.busyAfterBytes = SIZE_MAX;  // even once it would take bytes again
    const int readsAfter = interface.reads;
    mpu.mpuReset();
    mpu.writeMpu(4);
    EXPECT_EQ(interface.data, (ByteVector{1, 2}));
    EXPECT_EQ(interface.reads, readsAfter) << "no more waits";
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(mpu.detectMpu(), 0);
}

}  // namespace
