// The sound captures: the WAV header, the DRO 2.0 file of the OPL2 writes, the Standard
// MIDI File of the MIDI bytes, and the four files a run leaves in its capture folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "hosts/core/SoundCaptureFiles.h"
#include "hosts/core/SoundCaptures.h"
#include "machine/Machine.h"
#include "machine/SoundDevices.h"
#include "tests/support/TestMachine.h"

namespace {

using machine::msToClocks;

std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

TEST(SoundCaptureFiles, WavHeaderCountsTheFrames) {
    std::stringstream out;
    hosts::WavWriter wav(out);
    const std::int16_t frames[] = {1, -1, 2, -2, 0x1234, -0x1234};
    wav.write(frames, 3);
    wav.finish();
    const std::vector<std::uint8_t> b = bytesOf(out.str());
    ASSERT_EQ(b.size(), 44u + 12u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 36u + 12u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(b[20] | (b[21] << 8), 1);  // PCM
    EXPECT_EQ(b[22] | (b[23] << 8), 2);  // stereo
    EXPECT_EQ(le32(b, 24), 48000u);
    EXPECT_EQ(le32(b, 28), 48000u * 4);
    EXPECT_EQ(b[32] | (b[33] << 8), 4);
    EXPECT_EQ(b[34] | (b[35] << 8), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), 12u);
    EXPECT_EQ(b[52], 0x34);
    EXPECT_EQ(b[53], 0x12);
}

TEST(SoundCaptureFiles, DroHoldsWritesCodeMapAndDelays) {
    std::stringstream spill;
    hosts::DroWriter dro(spill);
    dro.write(0, 0x01, 0x20);
    dro.write(msToClocks(10), 0xB0, 0x32);
    dro.write(msToClocks(300), 0x01, 0x00);
    // The writes are out of the writer as they come (a long run keeps nothing of them).
    EXPECT_GE(spill.str().size(), 2u * 6u);
    std::stringstream out;
    dro.finish(msToClocks(301), out);
    const std::vector<std::uint8_t> expected{
        'D',  'B',  'R',  'A',  'W', 'O', 'P', 'L', 0x02, 0x00, 0x00, 0x00,  // version 2.0
        0x07, 0x00, 0x00, 0x00,                                              // pairs
        0x2D, 0x01, 0x00, 0x00,                                              // 301 ms
        0x00, 0x00, 0x00,        // OPL2, interleaved, plain
        0x02, 0x03,              // short, long delay codes
        0x02, 0x01, 0xB0,        // code map
        0x00, 0x20,              // 0x01 = 0x20
        0x02, 0x09,              // 10 ms
        0x01, 0x32,              // 0xB0 = 0x32
        0x03, 0x00, 0x02, 0x21,  // 256 ms + 34 ms
        0x00, 0x00,              // 0x01 = 0x00
        0x02, 0x00,              // 1 ms to the end
    };
    EXPECT_EQ(bytesOf(out.str()), expected);
}

TEST(SoundCaptureFiles, SmfKeepsBytesAsTheyCame) {
    std::stringstream out;
    hosts::SmfWriter smf(out);
    for (std::uint8_t b : {0x90, 0x45, 0x64}) smf.write(0, b);
    smf.write(msToClocks(2), 0x45);  // running status
    smf.write(msToClocks(2), 0x00);
    smf.write(msToClocks(3), 0xF8);  // a real-time byte
    for (std::uint8_t b : {0xF0, 0x7E, 0x7F, 0xF7}) smf.write(msToClocks(5), b);
    smf.write(msToClocks(6), 0x40);  // a data byte after system exclusive: stray
    smf.finish(msToClocks(10));
    const std::vector<std::uint8_t> expected{
        'M',  'T',  'h',  'd',  0,    0,    0,    6,
        0,    0,    0,    1,    0x01, 0xF4,              // format 0, one track, 500
        'M',  'T',  'r',  'k',  0,    0,    0,    0x24,  //
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // tempo 500,000
        0x00, 0x90, 0x45, 0x64,                          //
        0x02, 0x45, 0x00,                                // running status
        0x01, 0xFF, 0x7F, 0x02, 0x7D, 0xF8,              // raw byte
        0x02, 0xF0, 0x03, 0x7E, 0x7F, 0xF7,              // system exclusive
        0x01, 0xFF, 0x7F, 0x02, 0x7D, 0x40,              // raw byte
        0x04, 0xFF, 0x2F, 0x00,                          // end of track
    };
    EXPECT_EQ(bytesOf(out.str()), expected);
}

TEST(SoundCaptures, RunLeavesFourCompleteFiles) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sound_capture_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    {
        machine::MachineConfig config = testsupport::TestMachine::defaultConfig();
        config.synthesizeAudio = true;
        testsupport::TestMachine t(config);
        hosts::SoundCaptures captures(dir, true);
        captures.attach(t.machine);
        machine::Machine& m = t.machine;
        m.out(0x388, 0x20);
        m.out(0x389, 0x01);
        m.out(0x388, 0x26);  // not a register of the chip
        m.out(0x389, 0x01);
        m.out(0x43, 0xB6);
        m.out(0x42, 0xA6);
        m.out(0x42, 0x0A);
        m.out(0x61, 0x03);
        t.runForMs(20);
        m.out(0x61, 0x00);
        std::vector<std::int16_t> audio;
        const std::size_t frames = m.sound().pullAudio(m.now(), audio);
        captures.audio(audio.data(), frames);
        captures.finish(m.now());
    }
    const std::vector<std::uint8_t> wav = readFile(dir / "audio.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    const std::vector<std::uint8_t> dro = readFile(dir / "opl.dro");
    ASSERT_GT(dro.size(), 27u);
    EXPECT_EQ(dro[25], 1);                                        // one register used
    EXPECT_EQ(dro[26], 0x20);                                     // ... 0x20
    EXPECT_EQ(readFile(dir / "midi.mid").size(), 22u + 4u + 7u);  // tempo and end only
    std::string header, first, second, third;
    {
        std::ifstream csv(dir / "speaker.csv");  // closed before the folder is removed
        std::getline(csv, header);
        std::getline(csv, first);
        std::getline(csv, second);
        std::getline(csv, third);
    }
    EXPECT_EQ(header, "us,divisor,on");
    EXPECT_EQ(first.substr(first.find(',')), ",2726,0");
    EXPECT_EQ(second.substr(second.find(',')), ",2726,1");
    EXPECT_EQ(third.substr(third.find(',')), ",2726,0");
    std::filesystem::remove_all(dir);
}

}  // namespace
