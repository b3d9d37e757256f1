// The MPU-401 at 0x330/0x331: reset and UART commands with their acknowledgements, an
// interface that is absent or stuck, the output buffer draining at the MIDI rate, the
// byte stream split into messages, and the synthesizer behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine/Machine.h"
#include "machine/SoundDevices.h"
#include "machine/audio/MidiParser.h"
#include "machine/audio/Mpu401.h"
#include "tests/support/TestMachine.h"

namespace {

using machine::Clocks;
using machine::MpuState;
using machine::audio::MidiMessage;
using machine::audio::Mpu401;
using testsupport::TestMachine;

// Keeps what reaches the MIDI output as pairs of byte and clock, in order of arrival. Each test on
// an Mpu401 directly declares the log before the interface that points to it, so the log is
// destroyed last.
class ByteLog : public machine::audio::MidiSink {
  public:
    void midiByte(std::uint8_t byte, Clocks at) override { bytes.emplace_back(byte, at); }
    std::vector<std::pair<std::uint8_t, Clocks>> bytes;
};

TEST(Mpu401, ResetIsAcknowledgedAndUartModeTakesBytes) {
    ByteLog out;
    Mpu401 mpu(MpuState::present, &out);
    // The whole status is compared, not one bit: at rest there is nothing to read and the output
    // has room.
    EXPECT_EQ(mpu.readStatus(0), Mpu401::kStatusInputEmpty);
    mpu.writeData(0x90, 0);  // not in UART mode yet: nothing goes out
    mpu.writeCommand(Mpu401::kCommandReset, 0);
    // Zero means the acknowledgement is waiting (input-empty bit clear) while the output can still
    // take bytes. Reading the data port takes the acknowledgement and sets the input-empty bit
    // again.
    EXPECT_EQ(mpu.readStatus(0), 0x00);
    EXPECT_EQ(mpu.readData(), Mpu401::kAck);
    EXPECT_EQ(mpu.readStatus(0), Mpu401::kStatusInputEmpty);
    mpu.writeCommand(Mpu401::kCommandUart, 0);
    EXPECT_TRUE(mpu.uartMode());
    EXPECT_EQ(mpu.readData(), Mpu401::kAck);
    mpu.writeData(0x93, 0);
    // A count of one proves two things: 0x93 went out, and the 0x90 written before UART mode was
    // dropped rather than held back until the mode changed.
    EXPECT_EQ(out.bytes.size(), 1u);
    // In UART mode a reset leaves it without an acknowledgement; other commands are data
    // the interface ignores.
    mpu.writeCommand(0x3F, 1000);
    EXPECT_TRUE(mpu.uartMode());
    mpu.writeCommand(Mpu401::kCommandReset, 1000);
    EXPECT_FALSE(mpu.uartMode());
    EXPECT_EQ(mpu.readStatus(1000) & Mpu401::kStatusInputEmpty, Mpu401::kStatusInputEmpty);
}

TEST(Mpu401, AbsentAndStuckInterfaces) {
    ByteLog out;
    struct Case {
        const char* what;
        MpuState state;
        machine::audio::MidiSink* sink;
        std::uint8_t status;
    };
    // An interface that is present but has no sink must look just like an absent one. The stuck
    // one shows 0xC0, output full and input empty at once, so a program polling it sees neither
    // room to write nor a byte to read.
    for (const Case& c : {Case{"absent", MpuState::absent, &out, 0xFF},
                          Case{"present without an output", MpuState::present, nullptr, 0xFF},
                          Case{"stuck", MpuState::stuck, &out, 0xC0}}) {
        Mpu401 mpu(c.state, c.sink);
        // The second round, a second later, shows that the state does not clear with time or with
        // repeated commands.
        for (Clocks at : {Clocks{0}, machine::msToClocks(1000)}) {
            mpu.writeCommand(Mpu401::kCommandReset, at);
            mpu.writeCommand(Mpu401::kCommandUart, at);
            mpu.writeData(0x90, at);
            EXPECT_EQ(mpu.readStatus(at), c.status) << c.what;
        }
        EXPECT_EQ(mpu.readData(), 0xFF) << c.what;
        // The log is shared by the cases, so a byte let through by an earlier one would still show
        // here.
        EXPECT_TRUE(out.bytes.empty()) << c.what;
    }
}

TEST(Mpu401, BufferDrainsOneByteEvery320Microseconds) {
    ByteLog out;
    Mpu401 mpu(MpuState::present, &out);
    mpu.writeCommand(Mpu401::kCommandUart, 0);
    mpu.readData();
    const Clocks t0 = 1000;
    // Every write happens at the same clock, so nothing drains in between and the loop measures
    // the exact capacity: room before each write, full right after the last.
    for (std::uint64_t i = 0; i < Mpu401::kOutputBufferBytes; ++i) {
        EXPECT_EQ(mpu.readStatus(t0) & Mpu401::kStatusOutputFull, 0) << i;
        mpu.writeData(static_cast<std::uint8_t>(0x40 + i), t0);
    }
    EXPECT_NE(mpu.readStatus(t0) & Mpu401::kStatusOutputFull, 0);
    mpu.writeData(0x7F, t0);  // written while full: lost
    // No call has gone past t0 yet, but all the bytes are logged: the sink gets a byte when it is
    // written, stamped with the later clock at which it has left the line.
    ASSERT_EQ(out.bytes.size(), Mpu401::kOutputBufferBytes);
    for (std::size_t i = 0; i < out.bytes.size(); ++i) {
        // Bytes queue one behind another, so byte 0 is stamped one byte time after t0 and byte 2
        // three byte times after.
        EXPECT_EQ(out.bytes[i].second, t0 + (i + 1) * Mpu401::kByteClocks);
    }
    // The first byte has left the line after one byte time: room for one more.
    EXPECT_NE(mpu.readStatus(t0 + Mpu401::kByteClocks - 1) & Mpu401::kStatusOutputFull, 0);
    EXPECT_EQ(mpu.readStatus(t0 + Mpu401::kByteClocks) & Mpu401::kStatusOutputFull, 0);
    // MIDI sends ten bits per byte (start, eight data, stop) at 31250 bits a second: 10 / 31250 s
    // = 320 us.
    EXPECT_EQ(Mpu401::kByteClocks, machine::usToClocks(320));
}

// Presence needs both an interface in the configuration and a synthesizer actually made; each case
// but the third lacks one of them.
TEST(Mpu401, PlaysIntoTheSynthesizerTheHostMakesAndIsAbsentWithoutOne) {
    struct Case {
        const char* name;
        bool maker;
        bool makes;
        machine::MpuState mpu;
        bool present;
    };
    for (const Case& c : {Case{"no maker", false, false, MpuState::present, false},
                          Case{"a maker that makes none", true, false, MpuState::present, false},
                          Case{"a maker", true, true, MpuState::present, true},
                          Case{"no interface", true, true, MpuState::absent, false}}) {
        machine::MachineConfig config = TestMachine::defaultConfig();
        config.mpu = c.mpu;
        config.soundFont = "/fonts/gm.sf2";
        // Not owning: the synthesizer belongs to the pointer the maker returns, so this may be
        // read only while the machine of the same round lives.
        ByteLog* made = nullptr;
        std::filesystem::path askedFor;
        if (c.maker) {
            // The maker captures this round's locals by reference, which works because they are
            // declared before the machine and so outlive it.
            config.midiSynth =
                [&](const std::filesystem::path& font, machine::audio::Mixer*,
                    machine::audio::SoundFontReport*) -> std::unique_ptr<machine::audio::MidiSink> {
                askedFor = font;
                if (!c.makes) return nullptr;
                auto synth = std::make_unique<ByteLog>();
                made = synth.get();
                return synth;
            };
        }
        TestMachine t(config);
        machine::Machine& m = t.machine;
        EXPECT_EQ(m.sound().mpuPresent(), c.present) << c.name;
        if (!c.present) {
            EXPECT_EQ(m.in(0x331), 0xFF) << c.name;
            continue;
        }
        EXPECT_EQ(askedFor, config.soundFont);
        m.out(0x331, 0x3F);  // UART mode
        // A clear top bit means a byte is waiting, here the acknowledgement of the UART command.
        ASSERT_EQ(m.in(0x331) & 0x80, 0) << c.name;
        EXPECT_EQ(m.in(0x330), 0xFE);
        m.out(0x330, 0x90);
        ASSERT_NE(made, nullptr);
        // Exactly one byte also shows that the command 0x3F was not passed on as MIDI data.
        ASSERT_EQ(made->bytes.size(), 1u) << c.name;
        EXPECT_EQ(made->bytes[0].first, 0x90);
    }
}

TEST(MidiParser, SplitsAStreamIntoMessages) {
    using Kind = MidiMessage::Kind;
    // What one message should look like: `bytes` holds the status byte even where the stream left
    // it out, and `running` marks those messages.
    struct Expected {
        Kind kind;
        std::vector<std::uint8_t> bytes;
        bool running;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> in;
        std::vector<Expected> out;
    };
    // In the first case 0x2B 0x00 arrives without a status, so the parser puts the remembered 0x93
    // in front and marks the message as running. The real-time 0xF8 comes out before the note it
    // interrupts, and that note is still whole and not running. A message cut short comes out as
    // stray with the bytes it had.
    const Case cases[] = {
        {"note with running status",
         {0x93, 0x2A, 0x66, 0x2B, 0x00},
         {{Kind::channel, {0x93, 0x2A, 0x66}, false}, {Kind::channel, {0x93, 0x2B, 0x00}, true}}},
        {"program change, one data byte",
         {0xC5, 0x45, 0x46},
         {{Kind::channel, {0xC5, 0x45}, false}, {Kind::channel, {0xC5, 0x46}, true}}},
        {"system exclusive",
         {0xF0, 0x41, 0x10, 0xF7},
         {{Kind::sysEx, {0xF0, 0x41, 0x10, 0xF7}, false}}},
        {"real time inside a message",
         {0x90, 0x40, 0xF8, 0x7F},
         {{Kind::realTime, {0xF8}, false}, {Kind::channel, {0x90, 0x40, 0x7F}, false}}},
        {"status cuts a message short",
         {0x90, 0x40, 0x80, 0x40, 0x00},
         {{Kind::stray, {0x90, 0x40}, false}, {Kind::channel, {0x80, 0x40, 0x00}, false}}},
        {"data without status", {0x40}, {{Kind::stray, {0x40}, false}}},
        {"sysex cancels running status",
         {0x90, 0x40, 0x7F, 0xF0, 0xF7, 0x40},
         {{Kind::channel, {0x90, 0x40, 0x7F}, false},
          {Kind::sysEx, {0xF0, 0xF7}, false},
          {Kind::stray, {0x40}, false}}},
        {"system common",
         {0xF2, 0x01, 0x02, 0xF6},
         {{Kind::common, {0xF2, 0x01, 0x02}, false}, {Kind::common, {0xF6}, false}}},
    };
    for (const Case& c : cases) {
        // A new parser for each case, so that no running status or half-read message carries over.
        machine::audio::MidiParser parser;
        std::vector<MidiMessage> got;
        for (std::uint8_t b : c.in) parser.feed(b, [&](const MidiMessage& m) { got.push_back(m); });
        // This must stop the test, as the loop below indexes the expected messages by the position
        // of those received.
        ASSERT_EQ(got.size(), c.out.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.out[i].kind) << c.what << " #" << i;
            EXPECT_EQ(got[i].bytes, c.out[i].bytes) << c.what << " #" << i;
            EXPECT_EQ(got[i].runningStatus, c.out[i].running) << c.what << " #" << i;
        }
    }
}

}  // namespace
