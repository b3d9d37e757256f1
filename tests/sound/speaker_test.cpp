/*
 * These tests check the PC speaker driver from its lookup tables up to the port writes it makes.
 * Channel messages only record a note or a program; the music job, run by hand here, turns the
 * recorded notes into PIT divisors and speaker gate bits. Each run of the job serves one of two
 * channels in turn, channel 2 first and then channel 1, so most expectations depend on how many
 * runs came before.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "machine/SoundDevices.h"
#include "sound/SpeakerDriver.h"
#include "tests/sound/SoundFakes.h"

namespace {

using soundtest::ByteVector;
using soundtest::LooseTrack;

TEST(SpeakerTables, DivisorsFollowEqualTemperament) {
    const auto& table = sound::speakerDivisorTable();
    // Entry k belongs to note k - 24, so the first 38 entries lie below note 14 and hold the
    // divisor 1.
    for (std::size_t k = 0; k < 38; ++k) EXPECT_EQ(table[k], 1) << "entry " << k;
    const std::vector<std::pair<int, int>> notes = {
        {14, 64972}, {60, 4558}, {69, 2710}, {84, 1139}, {115, 190}};
    // Two octaves up quarter the divisor: note 60 has 4558, note 84 has 1139.
    for (const auto& [note, divisor] : notes) {
        EXPECT_EQ(table[static_cast<std::size_t>(note + 24)], divisor) << "note " << note;
    }
    for (std::size_t k = 39; k < table.size(); ++k) EXPECT_LT(table[k], table[k - 1]);

    // A transposition is twice the number of semitones: 0x30 is 48 and raises a note by 24, 0x18
    // raises it by 12 and 0x48 by 36.
    const auto& transposition = sound::programTransposition();
    for (std::size_t p = 0; p < 128; ++p) {
        const int expected = p == 68 ? 0x48 : p == 69 ? 0x30 : p == 88 ? 0x18 : 0;
        EXPECT_EQ(transposition[p], expected) << "program " << p;
    }
}

struct SpeakerFixture : ::testing::Test {
    // Both recorders wrap the machine's own devices, so a logged write still takes effect and the
    // gate can be read back afterwards.
    SpeakerFixture() {
        tm.attachPort(0x42, &pit);
        tm.attachPort(0x43, &pit);
        tm.attachPort(0x61, &gate);
        tm.pc.out(0x61, 0x0C);  // bits the driver must keep
    }
    void send(ByteVector message, std::uint8_t prefix = 0) {
        send(speaker, std::move(message), prefix);
    }
    void send(sound::SpeakerDriver& driver, ByteVector message, std::uint8_t prefix = 0) {
        LooseTrack track(std::move(message), prefix);
        auto reader = track.reader();
        driver.speakerChannelMessage(reader.nextByte(), reader);
        // A message left partly read would make the player take its data bytes for the next event.
        EXPECT_EQ(track.state.readPosition, track.bytes.size()) << "message not read to its end";
    }
    // One job run: the PIT writes it made, then the speaker gate bits it left.
    std::string run() { return run(speaker); }
    // The text lists each write as port:value in hex. It ends in "on" when gate bits 0 and 1 are
    // both set, "off" when both are clear, and "half" for a mix, which no test expects.
    std::string run(sound::SpeakerDriver& driver) {
        pit.writes.clear();
        driver.speakerMusicJob();
        std::string out;
        for (const auto& w : pit.writes) {
            char text[16];
            std::snprintf(text, sizeof text, "%X:%02X ", w.port, w.value);
            out += text;
        }
        const std::uint8_t gateBits = tm.sound().speakerControl();
        EXPECT_EQ(gateBits & 0x0C, 0x0C) << "other bits of port 0x61 changed";
        return out + ((gateBits & 3) == 3 ? "on" : (gateBits & 3) == 0 ? "off" : "half");
    }

    testsupport::TestMachine tm;
    testsupport::PortRecorder pit{tm.pc.portDevice(0x43)};
    testsupport::PortRecorder gate{tm.pc.portDevice(0x61)};
    sound::SpeakerDriver speaker{tm.pc};
};

TEST_F(SpeakerFixture, OneChannelAlternatesWithSilenceAndReloadsItsDivisor) {
    send({0x91, 69, 100});
    EXPECT_EQ(run(), "off");  // channel 2 comes first
    // The divisor goes out low byte first: 96 then 0A is 0x0A96, or 2710.
    EXPECT_EQ(run(), "43:B6 42:96 42:0A on");
    EXPECT_EQ(speaker.currentDivisor(), 2710);
    EXPECT_EQ(run(), "off");
    // Silence sets the current divisor to 0, which is why the same note is loaded afresh on its
    // next turn.
    EXPECT_EQ(speaker.currentDivisor(), 0);
    EXPECT_EQ(run(), "43:B6 42:96 42:0A on");
}

TEST_F(SpeakerFixture, TwoChannelsKeepTheSpeakerOnAndChangePitch) {
    send({0x91, 69, 100});
    send({0x92, 60, 100});
    gate.writes.clear();
    EXPECT_EQ(run(), "43:B6 42:CE 42:11 on");  // 4558
    EXPECT_EQ(run(), "43:B6 42:96 42:0A on");
    EXPECT_EQ(run(), "43:B6 42:CE 42:11 on");
    EXPECT_EQ(gate.writes.size(), 1u) << "switched on once, never off";
    // A note held on its own is loaded once and then costs no PIT writes.
    send({0x92, 69, 100});
    // This run serves channel 1 and has to replace 4558. The next serves channel 2, finds 2710
    // already loaded and writes nothing.
    EXPECT_EQ(run(), "43:B6 42:96 42:0A on");
    EXPECT_EQ(run(), "on");
}

TEST_F(SpeakerFixture, WhatTheJobSoundsForAHeldNote) {
    struct Case {
        const char* what;
        ByteVector program;  // a program change first, when given
        std::uint8_t note;
        std::string expected;
    };
    // Program 69 adds 24 to note 60, giving 84 and the divisor 1139, or 0x0473. Program 68 adds 36
    // to note 80, giving 116, one past the highest note that sounds.
    const std::vector<Case> cases = {
        {"program 69 transposes note 60 to 84", {0xC1, 69}, 60, "43:B6 42:73 42:04 on"},
        {"program 88, one octave", {0xC1, 88}, 57, "43:B6 42:96 42:0A on"},
        {"note 13 is inaudible but on", {}, 13, "43:B6 42:01 42:00 on"},
        {"note 10", {}, 10, "43:B6 42:01 42:00 on"},
        {"note 9 is silence", {}, 9, "off"},
        {"note 115", {}, 115, "43:B6 42:BE 42:00 on"},
        {"beyond the table is silence", {0xC1, 68}, 80, "off"},
    };
    for (const Case& c : cases) {
        // A fresh driver for each case starts at channel 2, which holds no note, so the first run
        // is off and the second sounds channel 1.
        sound::SpeakerDriver driver{tm.pc};
        if (!c.program.empty()) send(driver, c.program);
        send(driver, {0x91, c.note, 64});
        EXPECT_EQ(run(driver), "off") << c.what;
        EXPECT_EQ(run(driver), c.expected) << c.what;
    }
}

TEST_F(SpeakerFixture, ChannelMessagesRecordNotesAndPrograms) {
    send({0x90, 50, 100}, 1);  // channel 0 plays on the prefix channel
    EXPECT_EQ(speaker.channelNotes()[1], 50);
    EXPECT_EQ(speaker.channelNotes()[0], 0);
    send({0xC0, 69}, 1);  // a program change keeps its own channel
    EXPECT_EQ(speaker.channelPrograms()[0], 69);
    EXPECT_EQ(speaker.channelPrograms()[1], 0);
    send({0x81, 77, 0});  // any note-off clears the channel
    EXPECT_EQ(speaker.channelNotes()[1], 0);
    send({0x91, 50, 100});
    send({0x91, 51, 0});  // so does a velocity of 0, whatever its note
    EXPECT_EQ(speaker.channelNotes()[1], 0);
    send({0x95, 70, 100});
    EXPECT_EQ(speaker.channelNotes()[5], 70);
    // These four kinds change no note, but their data must still be consumed: two bytes each, and
    // one for 0xD1. The check in send() covers that.
    send({0xA1, 1, 2});
    send({0xB1, 1, 2});
    send({0xE1, 1, 2});
    send({0xD1, 1});
    EXPECT_EQ(speaker.channelNotes()[1], 0);
    // Channel 5's note is kept but never sounded.
    EXPECT_EQ(run(), "off");
    EXPECT_EQ(run(), "off");
}

TEST_F(SpeakerFixture, ResetForgetsNotesAndSwitchesOffButKeepsProgramsAndDivisor) {
    send({0xC1, 69});
    send({0x91, 60, 100});
    // Two runs are needed to reach channel 1, whose note 60 becomes 84 and loads the divisor 1139
    // that the reset then leaves in place.
    run();
    run();
    speaker.speakerReset();
    EXPECT_EQ(tm.sound().speakerControl() & 0x0F, 0x0C);
    EXPECT_EQ(speaker.speakerOn(), 0);
    EXPECT_EQ(speaker.currentDivisor(), 1139);
    EXPECT_EQ(speaker.channelPrograms()[1], 69);
    EXPECT_EQ(speaker.channelNotes()[1], 0);
    EXPECT_EQ(run(), "off");
    EXPECT_EQ(run(), "off");
}

TEST_F(SpeakerFixture, DivisorWritesArePausedByFourPassLoops) {
    // The length of a four-pass loop is measured on this machine instead of being written down, so
    // the test holds for any clock rate.
    const machine::Clocks start = tm.pc.now();
    tm.pc.spin(4);
    const machine::Clocks pause = tm.pc.now() - start;
    pit.writes.clear();
    speaker.setSpeakerDivisor(0x1234);
    ASSERT_EQ(pit.writes.size(), 3u);
    // From one write to the next pass one pause and the cost of one port access. The high byte,
    // 0x12 of 0x1234, goes last.
    EXPECT_EQ(pit.writes[1].at - pit.writes[0].at, pause + machine::Pc::kPortAccessClocks);
    EXPECT_EQ(pit.writes[2].at - pit.writes[1].at, pause + machine::Pc::kPortAccessClocks);
    EXPECT_EQ(pit.writes[2].value, 0x12);
}

}  // namespace
