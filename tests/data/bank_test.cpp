// The embedded FM instrument bank (BNK version 1.0).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "data/Assets.h"

namespace {

constexpr std::size_t kNameOffset = 0x1C, kDataOffset = 0x79C, kEntries = 160, kUsed = 129;
constexpr std::size_t kRecordSize = 30;

unsigned word(data::Bytes b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}
unsigned dword(data::Bytes b, std::size_t at) {
    return word(b, at) | word(b, at + 2) << 16;
}

// The InstrumentRecord that entry (MIDI program) `entry` names.
data::Bytes record(std::size_t entry) {
    data::Bytes bank = data::instrumentBank();
    std::size_t at = kDataOffset + kRecordSize * word(bank, kNameOffset + 12 * entry);
    return bank.subspan(at, kRecordSize);
}

TEST(InstrumentBank, Header) {
    data::Bytes bank = data::instrumentBank();
    ASSERT_GE(bank.size(), kDataOffset);
    EXPECT_EQ(bank[0], 1);
    EXPECT_EQ(bank[1], 0);
    EXPECT_EQ(std::string(bank.begin() + 2, bank.begin() + 8), "ADLIB-");
    EXPECT_EQ(word(bank, 8), kUsed);
    EXPECT_EQ(word(bank, 10), kEntries);
    EXPECT_EQ(dword(bank, 12), kNameOffset);
    EXPECT_EQ(dword(bank, 16), kDataOffset);
    for (std::size_t i = 20; i < 28; ++i) EXPECT_EQ(bank[i], 0) << "reserved byte " << i;
}

// Used entries 0..128 are melodic, named uniquely and hold fields in their ranges; the
// free entries 129..159 are flagged free and point at all-zero records.
TEST(InstrumentBank, NameRecordsAndInstrumentRecords) {
    data::Bytes bank = data::instrumentBank();
    std::set<std::string> names;
    std::set<unsigned> dataIndices;
    // Largest value of each of an operator's 13 bytes: KSL, MULT, FB, AR, SL, EG, DR, RR,
    // TL, AM, VIB, KSR, connection.
    const int limits[13] = {3, 15, 7, 15, 15, 1, 15, 15, 63, 1, 1, 1, 1};
    for (std::size_t entry = 0; entry < kEntries; ++entry) {
        SCOPED_TRACE("entry " + std::to_string(entry));
        std::size_t at = kNameOffset + 12 * entry;
        unsigned index = word(bank, at);
        ASSERT_LE(kDataOffset + kRecordSize * (index + 1), bank.size());
        const char* name = reinterpret_cast<const char*>(&bank[at + 3]);
        std::size_t length = strnlen(name, 9);
        EXPECT_LT(length, 9u) << "name not NUL-terminated";
        data::Bytes rec = record(entry);
        if (entry < kUsed) {
            EXPECT_EQ(bank[at + 2], 1);
            EXPECT_TRUE(dataIndices.insert(index).second) << "record shared with another program";
            EXPECT_GT(length, 0u);
            EXPECT_TRUE(names.insert(std::string(name, length)).second) << "name repeated";
            EXPECT_EQ(rec[0], 0) << "not melodic";
            for (int op = 0; op < 2; ++op)
                for (int f = 0; f < 13; ++f) EXPECT_LE(rec[2 + 13 * op + f], limits[f]);
            EXPECT_LE(rec[28], 3);
            EXPECT_LE(rec[29], 3);
        } else {
            EXPECT_EQ(bank[at + 2], 0);
            for (std::uint8_t b : rec) EXPECT_EQ(b, 0);
        }
    }
}

TEST(InstrumentBank, SongProgramsHoldTheirFixedRecords) {
    using Record = std::array<int, 30>;
    // mode, voice, modulator (KSL MULT FB AR SL EG DR RR TL AM VIB KSR CON), carrier, waves
    const std::pair<int, Record> expected[] = {
        {107, {0, 0, 2, 1, 4, 5, 7, 0, 3, 5, 14, 0, 0, 0, 0,
               0, 0, 0, 9, 1, 0, 7, 3, 0, 0, 0,  0, 0, 0, 0}},
        {49, {0, 0, 0, 1, 4, 2, 2, 0, 3, 2, 15, 1, 1, 1, 0,
              2, 1, 0, 7, 2, 0, 1, 3, 1, 1, 1,  1, 0, 1, 0}},
        {69, {0, 0, 0, 1,  5, 15, 10, 0, 5, 3, 17, 0, 0, 0, 1,
              0, 1, 0, 15, 6, 0,  3,  2, 0, 0, 0,  0, 0, 1, 0}},
    };
    for (const auto& [entry, values] : expected) {
        SCOPED_TRACE("entry " + std::to_string(entry));
        data::Bytes rec = record(static_cast<std::size_t>(entry));
        for (std::size_t i = 0; i < kRecordSize; ++i) EXPECT_EQ(rec[i], values[i]) << "byte " << i;
    }
}

// The register values an FM driver derives from a record when it loads it; checked against
// what the chip must receive for the song's first program changes.
std::array<int, 11> registerValues(data::Bytes r) {
    const std::uint8_t* m = &r[2];
    const std::uint8_t* c = &r[15];
    auto flags = [](const std::uint8_t* o) {
        return (o[1] & 15) | (o[9] ? 0x80 : 0) | (o[10] ? 0x40 : 0) | (o[5] ? 0x20 : 0) |
               (o[11] ? 0x10 : 0);
    };
    return {(m[2] & 7) * 2 + ((m[12] & 1) ? 0 : 1),
            (m[0] & 3) * 64 + (m[8] & 0x3F),
            (m[3] & 15) * 16 + (m[6] & 15),
            (m[4] & 15) * 16 + (m[7] & 15),
            flags(m),
            (c[0] & 3) * 64 + (c[8] & 0x3F),
            (c[3] & 15) * 16 + (c[6] & 15),
            (c[4] & 15) * 16 + (c[7] & 15),
            flags(c),
            r[28] & 3,
            r[29] & 3};
}

TEST(InstrumentBank, SongProgramsGiveTheirRegisterValues) {
    // C0+ch, 40+op, 60+op, 80+op, 20+op, 43+op, 63+op, 83+op, 23+op, E0+op, E3+op
    EXPECT_EQ(registerValues(record(107)), (std::array<int, 11>{0x09, 0x8E, 0x53, 0x75, 0x01, 0x00,
                                                                0x97, 0x13, 0x00, 0x00, 0x00}));
    EXPECT_EQ(registerValues(record(69)), (std::array<int, 11>{0x0A, 0x11, 0xF5, 0xA3, 0x01, 0x00,
                                                               0xF3, 0x62, 0x01, 0x01, 0x00}));
}

}  // namespace
