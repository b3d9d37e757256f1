#!/usr/bin/python3
"""Checks the generated menu song with an independent MIDI reader (mido).

    check_song.py MENU_SONG.mid [--render OUT.wav]

Exit status 0 when every check passes (or, with a message, when mido is not installed),
1 when a check fails, 2 on bad usage. With --render the song is also played through
timidity into a wav file whose length is checked against one play of the song.
"""

import argparse
import array
import math
import os
import shutil
import subprocess
import sys
import wave

try:
    import mido
except ImportError:
    print("check_song: mido is not installed, song not checked (skipped)")
    sys.exit(0)

SIZE = 24434
PLAY_TICKS = 36863
SECONDS_PER_PLAY = PLAY_TICKS * 566037 / 192 / 1e6  # 108.67 s
# track: (channel prefix and channel, text, lowest, highest, end tick, a note at tick 0)
NOTE_TRACKS = {
    2: (1, "theme   ", 69, 90, 36815, False),
    3: (3, "BASS    ", 38, 57, 36784, False),
    4: (4, "tenusBAS", 33, 52, 36835, True),
    5: (2, "MUTES   ", 67, 80, 36784, False),
    6: (5, "bassth**", 33, 40, 36815, False),
    7: (9, "PERCU   ", 36, 73, 36863, True),
}

failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def timed(track):
    now = 0
    for message in track:
        now += message.time
        yield now, message


def check_conductor(song):
    tempo = [(t, m) for t, m in timed(song.tracks[0])]
    expect([m.type for _, m in tempo] == ["time_signature", "set_tempo", "end_of_track"],
           f"track 0 holds {[m.type for _, m in tempo]}")
    expect(all(t == 0 for t, _ in tempo), "track 0 has events after time 0")
    signature = tempo[0][1]
    expect((signature.numerator, signature.denominator, signature.clocks_per_click,
            signature.notated_32nd_notes_per_beat) == (4, 4, 24, 8), f"bad {signature}")
    expect(tempo[1][1].tempo == 566037, f"tempo {tempo[1][1].tempo}")

    programs = [(t, m) for t, m in timed(song.tracks[1])]
    expect(programs[0][1].type == "text" and programs[0][1].text == "PROGRAMS",
           "track 1 does not begin with the text PROGRAMS")
    changes = [(m.channel, m.program) for _, m in programs if m.type == "program_change"]
    expect(changes == [(1, 107), (4, 49), (3, 69), (5, 69), (2, 49)], f"programs {changes}")
    expect(len(programs) == 7 and programs[-1][1].type == "end_of_track",
           "track 1 holds more than the programs")
    expect(all(t == 0 for t, _ in programs), "track 1 has events after time 0")


def check_note_track(index, track):
    channel, text, lowest, highest, end, at_zero = NOTE_TRACKS[index]
    events = list(timed(track))
    where = f"track {index} ({text.strip()})"
    expect(events[0][1].type == "channel_prefix" and events[0][1].channel == channel,
           f"{where}: no channel prefix {channel} first")
    expect(events[1][1].type == "text" and events[1][1].text == text, f"{where}: text")
    expect(events[-1][1].type == "end_of_track" and events[-1][0] == end,
           f"{where}: ends at {events[-1][0]}, not {end}")
    notes = [(t, m) for t, m in events[2:-1]]
    kinds = {m.type for _, m in notes}
    expect(kinds == {"note_on"}, f"{where}: holds {kinds}")
    expect(all(m.channel == channel for _, m in notes), f"{where}: other channels")
    pitches = [m.note for _, m in notes]
    expect((min(pitches), max(pitches)) == (lowest, highest),
           f"{where}: notes {min(pitches)}..{max(pitches)}, not {lowest}..{highest}")
    expect((notes[0][0] == 0) == at_zero, f"{where}: first note at tick {notes[0][0]}")
    starts = sum(1 for _, m in notes if m.velocity > 0)
    expect(2 * starts == len(notes), f"{where}: {starts} notes but {len(notes) - starts} ends")


def check_bytes(data):
    """What mido reads past: delta lengths and running status, by walking the chunks."""
    pos = 14
    while pos < len(data):
        length = int.from_bytes(data[pos + 4:pos + 8], "big")
        at, stop = pos + 8, pos + 8 + length
        while at < stop:
            size = 1
            while data[at] & 0x80:
                at, size = at + 1, size + 1
            at += 1
            expect(size <= 2, f"a delta time of {size} bytes at offset {at}")
            status = data[at]
            if status < 0x80:
                failures.append(f"running status at offset {at}")
                return
            if status == 0xFF:
                at += 3 + data[at + 2]
            else:
                at += 3 if status & 0xE0 != 0xC0 else 2
        pos = stop


def render(path, wav_path):
    if not shutil.which("timidity"):
        print("check_song: timidity is not installed, not rendered")
        return
    subprocess.run(["timidity", "-idq", "-Ow", "-o", wav_path, path], check=True,
                   stdout=subprocess.DEVNULL)
    with wave.open(wav_path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    # Loudness of every 100 ms; the music has ended where the last window louder than a
    # twentieth of the loudest one ends (timidity lets the last notes ring on after it).
    window = rate // 10 * channels
    levels = [math.sqrt(sum(x * x for x in samples[i:i + window:16]) / (window / 16))
              for i in range(0, len(samples), window)]
    loud = [i for i, level in enumerate(levels) if level > max(levels) / 20]
    heard = (loud[-1] + 1) / 10 if loud else 0.0
    print(f"check_song: rendered {len(samples) / channels / rate:.1f} s to {wav_path}, "
          f"music heard for {heard:.1f} s (one play is {SECONDS_PER_PLAY:.1f} s)")
    expect(abs(heard - SECONDS_PER_PLAY) < 1.0, f"the rendering sounds for {heard:.1f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("song")
    parser.add_argument("--render", metavar="WAV")
    args = parser.parse_args()
    with open(args.song, "rb") as f:
        data = f.read()
    expect(len(data) == SIZE, f"{len(data)} bytes, not {SIZE}")
    song = mido.MidiFile(args.song)
    expect(song.type == 1 and song.ticks_per_beat == 192, "not format 1 at 192 ticks")
    expect(len(song.tracks) == 8, f"{len(song.tracks)} tracks")
    if len(song.tracks) == 8:
        check_conductor(song)
        for index in NOTE_TRACKS:
            check_note_track(index, song.tracks[index])
    check_bytes(data)
    expect(abs(song.length - SECONDS_PER_PLAY) < 0.05, f"one play lasts {song.length:.2f} s")
    if args.render:
        render(args.song, args.render)
    for failure in failures:
        print(f"check_song: FAILED: {failure}")
    if failures:
        return 1
    print(f"check_song: {os.path.basename(args.song)} passed, one play {song.length:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
