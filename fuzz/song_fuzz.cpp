// Any bytes as a song: the player's loadSong through playSong, then a minute of song ticks
// on the speaker, the FM chip or the MPU-401.
//
// Input: byte 0 picks the device, byte 1 the repeat count; the rest is the song.
#include <cstddef>
#include <cstdint>

#include "data/Assets.h"
#include "fuzz/FuzzSupport.h"
#include "sound/Sound.h"
#include "tests/support/TestMachine.h"
#include "timing/Timer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::Bytes in({data, size});
    static constexpr std::uint16_t kMasks[3] = {sound::kSpeakerDevice, 1 << sound::kFmDevice,
                                                1 << sound::kMpuDevice};
    const std::uint16_t mask = kMasks[in.next() % 3];
    const std::uint8_t repeats = in.next();
    const auto song = in.rest();

    testsupport::TestMachine t;
    timing::Timer timer(t.pc);
    sound::Sound sound(t.pc, timer);
    const std::uint16_t found = sound.layer().detectSoundDevices();
    sound.layer().selectSoundDevice(found & mask);

    sound::MidiPlayer& player = sound.player();
    player.playSong(song, data::instrumentBank(), repeats);
    // The song job is called here, not from the timer (which is not installed): as many
    // calls as a minute at the song's rate, or at the menu song's when it was refused.
    const int rate = player.state().rate > 0 ? player.state().rate : 339;
    for (int call = 0; call < 60 * rate; ++call) {
        player.songTick();
        const sound::SequencerState& state = player.state();
        fuzzsupport::require(state.trackCount <= sound::kMaxTracks, "at most 16 tracks");
        fuzzsupport::require(state.liveTracks <= static_cast<int>(state.trackCount),
                             "no more live tracks than tracks");
    }
    for (int i = 0; i < player.state().trackCount; ++i) {
        const sound::TrackState& track = player.track(i);
        fuzzsupport::require(track.readPosition <= track.chunkEnd && track.chunkEnd <= song.size(),
                             "a track is read inside its chunk");
    }
    fuzzsupport::require(player.state().rate >= 0 && player.state().rate < 500,
                         "a rate the scheduler takes");
    sound.stopSound();
    return 0;
}
