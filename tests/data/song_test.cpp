// The embedded menu song, read with a small Standard MIDI File reader of this test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/Assets.h"

namespace {

// One event as readEvents stores it. The deltas are summed, so tick counts from the start of the
// track, and deltaBytes keeps how long the delta was in the file, which the sum would otherwise
// lose. The tests reach events through song(), which parses the whole file once.
struct Event {
    std::uint32_t tick = 0;
    int deltaBytes = 0;
    std::uint8_t status = 0;         // 0xFF for meta events
    std::uint8_t metaType = 0;       // meta events only
    std::vector<std::uint8_t> data;  // the bytes after the status (after type and length)
};

struct Chunk {
    std::vector<Event> events;
};

// trackCount is what the header claims, while tracks holds the chunks really found; FileLayout
// checks both.
struct Song {
    std::uint32_t headerLength = 0;
    int format = 0, trackCount = 0, division = 0;
    std::vector<Chunk> tracks;
};

// A cursor over the bytes from pos up to, but not including, end. Running past the end throws, so
// a truncated file shows up as a failed ASSERT_NO_THROW and not as a wild read. The creator must
// keep end within the bytes.
class Reader {
  public:
    Reader(data::Bytes bytes, std::size_t pos, std::size_t end)
        : bytes_(bytes), pos_(pos), end_(end) {}
    std::uint8_t byte() {
        if (pos_ >= end_) throw std::runtime_error("read past the end");
        return bytes_[pos_++];
    }
    // Most significant byte first, as MIDI files store numbers: 0x00 0xC0 gives 192. Four bytes
    // are the most that fit the result.
    std::uint32_t big(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | byte();
        return v;
    }
    std::string text(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(byte());
        return s;
    }
    void skip(std::size_t n) {
        // Compared with what is left, since pos_ + n could wrap around for a huge n.
        if (n > end_ - pos_) throw std::runtime_error("skip past the end");
        pos_ += n;
    }
    std::size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ == end_; }

  private:
    data::Bytes bytes_;
    std::size_t pos_, end_;
};

// Reads one track chunk's events; every event must carry its own status byte.
Chunk readEvents(Reader r) {
    Chunk chunk;
    std::uint32_t tick = 0;
    while (!r.atEnd()) {
        Event e;
        std::uint32_t delta = 0;
        std::uint8_t b;
        // A delta has seven bits per byte, and a set top bit means another byte follows. 0x81 0x40
        // gives 1 * 128 + 64 = 192 with deltaBytes 2.
        do {
            b = r.byte();
            delta = delta << 7 | (b & 0x7F);
            ++e.deltaBytes;
        } while (b & 0x80);
        tick += delta;
        e.tick = tick;
        e.status = r.byte();
        // MIDI files may leave out a repeated status byte; this reader refuses that, so a file
        // using it fails to parse.
        if (e.status < 0x80) throw std::runtime_error("data byte where a status is due");
        if (e.status == 0xFF) {
            e.metaType = r.byte();
            int length = r.byte();
            for (int i = 0; i < length; ++i) e.data.push_back(r.byte());
        } else if (e.status >= 0xF0) {
            throw std::runtime_error("system event");
        } else {
            // The mask drops the channel and the bit that tells Cn from Dn: 0xC1 and 0xD3 both
            // become 0xC0 and take one byte, while 0x91 becomes 0x80 and takes two.
            int count = (e.status & 0xE0) == 0xC0 ? 1 : 2;  // Cn and Dn carry one byte
            for (int i = 0; i < count; ++i) e.data.push_back(r.byte());
        }
        chunk.events.push_back(e);
    }
    return chunk;
}

Song readSong(data::Bytes bytes) {
    Song song;
    Reader r(bytes, 0, bytes.size());
    if (r.text(4) != "MThd") throw std::runtime_error("no MThd");
    song.headerLength = r.big(4);
    song.format = static_cast<int>(r.big(2));
    song.trackCount = static_cast<int>(r.big(2));
    song.division = static_cast<int>(r.big(2));
    while (!r.atEnd()) {
        if (r.text(4) != "MTrk") throw std::runtime_error("no MTrk");
        std::uint32_t length = r.big(4);
        if (length >= 65536) throw std::runtime_error("track chunk too long");
        std::size_t start = r.pos();
        // Skipping first proves that the chunk lies inside the file before a second Reader is set
        // up on it. That Reader ends with the chunk, so an event running over the chunk's end
        // throws instead of eating into the next track.
        r.skip(length);
        song.tracks.push_back(readEvents(Reader(bytes, start, start + length)));
    }
    return song;
}

// Parsed on the first call and shared by the tests. If readSong throws, the static stays
// uninitialised and the next call tries again, which is why each test begins with
// ASSERT_NO_THROW(song()).
const Song& song() {
    static const Song s = readSong(data::menuSong());
    return s;
}

// Takes ints so that run-time values such as t.channel can stand in the braces without a narrowing
// error.
std::vector<std::uint8_t> bytesOf(std::initializer_list<int> list) {
    return std::vector<std::uint8_t>(list.begin(), list.end());
}

TEST(MenuSong, FileLayout) {
    ASSERT_EQ(data::menuSong().size(), 24434u);
    ASSERT_NO_THROW(song());
    EXPECT_EQ(song().headerLength, 6u);
    EXPECT_EQ(song().format, 1);
    EXPECT_EQ(song().trackCount, 8);
    EXPECT_EQ(song().division, 192);
    EXPECT_EQ(song().tracks.size(), 8u);
}

