/*
 * Feeds MIDI channel messages and direct register writes to the FM driver and compares the
 * resulting OPL port traffic with expected register/value pairs. The message cases go through
 * send(), which wraps the bytes in a loose track, passes the status byte and the reader to the
 * driver, and pairs up the recorded writes. Reads of the status port are answered by the fake chip
 * behind the recorder, which lets detection succeed. The driver's shadow registers last for a
 * whole test, so an earlier message can change what a later one writes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/Assets.h"
#include "sound/FmDriver.h"
#include "tests/sound/SoundFakes.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;
using soundtest::ByteVector;
using soundtest::LooseTrack;

// Members are built in declaration order, and the driver is constructed from tm.pc, so the machine
// has to stay above it.
struct FmFixture : ::testing::Test {
    FmFixture() {
        tm.attachPort(0x388, &recorder);
        tm.attachPort(0x389, &recorder);
    }
    Pairs send(ByteVector message, std::uint8_t prefix = 0) {
        LooseTrack track(std::move(message), prefix);
        auto reader = track.reader();
        // Dropping earlier writes makes the returned pairs belong to this message alone; the
        // shadow still holds what earlier messages set.
        recorder.writes.clear();
        fm.fmChannelMessage(reader.nextByte(), reader);
        // Messages the driver ignores must have their data bytes consumed too, or a player would
        // take those bytes for the next delta time.
        EXPECT_EQ(track.state.readPosition, track.bytes.size()) << "message not read to its end";
        return soundtest::oplPairs(recorder);
    }

    testsupport::TestMachine tm;
    soundtest::FakeOplStatus chip;
    testsupport::PortRecorder recorder{&chip};
    sound::FmDriver fm{tm.pc, data::instrumentBank()};
};

// Logs every access to the chip's ports in order.
class AccessLog : public machine::IoDevice {
  public:
    std::uint8_t readPort(std::uint16_t port, machine::Clocks) override {
        // Reads add no trailing space, so consecutive ones run together as "r0r0"; the digit is
        // the offset from 0x388.
        log += "r" + std::to_string(port - 0x388);
        return 0;
    }
    void writePort(std::uint16_t port, std::uint8_t value, machine::Clocks) override {
        log += "w" + std::to_string(port - 0x388) + ":" + std::to_string(value) + " ";
    }
    std::string log;
};

TEST_F(FmFixture, WriteOplWaitsOutTheChipAfterIndexAndData) {
    AccessLog access;
    tm.attachPort(0x388, &access);
    tm.attachPort(0x389, &access);
    fm.writeOpl(0xA3, 0x44);
    std::string expected = "w0:163 ";
    // The chip needs time to settle after each write, longer after data than after an index. Reads
    // of the index port provide the delay: 6 after the index, 35 after the data.
    for (int i = 0; i < 6; ++i) expected += "r0";
    expected += "w1:68 ";
    for (int i = 0; i < 35; ++i) expected += "r0";
    EXPECT_EQ(access.log, expected);
    EXPECT_EQ(fm.shadow()[0xA3], 0x44);
}

TEST_F(FmFixture, ProgramChangesLoadTheBankRecords) {
    // A load is twelve writes: 0x08, the connection register, four for the modulator, four for the
    // carrier, then both wave selects. Operator offsets are not linear in the channel: channel 1
    // uses 0x01 and 0x04, channel 3 uses 0x08 and 0x0B.
    EXPECT_EQ(send({0xC1, 107}), (Pairs{{0x08, 0x00},
                                        {0xC1, 0x09},
                                        {0x41, 0x8E},
                                        {0x61, 0x53},
                                        {0x81, 0x75},
                                        {0x21, 0x01},
                                        {0x44, 0x00},
                                        {0x64, 0x97},
                                        {0x84, 0x13},
                                        {0x24, 0x00},
                                        {0xE1, 0x00},
                                        {0xE4, 0x00}}));
    EXPECT_EQ(send({0xC3, 69}), (Pairs{{0x08, 0x00},
                                       {0xC3, 0x0A},
                                       {0x48, 0x11},
                                       {0x68, 0xF5},
                                       {0x88, 0xA3},
                                       {0x28, 0x01},
                                       {0x4B, 0x00},
                                       {0x6B, 0xF3},
                                       {0x8B, 0x62},
                                       {0x2B, 0x01},
                                       {0xE8, 0x01},
                                       {0xEB, 0x00}}));
    // A status on channel 0 plays on the track's prefix channel.
    const Pairs onChannel3 = send({0xC0, 69}, 3);
    ASSERT_EQ(onChannel3.size(), 12u);
    EXPECT_EQ(onChannel3[1], (std::pair<int, int>{0xC3, 0x0A}));
}

TEST_F(FmFixture, NoteMessagesSetLevelFrequencyAndKey) {
    // The expected levels fit 0x11 + (byte(velocity - 1) >> 4): velocity 100 gives 99 >> 4 = 6, so
    // 0x17, and velocity 0 wraps to 255, giving 0x20.
    struct Case {
        const char* what;
        ByteVector message;
        Pairs expected;
        std::uint8_t prefix = 0;
    };
    // The 0xB0 value packs the key bit 0x20, the block in bits 2 to 4 and the top two frequency
    // bits. For note 69, 0x32 is key on, block 4 and high bits 2, which with 0x44 makes frequency
    // number 0x244. Velocity 0 leaves the key bit clear, as 0x09 shows.
    const std::vector<Case> cases = {
        {"note 69 ch 2 vel 100",
         {0x92, 69, 100},
         {{0x08, 0}, {0x45, 0x17}, {0xA2, 0x44}, {0xB2, 0x32}}},
        {"note 60 ch 0", {0x90, 60, 127}, {{0x08, 0}, {0x43, 0x18}, {0xA0, 0x59}, {0xB0, 0x31}}},
        {"vel 0 note 40 ch 4",
         {0x94, 40, 0},
         {{0x08, 0}, {0x4C, 0x20}, {0xA4, 0xB2}, {0xB4, 0x09}}},
        {"note 0 gets block 7",
         {0x95, 0, 1},
         {{0x08, 0}, {0x4D, 0x11}, {0xA5, 0x59}, {0xB5, 0x3D}}},
        {"note 95", {0x96, 95, 16}, {{0x08, 0}, {0x53, 0x11}, {0xA6, 0x8B}, {0xB6, 0x3A}}},
        {"note 96 sounds nothing", {0x96, 96, 100}, {}},
        {"prefix channel 7",
         {0x90, 69, 113},
         {{0x08, 0}, {0x54, 0x18}, {0xA7, 0x44}, {0xB7, 0x32}},
         7},
        {"channel 9 program change", {0xC9, 5}, {}},
        {"channel 9 note", {0x99, 36, 100}, {}},
        {"pitch bend", {0xE1, 0, 64}, {}},
        {"channel pressure", {0xD1, 64}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(send(c.message, c.prefix), c.expected) << c.what;
    }
}

TEST_F(FmFixture, CarrierLevelKeepsTheInstrumentsKeyScaleLevel) {
    send({0xC4, 49});  // carrier key scale level 2
    // 0x97 is the instrument's key scale bits, 2 << 6 = 0x80, combined with the level 0x17 for
    // velocity 100.
    EXPECT_EQ(send({0x94, 60, 100}), (Pairs{{0x08, 0}, {0x4C, 0x97}, {0xA4, 0x59}, {0xB4, 0x31}}));
}

TEST_F(FmFixture, NoteOffClearsOnlyTheKeyBit) {
    send({0x93, 69, 100});
    // The note number 12 plays no part: the channel's stored 0x32 is written back without 0x20, so
    // the pitch stays put while the note releases.
    EXPECT_EQ(send({0x83, 12, 64}), (Pairs{{0xB3, 0x12}}));
    EXPECT_EQ(fm.shadow()[0xA3], 0x44);
}

TEST_F(FmFixture, ResetKeysEveryChannelOffAtNoteZero) {
    for (std::uint8_t ch = 0; ch < 9; ++ch) send({static_cast<std::uint8_t>(0x90 | ch), 80, 90});
    recorder.writes.clear();
    fm.fmReset();
    const Pairs pairs = soundtest::oplPairs(recorder);
    ASSERT_EQ(pairs.size(), 36u);
    for (int ch = 0; ch < 9; ++ch) {
        EXPECT_EQ(fm.shadow()[0xA0 + ch], 0x59);
        // This is note 0's 0x3D with the key bit 0x20 removed.
        EXPECT_EQ(fm.shadow()[0xB0 + ch], 0x1D);
    }
}

TEST_F(FmFixture, DetectionRunsTheTimerTestThenInitialises) {
    const Pairs timerTest = {{0x04, 0x60}, {0x04, 0x80}, {0x02, 0xFF},
                             {0x04, 0x21}, {0x04, 0x60}, {0x04, 0x80}};
    ASSERT_EQ(fm.detectOpl(), 1);
    const Pairs pairs = soundtest::oplPairs(recorder);
    // 6 timer writes, 245 clears, 2 setup writes and 6 loads of 12 make 325 pairs.
    ASSERT_EQ(pairs.size(), 6u + 0xF5 + 2 + 6 * 12);
    EXPECT_EQ(Pairs(pairs.begin(), pairs.begin() + 6), timerTest);
    for (int reg = 0x01; reg <= 0xF5; ++reg) {
        EXPECT_EQ(pairs[5 + static_cast<std::size_t>(reg)], (std::pair<int, int>{reg, 0}));
    }
    EXPECT_EQ(pairs[6 + 0xF5], (std::pair<int, int>{0x04, 0x06}));
    EXPECT_EQ(pairs[7 + 0xF5], (std::pair<int, int>{0xBD, 0x00}));
    // Entries 1 to 6 on channels 0 to 5, each starting with its connection register.
    for (int ch = 0; ch < 6; ++ch) {
        // The extra 1 steps over the 0x08 write that opens each load.
        EXPECT_EQ(pairs[8 + 0xF5 + 12 * static_cast<std::size_t>(ch) + 1].first, 0xC0 + ch);
    }
    EXPECT_EQ(fm.shadow()[0xC6], 0);

    testsupport::PortRecorder absent;  // nothing on the bus: the status reads 0xFF
    tm.attachPort(0x388, &absent);
    tm.attachPort(0x389, &absent);
    sound::FmDriver missing{tm.pc, data::instrumentBank()};
    EXPECT_EQ(missing.detectOpl(), 0);
    // Without a chip the timer test still runs to its end, but no initialising write follows it.
    EXPECT_EQ(soundtest::oplPairs(absent), timerTest);
}

// A bank of three entries: 0 a percussive record, 1 pointing past the data area.
// Entry 100 has no name record inside the bank.
ByteVector tinyBank() {
    ByteVector bank(28, 0);
    bank[0] = 1;
    bank[12] = 28;  // name list
    const std::size_t dataAt = 28 + 3 * 12;
    bank[16] = static_cast<std::uint8_t>(dataAt);
    bank.resize(dataAt + 30, 0);
    bank[28 + 0] = 0;      // entry 0: record 0
    // Records are 30 bytes long, so record 64 would start at 64 + 64 * 30 = 1984, while the bank
    // ends at 94.
    bank[28 + 12] = 0x40;  // entry 1: record 64, outside
    ByteVector& b = bank;
    b[dataAt + 0] = 1;          // percussive
    b[dataAt + 2 + 8] = 0x2A;   // modulator total level
    b[dataAt + 15 + 3] = 0x0C;  // carrier attack
    return bank;
}

TEST_F(FmFixture, BankRecordsAreReadOnlyInsideTheBank) {
    const ByteVector bank = tinyBank();
    fm.useBank(bank);
    const Pairs percussive = send({0xC2, 0});
    ASSERT_EQ(percussive.size(), 12u);
    EXPECT_EQ(percussive[2], (std::pair<int, int>{0x42, 0x2A}));
    EXPECT_EQ(percussive[7], (std::pair<int, int>{0x65, 0xC0}));
    EXPECT_EQ(send({0xC2, 1}), Pairs{});    // record outside the bank
    EXPECT_EQ(send({0xC2, 100}), Pairs{});  // name record outside the bank
    const ByteVector stub(10, 0);
    // Ten bytes do not even reach the offsets stored at 12 and 16, so the load must stop before
    // using them.
    fm.useBank(stub);
    EXPECT_EQ(send({0xC2, 0}), Pairs{});
}

}  // namespace
