"""A long headless run on each music device: twenty plays of the menu song, over half an
hour of virtual time. The play period stays what the song's rate gives (no drift), memory
stays flat, and the program still answers input after its 50 Hz tick counters have wrapped
(65536 ticks of 20 ms, 21.8 minutes).

Twenty plays take about 20 s of real time per device headless, with the captures this
test reads (measured on a 2-core machine: well inside the test run's budget)."""

import os
import subprocess
import sys
import tempfile
import unittest

import runs
from runs import harness

try:
    import mido
except ImportError:
    mido = None

PLAYS = 20
PIT_HZ = 1193182
BASE_TICK_S = 2385 / PIT_HZ  # the 500.29 Hz base tick
SONG_RATE = 339  # song job calls per 500 base ticks
COUNTER_WRAP_MS = 65536 * 20
FM, MPU, SPEAKER = 1, 4, 0


def song_period_ms():
    """One play in ms: as many song job calls as the song has ticks. (The call after the
    last track's end starts the next play and also counts its first tick; only the first
    play, whose time-0 events run before the job's first call, lasts one call longer.)"""
    song = mido.MidiFile(os.path.join(harness.BUILD, "data", "sound", "menu_song.mid"))
    ticks = max(sum(m.time for m in track) for track in song.tracks)
    return ticks * CALL_MS


CALL_MS = 500 / SONG_RATE * BASE_TICK_S * 1000


def note_starts_opl(capture):
    sys.path.insert(0, os.path.join(harness.SOURCE, "tests", "e2e"))
    from test_sound import read_dro
    keyed, starts = {}, []
    for ms, reg, value in read_dro(os.path.join(capture, "opl.dro")):
        if 0xB0 <= reg <= 0xB8:
            on = bool(value & 0x20)
            if on and not keyed.get(reg):
                starts.append(ms)
            keyed[reg] = on
    return starts


def note_starts_mpu(capture):
    # The capture's clock: 500 ticks a beat at 500,000 us a beat, one tick a millisecond.
    ms, starts = 0, []
    for message in mido.MidiFile(os.path.join(capture, "midi.mid")).tracks[0]:
        ms += message.time
        if message.type == "note_on" and message.velocity > 0:
            starts.append(ms)
    return starts


def note_starts_speaker(capture):
    starts, was_on = [], False
    with open(os.path.join(capture, "speaker.csv")) as f:
        f.readline()
        for line in f:
            us, _divisor, on = (int(x) for x in line.split(","))
            if on and not was_on:
                starts.append(us / 1000)
            was_on = bool(on)
    return starts


def play_starts(starts, period, plays, tolerance):
    """The first note of each play: play 0's first note, and for play n the first note at
    or after where play n should begin, measured from play 1."""
    first = [starts[0]]
    later = [t for t in starts if t >= starts[0] + period + CALL_MS - tolerance]
    one = later[0]
    first.append(one)
    for n in range(2, plays):
        expected = one + (n - 1) * period
        first.append(next((t for t in starts if t >= expected - tolerance), None))
    return first


def child_peak_rss_kb(command, cwd):
    p = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode, usage.ru_maxrss


@unittest.skipIf(mido is None, "mido is missing: the song's length cannot be read")
class Soak(unittest.TestCase):
    def soak(self, sound, note_starts, tolerance_ms, reset_ms=0.0):
        # A play lasts its song job calls, plus, on the MPU-401, the reset that starts each
        # repeat with interrupts disabled: the base ticks of that time are not made up.
        period = song_period_ms() + reset_ms
        end_ms = int(PLAYS * period + 8000)
        self.assertGreater(end_ms, COUNTER_WRAP_MS + 60000)
        param = bytes([1, 0, 0, 1, sound])  # a first start: the intro, then the selection
        # Column 2 a minute in, column 3 and a confirm at the end, past the counters' wrap.
        script = ("at 60000\ntap kp6\nat %d\ntap kp6\nat %d\ntap space\n"
                  % (end_ms - 3000, end_ms - 1000))
        folder, script_path = runs.game_folder(param=param, score=None, script=script)
        capture = os.path.join(folder, "capture")
        done = subprocess.run(runs.command(script_path, max_time=end_ms + 10000,
                                           extra=("--capture", capture)),
                              cwd=folder, capture_output=True, text=True, timeout=900)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(runs.read(folder, "param.dat"), bytes([1, 3, 1, sound]))

        # The redraw after a key comes within a few ticks of it, before the wrap as after
        # it (how many depends on where the selection loop's pacing wait stands).
        frames = [ms for _n, ms in harness.Run(folder, done).frames()]
        early = next(ms for ms in frames if ms >= 60000) - 60000
        late = next(ms for ms in frames if ms >= end_ms - 3000) - (end_ms - 3000)
        self.assertLess(early, 200)
        self.assertLess(late, 200)

        starts = note_starts(capture)
        self.assertTrue(starts)
        first = play_starts(starts, period, PLAYS, tolerance_ms)
        self.assertNotIn(None, first, first)
        # Play 0 lasts one call longer, and began up to one call before the job's first.
        self.assertLess(abs(first[1] - first[0] - period - CALL_MS), tolerance_ms + 3, first[:2])
        for n in range(2, PLAYS):
            drift = first[n] - (first[1] + (n - 1) * period)
            self.assertLessEqual(abs(drift), tolerance_ms, "play %d drifts %.1f ms" % (n, drift))

    def test_fm(self):
        self.soak(FM, note_starts_opl, tolerance_ms=4)

    def test_mpu(self):
        # The reset is 3,429 bytes at the MIDI rate, 320 us each.
        self.soak(MPU, note_starts_mpu, tolerance_ms=4, reset_ms=3429 * 0.32)

    def test_speaker(self):
        # The speaker's job runs every fifth base tick and sounds the two channels by
        # turns, 20 ms each: where a play's first note falls in that beat slides slowly
        # from play to play. One call of drift a play would still leave it by play 10.
        self.soak(SPEAKER, note_starts_speaker, tolerance_ms=25)

    def test_memory_stays_flat(self):
        period = song_period_ms()
        for sound in (FM, MPU, SPEAKER):
            peaks = []
            for plays in (2, PLAYS):
                folder, script_path = runs.game_folder(param=bytes([1, 0, 0, 1, sound]),
                                                       script="")
                code, peak = child_peak_rss_kb(
                    runs.command(script_path, max_time=int(plays * period)), folder)
                self.assertEqual(code, 1)
                peaks.append(peak)
            with self.subTest(sound=sound):
                self.assertLess(peaks[1] - peaks[0], 2048, peaks)


if __name__ == "__main__":
    harness.main()
