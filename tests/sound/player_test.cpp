/*
 * Builds small MIDI files in memory, plays them and checks which events reach a recording device,
 * on which song tick, and at what timer rate. play() starts a song and runs its time-0 events at
 * once; tick() then stands in for the scheduler by calling songTick() directly, while the last
 * case lets the real timer do it. The device's call number is the clock of these tests: 0 means
 * inside playSong, and tick() raises it before each call. It is not reset by a new song, so cases
 * that play several compare with the current number.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "data/Assets.h"
#include "sound/MidiPlayer.h"
#include "tests/sound/SoundFakes.h"
#include "timing/Timer.h"

namespace {

using soundtest::ByteVector;
using soundtest::smf;

// A music device that keeps what reaches it, with the number of the song tick it came in.
class RecordingDevice : public sound::MusicDevice {
  public:
    struct Event {
        int call;
        ByteVector bytes;
        // Memberwise equality lets whole event lists be compared, so a wrong tick, order or byte
        // fails alike.
        bool operator==(const Event&) const = default;
    };

    explicit RecordingDevice(testsupport::TestMachine& m) : machine_(m) {}

    void resetDevice() override {
        ++resets;
        // Counted apart from the total, so a test can tell resets made during a repeat from the
        // one in playSong.
        resetsWithInterruptsOff += machine_.interruptsEnabled() ? 0 : 1;
    }
    void sendChannelMessage(std::uint8_t status, sound::TrackReader& track) override {
        ByteVector bytes = {status};
        for (std::size_t i = 0; i < sound::channelMessageDataBytes(status); ++i) {
            bytes.push_back(track.nextByte());
        }
        // A message whose data ran past its chunk is dropped here, so cut-off notes do not show up
        // in the event lists.
        if (!track.ranOut()) events.push_back({call, bytes});
        // Runs after the event is stored, so a hook that calls back into the player already finds
        // it in the list.
        if (onMessage) onMessage();
    }
    void sendSysEx(sound::TrackReader& track) override { counted(0xF0, track); }
    void sendEscapePacket(sound::TrackReader& track) override { counted(0xF7, track); }
    // Keeping the address rather than the contents lets a test prove that the caller's own bank
    // arrived.
    void useInstrumentBank(sound::Bytes bank) override { banks.push_back(bank.data()); }

    int call = 0;
    int resets = 0;
    int resetsWithInterruptsOff = 0;
    std::vector<Event> events;
    std::vector<const std::uint8_t*> banks;
    std::function<void()> onMessage;

  private:
    void counted(std::uint8_t status, sound::TrackReader& track) {
        ByteVector bytes = {status};
        // The length byte is read but left out of the event: F0 02 41 F7 is stored as F0 41 F7.
        const std::uint8_t count = track.nextByte();
        for (std::uint8_t i = 0; i < count; ++i) bytes.push_back(track.nextByte());
        events.push_back({call, bytes});
    }
    testsupport::TestMachine& machine_;
};

using Events = std::vector<RecordingDevice::Event>;

// Holds no delta time; callers put one in front, as in {0x00}, kEnd.
const ByteVector kEnd = {0xFF, 0x2F, 0x00};

ByteVector cat(std::initializer_list<ByteVector> parts) {
    ByteVector out;
    for (const ByteVector& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

ByteVector tempoEvent(std::uint32_t us) {
    // The tempo is three bytes, high byte first: 500000 is 0x07A120, giving 07 A1 20. Bits above
    // the 24th are lost, so 0xFFFFFF is the largest value.
    return {0xFF,
            0x51,
            0x03,
            static_cast<std::uint8_t>(us >> 16),
            static_cast<std::uint8_t>(us >> 8),
            static_cast<std::uint8_t>(us)};
}

struct PlayerFixture : ::testing::Test {
    void play(const ByteVector& bytes, std::uint16_t repeats = 1) {
        // Copied into the fixture because callers pass temporaries, while the track bytes are
        // needed again on later ticks.
        song = bytes;
        player.playSong(song, bank, repeats);
    }
    // Runs song ticks as the scheduler would, numbering them from 1.
    void tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            // Raised before the call, so events of the first tick carry 1 and 0 stays reserved for
            // playSong.
            ++device.call;
            player.songTick();
        }
    }

    testsupport::TestMachine tm;
    timing::Timer timer{tm.pc};
    RecordingDevice device{tm};
    sound::MidiPlayer player{tm.pc, timer, device};
    ByteVector song;
    const ByteVector bank = {1, 0};
};

TEST_F(PlayerFixture, TimeZeroEventsRunInsidePlaySongAndTheTempoSetsTheRate) {
    play(smf({cat({{0x00}, tempoEvent(500000), {0x00}, kEnd}),
              {0x00, 0xC1, 0x05, 0x00, 0x91, 0x40, 0x64, 0x60, 0x91, 0x40, 0x00, 0x00, 0xFF, 0x2F,
               0x00}}));
    EXPECT_EQ(device.events, (Events{{0, {0xC1, 0x05}}, {0, {0x91, 0x40, 0x64}}}));
    EXPECT_EQ(device.resets, 1);
    EXPECT_EQ(device.banks, (std::vector<const std::uint8_t*>{bank.data()}));
    EXPECT_EQ(player.state().rate, 192);  // 96 * 3906 / (500000 / 256)
    EXPECT_EQ(timer.getTimerSlotRate(0), 192);
}

TEST_F(PlayerFixture, MenuSongRunsAt339WithItsTimeZeroEventsSent) {
    player.playSong(data::menuSong(), data::instrumentBank(), 30000);
    EXPECT_EQ(player.state().rate, 339);
    EXPECT_EQ(timer.getTimerSlotRate(0), 339);
    // A live track is one that has not yet reached its end, so tracks ending at time 0 are gone by
    // the time playSong returns.
    EXPECT_EQ(player.state().liveTracks, 6);  // tracks 0 and 1 end at time 0
    EXPECT_EQ(device.events, (Events{{0, {0xC1, 107}},
                                     {0, {0xC4, 49}},
                                     {0, {0xC3, 69}},
                                     {0, {0xC5, 69}},
                                     {0, {0xC2, 49}},
                                     {0, {0x94, 33, 72}},
                                     {0, {0x99, 36, 112}},
                                     {0, {0x99, 69, 60}}}));
    const std::vector<int> prefixes = {0, 0, 1, 3, 4, 2, 5, 9};
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(player.track(t).channelPrefix, prefixes[static_cast<std::size_t>(t)]);
}

TEST_F(PlayerFixture, RateComesFromTheStartingTempoAndLaterTempoEventsLeaveIt) {
    play(smf({cat({{0x0A}, tempoEvent(250000), {0x00}, kEnd})}, 120));
    // With no tempo event at time 0 the rate equals the division, which fits a starting tempo of
    // 1,000,000: 1000000 / 256 = 3906, and 120 * 3906 / 3906 = 120.
    EXPECT_EQ(player.state().rate, 120);
    tick(10);
    // The new tempo is stored on tick 10, yet the timer slot keeps its rate.
    EXPECT_EQ(player.state().tempoUs, 250000u);
    EXPECT_EQ(timer.getTimerSlotRate(0), 120);
}

TEST_F(PlayerFixture, RatesThatCannotBeComputedOrScheduledRefuseTheSong) {
    struct Case {
        const char* what;
        std::uint16_t division;
        std::uint32_t tempoUs;
        std::int16_t rate;
    };
    // The rate is division * 3906 / (tempo / 256) in whole numbers. Tempo 255 makes the divisor 0;
    // 2048 gives 3906 / 8 = 488; division 249 gives 249 * 3906 / 1953 = 498, which is accepted,
    // while 250 gives 500, which is not. 0xFFFFFF gives 3906 / 65535 = 0.
    const std::vector<Case> cases = {
        {"tempo below 256", 96, 255, 0}, {"tempo 256 gives 3906", 1, 256, 0},
        {"tempo 2048", 1, 2048, 488},    {"rate 498", 249, 500000, 498},
        {"rate 500", 250, 500000, 0},    {"rate rounds down to 0", 1, 0xFFFFFF, 0},
    };
    for (const Case& c : cases) {
        device.resets = 0;
        device.events.clear();
        play(smf({cat({{0x00},
                       tempoEvent(c.tempoUs),
                       {0x00, 0x91, 0x40, 0x64, 0x10, 0x91, 0x40, 0x00, 0x00},
                       kEnd})},
                 c.division));
        const bool refused = c.rate == 0;
        EXPECT_EQ(player.state().rate, refused ? 0 : c.rate) << c.what;
        EXPECT_EQ(timer.getTimerSlotRate(0), refused ? 0 : c.rate) << c.what;
        // A refused song's time-0 note is silenced at once.
        EXPECT_EQ(device.resets, refused ? 2 : 1) << c.what;
        // An accepted song still has its track, since the note's release waits until tick 16.
        EXPECT_EQ(player.state().liveTracks, refused ? 0 : 1) << c.what;
    }
}

TEST_F(PlayerFixture, EventsRunOnTheTickOfTheirTime) {
    // Deltas 1, 2 (two events at once), 0x84 0xA2 0x70 = 70,000.
    play(smf({{0x01, 0x91, 0x40, 0x64, 0x02, 0x91, 0x41, 0x64, 0x00, 0x91, 0x42,
               0x64, 0x84, 0xA2, 0x70, 0x91, 0x43, 0x64, 0x00, 0xFF, 0x2F, 0x00}}));
    EXPECT_TRUE(device.events.empty());
    // The last delta does not fit in 16 bits, so a time counter cut to that width would play the
    // note far too early: 3 + 70000 = 70003.
    tick(70003);
    EXPECT_EQ(device.events, (Events{{1, {0x91, 0x40, 0x64}},
                                     {3, {0x91, 0x41, 0x64}},
                                     {3, {0x91, 0x42, 0x64}},
                                     {70003, {0x91, 0x43, 0x64}}}));
    EXPECT_EQ(player.state().liveTracks, 0);
}

TEST_F(PlayerFixture, TheSongRepeatsOneCallAfterItsLastTrackEnded) {
    // Track 0 ends at tick 5, track 1 at tick 10.
    play(smf({{0x05, 0xFF, 0x2F, 0x00},
              {0x00, 0x91, 0x40, 0x64, 0x01, 0x92, 0x40, 0x64, 0x09, 0x91, 0x40, 0x00, 0x00, 0xFF,
               0x2F, 0x00}}),
         3);
    // Each play takes ten calls, because the repeat folds times 0 and 1 into one. Three plays end
    // on call 30, and call 31 finds nothing left and takes the job off the timer.
    tick(31);
    EXPECT_EQ(device.events, (Events{{0, {0x91, 0x40, 0x64}},
                                     {1, {0x92, 0x40, 0x64}},
                                     {10, {0x91, 0x40, 0x00}},
                                     // The repeat runs time 0 and time 1 in one call.
                                     {11, {0x91, 0x40, 0x64}},
                                     {11, {0x92, 0x40, 0x64}},
                                     {20, {0x91, 0x40, 0x00}},
                                     {21, {0x91, 0x40, 0x64}},
                                     {21, {0x92, 0x40, 0x64}},
                                     {30, {0x91, 0x40, 0x00}}}));
    // playSong and the two repeats reset the device, the repeats with interrupts off;
    // the end of the last play does not.
    EXPECT_EQ(device.resets, 3);
    // Interrupts are off while a repeat sets the tracks up again, and must be on once more
    // afterwards.
    EXPECT_EQ(device.resetsWithInterruptsOff, 2);
    EXPECT_TRUE(tm.interruptsEnabled());
    EXPECT_EQ(timer.getTimerSlotRate(0), 0);
    EXPECT_EQ(player.state().repeatsLeft, 0);
}

TEST_F(PlayerFixture, RepeatCountOnePlaysOnceAndLeavesTheLastNoteSounding) {
    play(smf({{0x00, 0x91, 0x40, 0x64, 0x05, 0xFF, 0x2F, 0x00}}), 1);
    tick(5);
    // The track has ended on tick 5, but the job stays scheduled until the next call notices that
    // no track is left.
    EXPECT_EQ(timer.getTimerSlotRate(0), 96);
    tick(1);
    EXPECT_EQ(timer.getTimerSlotRate(0), 0);
    EXPECT_EQ(device.events, (Events{{0, {0x91, 0x40, 0x64}}}));
    EXPECT_EQ(device.resets, 1);
}

TEST_F(PlayerFixture, RefusedSongsCountTheirRepeatsDownInSilence) {
    const ByteVector track = {0x00, 0x91, 0x40, 0x64, 0x00, 0xFF, 0x2F, 0x00};
    ByteVector badTrackTag = smf({track});
    // The header takes 14 bytes, so 14 + 3 is the last letter of the first track tag.
    badTrackTag[14 + 3] = 'x';
    ByteVector longTrack = smf({track});
    // Track lengths are stored high byte first from offset 14 + 4, so this byte adds 0x10000 to
    // the real length of 8.
    longTrack[14 + 5] = 0x01;  // length 0x10008
    ByteVector badHeaderLength = smf({track});
    badHeaderLength[7] = 7;
    struct Case {
        const char* what;
        ByteVector song;
    };
    const std::vector<Case> cases = {
        {"no tracks", smf({}, 96, 1, 0)},
        {"17 tracks", smf({track}, 96, 1, 17)},
        {"format 2", smf({track}, 96, 2)},
        {"SMPTE division", smf({track}, 0xE728)},
        {"header length 7", badHeaderLength},
        {"track tag", badTrackTag},
        {"track of 65,536 bytes or more", longTrack},
        {"too short", {'M', 'T', 'h', 'd'}},
    };
    for (const Case& c : cases) {
        device.events.clear();
        play(c.song, 3);
        EXPECT_EQ(player.state().liveTracks, 0) << c.what;
        tick(2);
        // Each call uses up one repeat of a song with no live tracks: from 3, two calls leave 1
        // and the third leaves 0.
        EXPECT_EQ(player.state().repeatsLeft, 1) << c.what;
        tick(1);
        EXPECT_EQ(player.state().repeatsLeft, 0) << c.what;
        EXPECT_TRUE(device.events.empty()) << c.what;
    }
    // Format 0 is as good as format 1.
    play(smf({track}, 96, 0));
    // The call number still holds the ticks of the refused songs, so the time-0 note carries that
    // number instead of 0.
    EXPECT_EQ(device.events, (Events{{device.call, {0x91, 0x40, 0x64}}}));
}

TEST_F(PlayerFixture, MetaAndStrayBytesAreHandledInTheTrack) {
    play(smf({{0x00, 0x40, 0x41,                         // a data byte where a status is due
               0x00, 0xFF, 0x01, 0x03, 'a',  'b',  'c',  // text
               0x00, 0xFF, 0x20, 0x01, 0x07,             // channel prefix 7
               0x00, 0xF0, 0x02, 0x41, 0xF7,             // system exclusive
               0x00, 0xF7, 0x01, 0xF8,                   // escape
               0x00, 0x91, 0x40, 0x64, 0x00, 0xFF, 0x2F, 0x00}}));
    // The two stray data bytes yield no event and cost no time, since everything after them still
    // arrives at time 0. Text and channel prefix are handled by the player and do not reach the
    // device.
    EXPECT_EQ(device.events,
              (Events{{0, {0xF0, 0x41, 0xF7}}, {0, {0xF7, 0xF8}}, {0, {0x91, 0x40, 0x64}}}));
    EXPECT_EQ(player.track(0).channelPrefix, 7);
}

TEST_F(PlayerFixture, AChunkCutShortEndsItsTrackWithoutReadingTheNext) {
    // Track 0 stops in the middle of a note-on; track 1 follows directly.
    play(smf({{0x00, 0x91, 0x40}, {0x00, 0x92, 0x50, 0x64, 0x03, 0x92, 0x50, 0x00}}), 2);
    // Reading on past the chunk would take the 'M' of the next track tag as the note's velocity.
    EXPECT_EQ(player.state().liveTracks, 1);
    EXPECT_EQ(device.events, (Events{{0, {0x92, 0x50, 0x64}}}));
    tick(3);  // track 1 ends where its chunk ends, after its last event
    EXPECT_EQ(player.state().liveTracks, 0);
    EXPECT_EQ(device.events.back(), (RecordingDevice::Event{3, {0x92, 0x50, 0x00}}));
    // Neither track has an end-of-track event, yet the song still repeats: running out of chunk
    // counts as an ending.
    tick(1);
    EXPECT_EQ(device.events.back(), (RecordingDevice::Event{4, {0x92, 0x50, 0x64}}));

    // A chunk that claims more bytes than the song has ends with the song.
    ByteVector claimsMore = smf({{0x00, 0x91, 0x40, 0x64}});
    // The low length byte now claims 64 bytes where 4 exist. The complete note is still played
    // before the track ends.
    claimsMore[14 + 7] = 0x40;
    device.events.clear();
    play(claimsMore);
    EXPECT_EQ(device.events, (Events{{device.call, {0x91, 0x40, 0x64}}}));
    EXPECT_EQ(player.state().liveTracks, 0);
}

TEST_F(PlayerFixture, AnEndOfTrackBeforeItsChunksEndEndsTheTrackThere) {
    // Track 0 ends with bytes of its chunk left over (a note that is never played); track
    // 1 begins where the chunk's length says, not after the end-of-track event.
    play(smf({{0x00, 0x91, 0x40, 0x64, 0x02, 0xFF, 0x2F, 0x00, 0x00, 0x92, 0x41, 0x64},
              {0x00, 0x93, 0x42, 0x64, 0x04, 0xFF, 0x2F, 0x00}}),
         2);
    EXPECT_EQ(device.events, (Events{{0, {0x91, 0x40, 0x64}}, {0, {0x93, 0x42, 0x64}}}));
    // Track 1's note at time 0 shows that its start was found from the chunk length, past the four
    // unused bytes of track 0.
    EXPECT_EQ(player.state().liveTracks, 2);
    tick(2);
    EXPECT_EQ(player.state().liveTracks, 1) << "track 0 ends at its end-of-track event";
    tick(2);
    EXPECT_EQ(player.state().liveTracks, 0);
    EXPECT_EQ(device.events, (Events{{0, {0x91, 0x40, 0x64}}, {0, {0x93, 0x42, 0x64}}}))
        << "nothing after an end-of-track event is played";
}

TEST_F(PlayerFixture, ASongTickIsNeverEnteredAgainWhileItRuns) {
    play(smf({{0x01, 0x91, 0x40, 0x64, 0x00, 0xFF, 0x2F, 0x00},
              {0x02, 0x92, 0x41, 0x64, 0x00, 0xFF, 0x2F, 0x00}}));
    bool nested = false;
    std::size_t eventsAfterNestedCall = 0;
    device.onMessage = [&] {  // a tick arriving during a slow one
        // The catch-up event fires this hook again, and without the guard it would add another
        // tick.
        if (nested) return;
        nested = true;
        player.songTick();
        // Taken right after the nested call returns: a count of 2 here would mean that the inner
        // call had run track 1's event itself.
        eventsAfterNestedCall = device.events.size();
    };
    tick(1);
    EXPECT_EQ(eventsAfterNestedCall, 1u) << "the nested call ran nothing itself";
    // The running call then caught up on the nested call's tick.
    EXPECT_EQ(device.events, (Events{{1, {0x91, 0x40, 0x64}}, {1, {0x92, 0x41, 0x64}}}));
    EXPECT_EQ(player.state().liveTracks, 0);
}

TEST_F(PlayerFixture, StopSongTakesTheJobOffAndSilences) {
    play(smf({{0x00, 0x91, 0x40, 0x64, 0x60, 0xFF, 0x2F, 0x00}}));
    player.stopSong();
    EXPECT_EQ(timer.getTimerSlotRate(0), 0);
    // One reset comes from playSong and one from stopSong, which silences the note still held.
    EXPECT_EQ(device.resets, 2);
}

TEST_F(PlayerFixture, TheSchedulerCallsTheSongJobAtItsRate) {
    // Nothing here calls songTick() directly, so the song advances only through the installed
    // timer.
    timer.installTimer();
    // Division 100 without a tempo event: 100 ticks a second; an event at tick 50.
    play(smf({{0x32, 0x91, 0x40, 0x64, 0x00, 0xFF, 0x2F, 0x00}}, 100));
    const machine::Clocks start = tm.pc.now();
    // At 100 ticks a second, tick 50 falls near 500 ms. Checking 20 ms, or two ticks, on either
    // side allows for where the song start falls between timer interrupts.
    tm.runUntil(start + machine::msToClocks(480));
    EXPECT_TRUE(device.events.empty());
    tm.runUntil(start + machine::msToClocks(520));
    EXPECT_EQ(device.events.size(), 1u);
    timer.removeTimer();
}

}  // namespace
