// A Standard MIDI File played offline through the General MIDI synthesizer: what the
// host measures a SoundFont's loudness on.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "soundfont/GmSynth.h"

namespace soundfont {

using machine::kPitHz;

namespace {

// One byte of the song at its absolute tick; the tracks' bytes all go into one list, which is
// later sorted by tick.
struct TimedByte {
    std::uint64_t tick = 0;
    std::uint32_t order = 0;  // in the file: ties keep it
    std::uint8_t byte = 0;
};

// Most significant byte first. There is no bounds check, so the caller must know that `at + bytes`
// lies within the span.
std::uint32_t bigEndian(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// Every byte the song sends, by tick, and its tempo changes as (tick, microseconds per
// quarter note). Reading stops at whatever does not fit the format.
void readSong(std::span<const std::uint8_t> song, std::vector<TimedByte>& bytes,
              std::vector<std::pair<std::uint64_t, std::uint32_t>>& tempos,
              std::uint32_t& division) {
    if (song.size() < 14 || !std::equal(song.begin(), song.begin() + 4, "MThd")) return;
    const std::uint32_t tracks = bigEndian(song, 10, 2);
    division = bigEndian(song, 12, 2);
    // With bit 15 set the division does not count ticks per quarter note, so no event is read.
    if (division == 0 || (division & 0x8000) != 0) return;
    // The header's own length field places the first track: a length of 6 gives 14.
    std::size_t at = 8 + bigEndian(song, 4, 4);
    std::uint32_t order = 0;
    for (std::uint32_t t = 0; t < tracks && at + 8 <= song.size(); ++t) {
        if (!std::equal(song.begin() + static_cast<std::ptrdiff_t>(at),
                        song.begin() + static_cast<std::ptrdiff_t>(at) + 4, "MTrk"))
            return;
        // A chunk length that runs past the file is cut to the file's end, so a truncated track
        // still yields the events it has.
        const std::size_t end = std::min(song.size(), at + 8 + bigEndian(song, at + 4, 4));
        std::size_t p = at + 8;
        std::uint64_t tick = 0;
        std::uint8_t running = 0;
        // Seven bits a byte, high bit meaning more follow, at most four bytes: 0x81 0x48 gives 1 *
        // 128 + 72 = 200. It also reads system-exclusive lengths below.
        const auto delta = [&] {
            std::uint32_t v = 0;
            for (int i = 0; i < 4 && p < end; ++i) {
                const std::uint8_t b = song[p++];
                v = (v << 7) | (b & 0x7F);
                if ((b & 0x80) == 0) break;
            }
            return v;
        };
        while (p < end) {
            tick += delta();
            if (p >= end) break;
            std::uint8_t status = song[p];
            if (status < 0x80) {
                status = running;  // running status: the data byte stays where it is
            } else {
                ++p;
            }
            if (status == 0xFF) {
                if (p + 1 >= end) break;
                const std::uint8_t type = song[p];
                const std::uint8_t length = song[p + 1];
                p += 2;
                if (type == 0x51 && length == 3 && p + 3 <= end)
                    tempos.emplace_back(tick, bigEndian(song, p, 3));
                if (type == 0x2F) break;
                p += length;
            } else if (status == 0xF0 || status == 0xF7) {
                const std::uint32_t length = delta();
                // The length does not count the 0xF0, so it is sent separately; an 0xF7 event
                // sends its data alone.
                if (status == 0xF0) bytes.push_back({tick, order++, 0xF0});
                for (std::uint32_t i = 0; i < length && p < end; ++i)
                    bytes.push_back({tick, order++, song[p++]});
            } else if (status >= 0x80) {
                running = status;
                // The mask catches 0xC0 and 0xD0 together, the two kinds with one data byte; 0xE0
                // stays 0xE0 and gets two.
                const int data = (status & 0xE0) == 0xC0 ? 1 : 2;
                bytes.push_back({tick, order++, status});
                for (int i = 0; i < data && p < end; ++i)
                    bytes.push_back({tick, order++, song[p++]});
            } else {
                break;
            }
        }
        // Leaving the loop early gives up only the rest of this track; the next chunk is still
        // read.
        at = end;
    }
}

}  // namespace

std::vector<std::int16_t> GmSynth::renderSong(const std::filesystem::path& soundFont,
                                              std::span<const std::uint8_t> song, double seconds) {
    Mixer mixer;
    // Without a report the gain stays at 0 dB, so the SoundFont is heard at its own loudness.
    // Declared after the mixer it points to, the synthesizer is destroyed first.
    GmSynth synth(soundFont, &mixer);
    std::vector<std::int16_t> out;
    if (!synth.ready()) return out;
    std::vector<TimedByte> bytes;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> tempos;
    std::uint32_t division = 0;
    readSong(song, bytes, tempos, division);
    if (division == 0) return out;
    // Must be stable: a message's bytes share one tick, and reordering them would part a status
    // from its data.
    std::stable_sort(bytes.begin(), bytes.end(),
                     [](const TimedByte& a, const TimedByte& b) { return a.tick < b.tick; });
    std::stable_sort(tempos.begin(), tempos.end());
    const Clocks end = static_cast<Clocks>(seconds * kPitHz);
    // Ticks to clocks through the tempo changes (500,000 us a quarter note until one).
    std::size_t nextTempo = 0;
    std::uint64_t tempoTick = 0;
    double tempoUs = 0, usPerTick = 500'000.0 / division;
    for (const TimedByte& b : bytes) {
        // With division 480 and a change to 250,000 us at tick 480, tick 960 falls at 500,000 +
        // 480 * 520.83 = 750,000 us.
        while (nextTempo < tempos.size() && tempos[nextTempo].first <= b.tick) {
            tempoUs += static_cast<double>(tempos[nextTempo].first - tempoTick) * usPerTick;
            tempoTick = tempos[nextTempo].first;
            usPerTick = static_cast<double>(tempos[nextTempo].second) / division;
            ++nextTempo;
        }
        const double us = tempoUs + static_cast<double>(b.tick - tempoTick) * usPerTick;
        const auto at = static_cast<Clocks>(us * kPitHz / 1e6);
        // Times never decrease in the sorted list, so all later bytes are past the end too.
        if (at >= end) break;
        synth.midiByte(b.byte, at);
        // A byte due at this very frame stays queued until a later pull, as the synthesizer takes
        // only events before the end frame.
        mixer.pull(at, out);  // renders as it goes: the synthesizer's queue stays short
    }
    mixer.pull(end, out);
    return out;
}

}  // namespace soundfont
