/*
 * These tests run the whole sound layer on a test machine and judge it from outside: by the
 * accesses on the card ports, the bytes the fake cards took in, and the rates of the timer slots.
 * A test starts the sound with a setting byte, or calls detection and selection itself, and then
 * reads the device and state back from the layer. Detection has to come before selection, and each
 * succeeds only once. The later tests cover an interface that stops answering and events that the
 * chosen device has no use for.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sound/Sound.h"
#include "tests/sound/SoundFakes.h"
#include "timing/Timer.h"

namespace {

using soundtest::ByteVector;

// A machine whose FM chip and MPU-401 are there or not, every access to their ports
// watched.
struct Cards {
    // The ports are attached in the body, after all members are built, so the recorders see what
    // startSound and later calls do, not what the constructors of timer and sound did. An absent
    // card still gets a recorder, with no device behind it, so probing it is counted too.
    Cards(bool fm, bool mpu)
        : oplRecorder(fm ? &chip : nullptr), mpuRecorder(mpu ? &interface : nullptr) {
        tm.attachPort(0x388, &oplRecorder);
        tm.attachPort(0x389, &oplRecorder);
        tm.attachPort(0x330, &mpuRecorder);
        tm.attachPort(0x331, &mpuRecorder);
    }
    bool cardPortsTouched() const {
        return oplRecorder.reads + mpuRecorder.reads > 0 || !oplRecorder.writes.empty() ||
               !mpuRecorder.writes.empty();
    }

    // Declaration order matters: the recorders keep pointers to the fakes, and timer and sound are
    // built on tm.pc, so each must follow what it uses.
    testsupport::TestMachine tm;
    soundtest::FakeOplStatus chip;
    soundtest::FakeMpu interface;
    testsupport::PortRecorder oplRecorder;
    testsupport::PortRecorder mpuRecorder;
    timing::Timer timer{tm.pc};
    sound::Sound sound{tm.pc, timer};
};

TEST(SoundLayer, TheSettingAndTheCardsChooseTheDevice) {
    struct Case {
        std::uint8_t setting;
        bool fm, mpu;
        std::uint16_t device;
    };
    // A setting is a mask of allowed devices, and the speaker is left when no allowed card is
    // there. 0x05 has bits 0 and 2 set: with both cards the lower bit wins and gives FM, without
    // the FM chip it gives the MPU-401.
    const std::vector<Case> cases = {
        {0x00, true, true, sound::kSpeakerDevice},  {0x05, true, true, sound::kFmDevice},
        {0x04, true, true, sound::kMpuDevice},      {0x05, false, true, sound::kMpuDevice},
        {0x01, false, true, sound::kSpeakerDevice}, {0x01, true, false, sound::kFmDevice},
        {0x04, true, false, sound::kSpeakerDevice}, {0x02, true, true, sound::kSpeakerDevice},
        {0x08, true, true, sound::kSpeakerDevice},  {0xFE, false, false, sound::kSpeakerDevice},
    };
    for (const Case& c : cases) {
        Cards cards(c.fm, c.mpu);
        cards.sound.startSound(c.setting);
        const auto what = ::testing::Message()
                          << "setting " << int(c.setting) << " fm " << c.fm << " mpu " << c.mpu;
        EXPECT_EQ(cards.sound.layer().soundDevice(), c.device) << what;
        EXPECT_EQ(cards.sound.layer().layerState(), sound::LayerState::chosen) << what;
        // Both cards are probed whatever the setting: the MPU-401 reset and put in UART
        // mode, the FM chip timer-tested and, when there, cleared and loaded.
        EXPECT_EQ(cards.sound.mpu().mpuPresent(), c.mpu ? 1 : 0) << what;
        const ByteVector commands = cards.interface.commands;
        EXPECT_EQ(commands, (c.mpu ? ByteVector{0xFF, 0x3F} : ByteVector{})) << what;
        EXPECT_EQ(cards.sound.fm().fmPresent(), c.fm ? 1 : 0) << what;
        // Even with no chip the timer test writes its registers, hence more than 11 writes;
        // loading a chip that is there takes more than 500.
        EXPECT_GT(cards.oplRecorder.writes.size(), c.fm ? 500u : 11u) << what;
        // The speaker job is in user slot 1 only when the speaker plays.
        const bool speaker = c.device == sound::kSpeakerDevice;
        EXPECT_EQ(cards.timer.getTimerSlotRate(1), speaker ? 100 : 0) << what;
        EXPECT_EQ(cards.timer.getTimerSlotRate(0), 339) << what;
        // The song's time-0 program change reached the chosen device only.
        EXPECT_EQ(cards.sound.speaker().channelPrograms()[1], speaker ? 107 : 0) << what;
        // (Program 107 gives register 0xC1 the value 9; entry 2, loaded at set-up, does not.)
        EXPECT_EQ(cards.sound.fm().shadow()[0xC1] == 0x09, c.device == sound::kFmDevice) << what;
        const ByteVector& midi = cards.interface.data;
        const bool mpuPlays = c.device == sound::kMpuDevice;
        // The reset takes the first 3429 data bytes, so the program change for channel 1 is the
        // pair that follows, at 3429 and 3430.
        EXPECT_EQ(midi.size() > 3429 && midi[3429] == 0xC1 && midi[3430] == 107, mpuPlays) << what;
        if (!mpuPlays) {
            EXPECT_TRUE(midi.empty()) << what;
        }
    }
}

TEST(SoundLayer, SoundOffTouchesNoCardAndSetsNoSlot) {
    Cards cards(true, true);
    // 0xFF means sound off and is not read as a mask with every device allowed; 0xFE, one bit
    // away, still probes both cards.
    cards.sound.startSound(0xFF);
    EXPECT_FALSE(cards.cardPortsTouched());
    for (std::int16_t slot = 0; slot < 4; ++slot) EXPECT_EQ(cards.timer.getTimerSlotRate(slot), 0);
    EXPECT_EQ(cards.sound.layer().layerState(), sound::LayerState::untouched);
    EXPECT_EQ(cards.sound.layer().soundDevice(), sound::kSpeakerDevice);

    // The recorder wraps the device already on port 0x61, and the log is emptied after the set-up
    // write, so the single write left is the one from stopSound. It clears bits 0 and 1 and keeps
    // bits 2 and 3: 0x0F becomes 0x0C.
    testsupport::PortRecorder gate{cards.tm.pc.portDevice(0x61)};
    cards.tm.attachPort(0x61, &gate);
    cards.tm.pc.out(0x61, 0x0F);
    gate.writes.clear();
    cards.sound.stopSound();  // also what shut-down does when start-up never got here
    EXPECT_FALSE(cards.cardPortsTouched());
    ASSERT_EQ(gate.writes.size(), 1u);
    EXPECT_EQ(gate.writes[0].value & 0x0F, 0x0C);
}

TEST(SoundLayer, DetectionAndChoiceHappenOnce) {
    Cards cards(true, true);
    sound::SoundLayer& layer = cards.sound.layer();
    // Selecting before detection is refused and must leave the state as it was, or the real
    // detection below could not run.
    EXPECT_EQ(layer.selectSoundDevice(1), sound::kRefused);
    EXPECT_EQ(layer.layerState(), sound::LayerState::untouched);
    EXPECT_EQ(layer.detectSoundDevices(), sound::kFmDevice | sound::kMpuDevice);
    const std::size_t oplWrites = cards.oplRecorder.writes.size();
    const int mpuReads = cards.mpuRecorder.reads;
    EXPECT_EQ(layer.detectSoundDevices(), sound::kRefused);
    EXPECT_EQ(cards.oplRecorder.writes.size(), oplWrites);
    EXPECT_EQ(cards.mpuRecorder.reads, mpuReads);
    // 0x14 has bits 2 and 4 set; bit 2 is the lower one and stands for the MPU-401.
    EXPECT_EQ(layer.selectSoundDevice(0x14), sound::kMpuDevice);  // the lowest bit that is set
    EXPECT_EQ(layer.selectSoundDevice(1), sound::kRefused);
    EXPECT_EQ(layer.soundDevice(), sound::kMpuDevice);
}

TEST(SoundLayer, AnMpuWriteTimeOutEndsThePlayAndTheNextTickRepeats) {
    Cards cards(false, true);
    cards.interface.busyAfterBytes = 3429 + 4;  // the reset, then two program changes
    cards.sound.startSound(4);
    EXPECT_EQ(cards.sound.mpu().mpuPresent(), 0);
    EXPECT_LE(cards.sound.player().state().liveTracks, 0);
    EXPECT_EQ(cards.interface.data.size(), 3429u + 4);

    // The fake accepts bytes again from here on, so the silence that follows comes from the driver
    // having dropped the interface.
    cards.interface.busyAfterBytes = SIZE_MAX;
    const int reads = cards.interface.reads;
    cards.sound.player().songTick();
    EXPECT_EQ(cards.sound.player().state().repeatsLeft, 29999);
    EXPECT_EQ(cards.sound.player().state().liveTracks, 6);
    EXPECT_EQ(cards.interface.data.size(), 3429u + 4) << "the interface stays dropped";
    EXPECT_EQ(cards.interface.reads, reads);
}

TEST(SoundLayer, EventsADeviceHasNoUseForAreSkipped) {
    Cards cards(true, false);
    cards.sound.startSound(1);
    // The status byte is read first, so sendSysEx starts at the length. One status byte, one
    // length byte and 3 data bytes end at position 5, leaving 0x90 for the next event.
    soundtest::LooseTrack sysex({0xF0, 0x03, 1, 2, 3, 0x90});
    auto reader = sysex.reader();
    reader.nextByte();
    cards.oplRecorder.writes.clear();
    cards.sound.layer().sendSysEx(reader);
    EXPECT_EQ(sysex.state.readPosition, 5u);
    // The same rule for an escape packet: status, a length of 1 and one byte end at position 3.
    soundtest::LooseTrack escape({0xF7, 0x01, 0xF8});
    auto escapeReader = escape.reader();
    escapeReader.nextByte();
    cards.sound.layer().sendEscapePacket(escapeReader);
    EXPECT_EQ(escape.state.readPosition, 3u);
    EXPECT_TRUE(cards.oplRecorder.writes.empty());
}

}  // namespace