TEST(MenuSong, TempoAndProgramTracks) {
    ASSERT_NO_THROW(song());
    const auto& tempo = song().tracks.at(0).events;
    ASSERT_EQ(tempo.size(), 3u);
    EXPECT_EQ(tempo[0].metaType, 0x58);
    // Time signature: 4 over 2 to the power 2, which is 4/4.
    EXPECT_EQ(tempo[0].data, bytesOf({0x04, 0x02, 0x18, 0x08}));
    EXPECT_EQ(tempo[1].metaType, 0x51);
    // Microseconds per quarter note: 0x08A315 = 566037, about 106 beats a minute.
    EXPECT_EQ(tempo[1].data, bytesOf({0x08, 0xA3, 0x15}));
    EXPECT_EQ(tempo[2].metaType, 0x2F);

    const auto& programs = song().tracks.at(1).events;
    ASSERT_EQ(programs.size(), 7u);
    EXPECT_EQ(programs[0].status, 0xFF);
    EXPECT_EQ(programs[0].metaType, 0x01);
    EXPECT_EQ(std::string(programs[0].data.begin(), programs[0].data.end()), "PROGRAMS");
    // Status and program in file order; the low digit of the status is the channel, so 0xC1
    // selects program 107 on channel 1.
    const int expected[5][2] = {{0xC1, 107}, {0xC4, 49}, {0xC3, 69}, {0xC5, 69}, {0xC2, 49}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(programs[i + 1].status, expected[i][0]);
        EXPECT_EQ(programs[i + 1].data, bytesOf({expected[i][1]}));
    }
    EXPECT_EQ(programs[6].metaType, 0x2F);
    for (const auto* track : {&tempo, &programs})
        for (const Event& e : *track) EXPECT_EQ(e.tick, 0u);
}

// index is the position in Song::tracks, and channel counts from 0 as in the status byte. end is
// the tick of the end-of-track event, and noteAtZero tells whether the first note event comes at
// tick 0.
struct NoteTrack {
    int index, channel;
    const char* text;
    int lowest, highest;
    std::uint32_t end;
    bool noteAtZero;
};

// The names keep their padding to eight characters. The latest end, 36863, is one tick short of
// 192 quarter notes of 192 ticks (36864), or 48 bars of 4/4.
const NoteTrack kNoteTracks[] = {
    {2, 1, "theme   ", 69, 90, 36815, false}, {3, 3, "BASS    ", 38, 57, 36784, false},
    {4, 4, "tenusBAS", 33, 52, 36835, true},  {5, 2, "MUTES   ", 67, 80, 36784, false},
    {6, 5, "bassth**", 33, 40, 36815, false}, {7, 9, "PERCU   ", 36, 73, 36863, true},
};

TEST(MenuSong, NoteTracks) {
    ASSERT_NO_THROW(song());
    for (const NoteTrack& t : kNoteTracks) {
        SCOPED_TRACE(t.text);
        const auto& events = song().tracks.at(t.index).events;
        // Channel prefix, name, at least one note event and the end of track; the fixed indexes
        // below rely on this.
        ASSERT_GE(events.size(), 4u);
        EXPECT_EQ(events[0].metaType, 0x20);
        EXPECT_EQ(events[0].data, bytesOf({t.channel}));
        EXPECT_EQ(events[1].metaType, 0x01);
        EXPECT_EQ(std::string(events[1].data.begin(), events[1].data.end()), t.text);
        EXPECT_EQ(events[0].tick + events[1].tick, 0u);
        EXPECT_EQ(events.back().metaType, 0x2F);
        EXPECT_EQ(events.back().tick, t.end);

        int lowest = 127, highest = 0;
        // Leaves out the two leading meta events and the closing one.
        for (std::size_t i = 2; i + 1 < events.size(); ++i) {
            const Event& e = events[i];
            // Only note-on events are allowed, so a note is ended by a note-on with velocity 0, as
            // the next test reads it.
            ASSERT_EQ(e.status, 0x90 | t.channel) << "event " << i << " at tick " << e.tick;
            lowest = std::min<int>(lowest, e.data[0]);
            highest = std::max<int>(highest, e.data[0]);
        }
        EXPECT_EQ(lowest, t.lowest);
        EXPECT_EQ(highest, t.highest);
        EXPECT_EQ(events[2].tick == 0, t.noteAtZero);
    }
}

// Every delta time is one or two bytes, every note that starts is ended before its track
// ends, and the melodic channels, which an FM channel plays one note at a time, never hold
// two notes at once: an end always names the note that sounds.
TEST(MenuSong, NotesAreClosedAndMonophonic) {
    ASSERT_NO_THROW(song());
    for (const Chunk& track : song().tracks) {
        for (const Event& e : track.events) {
            EXPECT_GE(e.deltaBytes, 1);
            EXPECT_LE(e.deltaBytes, 2);
        }
    }
    for (const NoteTrack& t : kNoteTracks) {
        SCOPED_TRACE(t.text);
        // A multiset, because the percussion track may start a note again while it still sounds.
        std::multiset<int> sounding;
        for (const Event& e : song().tracks.at(t.index).events) {
            if (e.status == 0xFF) continue;
            int note = e.data[0];
            if (e.data[1] > 0) {
                if (t.channel != 9) {
                    EXPECT_TRUE(sounding.empty()) << "overlap at " << e.tick;
                }
                sounding.insert(note);
            } else {
                auto it = sounding.find(note);
                ASSERT_NE(it, sounding.end())
                    << "note " << note << " ended at " << e.tick << " was not sounding";
                // Erasing through the iterator removes one instance; erasing by value would drop
                // all equal notes at once.
                sounding.erase(it);
            }
        }
        EXPECT_TRUE(sounding.empty());
    }
}

}  // namespace
