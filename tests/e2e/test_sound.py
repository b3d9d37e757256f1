"""The menu song as each music device receives it, read from the sound captures of
whole runs: opl.dro and audio.wav with the FM chip, midi.mid with the MPU-401,
speaker.csv with the PC speaker, and nothing at all with the sound off."""

import os
import re
import shutil
import struct
import sys
import tempfile
import unittest
import unittest.mock


def _reexec_with_system_python():
    # mido and numpy come from the distribution's Python; when another interpreter runs
    # this file and lacks them, hand over to that one.
    system = "/usr/bin/python3"
    if os.path.realpath(sys.executable) == os.path.realpath(system) or not os.path.exists(system):
        return
    try:
        import mido  # noqa: F401
        import numpy  # noqa: F401
    except ImportError:
        os.execv(system, [system] + sys.argv)


if __name__ == "__main__":
    _reexec_with_system_python()

import harness  # noqa: E402

try:
    import mido
except ImportError:
    mido = None
try:
    import numpy
    import loudness
except ImportError:
    numpy = None

REFERENCE_LUFS = -20.7  # the song over seconds 20 to 55, on every device
RUN_MS = 16000  # covers the counter-line's first long A4 (song tick 4608, 13.6 s)
OPL_RATE_HZ = 49716.0
PIT_HZ = 1193182
SONG_TICKS_PER_S = 339 * 1193182 / 2385 / 500  # the song job's rate on the 500.29 Hz tick


def first_start(sound):
    return bytes([1, 0, 0, 1, sound])


def dro_length_ms(path):
    """The length the DRO file gives: the run's end."""
    with open(path, "rb") as f:
        return struct.unpack("<II", f.read(20)[12:20])[1]


def read_dro(path):
    """[(ms, register, value)] from a DRO 2.0 file (first chip only)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"DBRAWOPL", "not a DRO file"
    major, minor = struct.unpack("<HH", data[8:12])
    assert (major, minor) == (2, 0), (major, minor)
    pairs, _length_ms = struct.unpack("<II", data[12:20])
    short_delay, long_delay, map_length = data[23], data[24], data[25]
    codemap = data[26:26 + map_length]
    pos = 26 + map_length
    ms, out = 0, []
    for _ in range(pairs):
        code, value = data[pos], data[pos + 1]
        pos += 2
        if code == short_delay:
            ms += value + 1
        elif code == long_delay:
            ms += (value + 1) * 256
        else:
            assert code & 0x80 == 0, "a write to a second chip"
            out.append((ms, codemap[code], value))
    return out


def read_wav(path):
    """(rate, mono samples as floats) from a 16-bit PCM WAV."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
    pos, rate, channels, samples = 12, 0, 0, None
    while pos + 8 <= len(data):
        kind, size = struct.unpack("<4sI", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if kind == b"fmt ":
            _fmt, channels, rate = struct.unpack("<HHI", body[:8])
            assert struct.unpack("<H", body[14:16])[0] == 16
        elif kind == b"data":
            samples = numpy.frombuffer(body, dtype="<i2").astype(numpy.float64)
        pos += 8 + size + (size & 1)
    samples = samples[:len(samples) // channels * channels].reshape(-1, channels).mean(axis=1)
    return rate, samples


def read_wav_frames(path):
    """(rate, frames as an array of [left, right] floats) from a 16-bit stereo WAV."""
    with open(path, "rb") as f:
        data = f.read()
    pos = 12
    while pos + 8 <= len(data):
        kind, size = struct.unpack("<4sI", data[pos:pos + 8])
        if kind == b"fmt ":
            rate = struct.unpack("<I", data[pos + 12:pos + 16])[0]
        elif kind == b"data":
            samples = numpy.frombuffer(data[pos + 8:pos + 8 + size], dtype="<i2")
            return rate, samples.astype(numpy.float64).reshape(-1, 2)
        pos += 8 + size + (size & 1)
    raise AssertionError("no data in " + path)


def song_messages():
    """The menu song's channel messages in the order the player sends them, with their
    song tick: by tick, then by track."""
    song = mido.MidiFile(os.path.join(harness.BUILD, "data", "sound", "menu_song.mid"))
    events = []
    for number, track in enumerate(song.tracks):
        tick = 0
        for order, message in enumerate(track):
            tick += message.time
            if not message.is_meta:
                events.append((tick, number, order, message))
    events.sort(key=lambda e: e[:3])
    return [(tick, message) for tick, _n, _o, message in events]


def reset_messages():
    return [("note_on", status - 0x90, note, 0)
            for status in range(0x99, 0x90, -1) for note in range(127, 0, -1)]


def key(message):
    if message.type == "program_change":
        return ("program_change", message.channel, message.program)
    return (message.type, message.channel, message.note, message.velocity)


def speaker_divisor(note):
    return int(1192500 / (440.0 * 2 ** ((note - 69) / 12.0)))


class FmSound(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.run_ = harness.run(param=first_start(1), max_time=RUN_MS)
        cls.writes = read_dro(cls.run_.out("opl.dro"))

    def test_program_107_loads_into_channel_1(self):
        worked = [(0x08, 0x00), (0xC1, 0x09), (0x41, 0x8E), (0x61, 0x53), (0x81, 0x75),
                  (0x21, 0x01), (0x44, 0x00), (0x64, 0x97), (0x84, 0x13), (0x24, 0x00),
                  (0xE1, 0x00), (0xE4, 0x00)]
        pairs = [(r, v) for _ms, r, v in self.writes]
        found = any(pairs[i:i + len(worked)] == worked for i in range(len(pairs)))
        self.assertTrue(found, "the register writes of program 107 on channel 1")
        # Channels 9 and up never reach the chip: no register beyond channel 8's.
        self.assertFalse([r for r in {r for r, _v in pairs} if 0xA9 <= r <= 0xAF or 0xB9 <= r <= 0xBC])

    def held_a4(self):
        """The longest stretch (start ms, end ms) in which a channel holds note 69
        (F-number 0x244 at block 4, key on)."""
        best, last_a, held = None, {}, {}
        for ms, reg, value in self.writes:
            if 0xA0 <= reg <= 0xA8:
                last_a[reg - 0xA0] = value
            elif 0xB0 <= reg <= 0xB8:
                channel = reg - 0xB0
                if channel in held:
                    stretch = (held.pop(channel), ms)
                    if best is None or stretch[1] - stretch[0] > best[1] - best[0]:
                        best = stretch
                if value == 0x32 and last_a.get(channel) == 0x44:
                    held[channel] = ms
        return best

    def test_a_held_note_69_sounds_at_440_hz(self):
        stretch = self.held_a4()
        self.assertIsNotNone(stretch, "no note 69 in the captured part of the song")
        start_ms, end_ms = stretch
        self.assertGreaterEqual(end_ms - start_ms, 200)
        # What the registers ask of the chip.
        self.assertAlmostEqual(0x244 * OPL_RATE_HZ / 2 ** (20 - 4), 440.0, delta=4.4)
        if numpy is None:
            self.skipTest("numpy is missing: no frequency analysis of audio.wav")
        rate, samples = read_wav(self.run_.out("audio.wav"))
        # Leave out the attack and the last moments before the key-off.
        part = samples[int((start_ms + 40) * rate / 1000):int((end_ms - 10) * rate / 1000)]
        self.assertGreater(len(part), rate // 10)
        self.assertGreater(numpy.abs(part).max(), 100, "the song is silent in audio.wav")
        size = 1 << 20  # zero-padded: bins of 0.05 Hz
        magnitudes = numpy.abs(numpy.fft.rfft(part * numpy.hanning(len(part)), size))
        freqs = numpy.fft.rfftfreq(size, 1.0 / rate)
        band = (freqs > 400) & (freqs < 480)
        peak = freqs[band][numpy.argmax(magnitudes[band])]
        self.assertAlmostEqual(peak, 440.0, delta=4.4)
        around = (freqs > 250) & (freqs < 700)
        self.assertGreater(magnitudes[band].max(), 10 * numpy.median(magnitudes[around]))


class MpuSound(unittest.TestCase):
    def test_midi_mid_holds_the_song_as_sent(self):
        if mido is None:
            self.skipTest("mido is missing: midi.mid cannot be read")
        run = harness.run(param=first_start(4), max_time=RUN_MS)
        captured = mido.MidiFile(run.out("midi.mid"))
        self.assertEqual(captured.type, 0)
        self.assertEqual(captured.ticks_per_beat, 500)
        tempos = [m.tempo for m in captured.tracks[0] if m.type == "set_tempo"]
        self.assertEqual(tempos, [500000])
        ms, timed = 0, []
        for message in captured.tracks[0]:
            ms += message.time
            if not message.is_meta:
                timed.append((ms, message))
        resets = reset_messages()
        keys = [key(m) for _ms, m in timed]
        # The reset of playSong, the song, and the reset of stopSound at the end.
        self.assertEqual(keys[:len(resets)], resets)
        self.assertEqual(keys[-len(resets):], resets)
        played = timed[len(resets):-len(resets)]
        expected = song_messages()
        self.assertGreater(len(played), 500)
        self.assertEqual([key(m) for _ms, m in played], [key(m) for _t, m in expected[:len(played)]])
        # Each tick's first message at its song time, tick / 339.2 s after the song
        # started, which is when its time-0 messages had all been taken.
        start = [ms for (ms, _m), (tick, _e) in zip(played, expected) if tick == 0][-1]
        previous = 0
        for (ms, _m), (tick, _e) in zip(played, expected):
            if tick != previous:
                self.assertAlmostEqual(ms - start, tick * 1000 / SONG_TICKS_PER_S, delta=3, msg=tick)
            previous = tick


class SpeakerSound(unittest.TestCase):
    def test_speaker_csv_plays_channels_1_and_2(self):
        run = harness.run(param=first_start(0), max_time=RUN_MS)
        with open(run.out("speaker.csv")) as f:
            self.assertEqual(f.readline().strip(), "us,divisor,on")
            rows = [tuple(int(x) for x in line.split(",")) for line in f if line.strip()]
        self.assertTrue(rows)
        notes = set()
        for tick, message in song_messages():
            if message.type == "note_on" and message.channel in (1, 2) and message.velocity:
                notes.add(message.note)
        allowed = {speaker_divisor(n) for n in notes}
        # States that last (not the moment between two writes of a divisor).
        steady = [(us, divisor, on) for (us, divisor, on), (next_us, _d, _o) in zip(rows, rows[1:])
                  if next_us - us >= 2000]
        sounding = {divisor for _us, divisor, on in steady if on}
        self.assertTrue(sounding)
        self.assertLessEqual(sounding, allowed)
        self.assertIn(2710, sounding)  # the counter-line's A4
        # The job runs every fifth base tick, 9,994 us: the speaker changes on that beat.
        period_us = 5 * 2385 * 1e6 / PIT_HZ
        for (us, _d, _o), (next_us, _n, _p) in zip(steady, steady[1:]):
            beats = (next_us - us) / period_us
            self.assertLess(abs(beats - round(beats)) * period_us, 150, (us, next_us))


def key_on_ms(writes):
    """The times of the FM key-on writes (register 0xB0 + channel with bit 5 set)."""
    return [ms for ms, reg, value in writes if 0xB0 <= reg <= 0xB8 and value & 0x20]


def dbfs(samples):
    return 10 * numpy.log10(numpy.mean(samples ** 2) / 32768.0 ** 2 + 1e-30)


def band_share_db(samples, rate, low_hz, high_hz):
    """How much of the sound lies between low_hz and high_hz, in dB of the whole."""
    spectrum = numpy.abs(numpy.fft.rfft(samples * numpy.hanning(len(samples)))) ** 2
    freqs = numpy.fft.rfftfreq(len(samples), 1.0 / rate)
    band = (freqs >= low_hz) & (freqs <= high_hz)
    return 10 * numpy.log10(spectrum[band].sum() / spectrum.sum() + 1e-30)


def midi_note_ms(run):
    """The times of the note-ons that sound (velocity above 0) in midi.mid."""
    ms, out = 0, []
    for message in mido.MidiFile(run.out("midi.mid")).tracks[0]:
        ms += message.time
        if message.type == "note_on" and message.velocity > 0:
            out.append(ms)
    return out


def speaker_on_us(run):
    with open(run.out("speaker.csv")) as f:
        f.readline()
        return [int(line.split(",")[0]) for line in f if line.strip() and line.split(",")[2].strip() == "1"]


@unittest.skipIf(numpy is None or mido is None, "numpy and mido are needed to measure the song")
class SongLevels(unittest.TestCase):
    """The song measured on the mixed output of each device: one loudness everywhere, and
    on the FM chip a repeat that starts as cleanly as the first play."""

    REPEAT_MS = 108920  # when the FM song repeats, about
    LEVEL_FROM_S, LEVEL_TO_S = 20, 55  # of the song, where all voices play

    @classmethod
    def setUpClass(cls):
        cls.fm = harness.run(param=first_start(1), max_time=cls.REPEAT_MS + 4000)
        cls.gm = harness.run(param=first_start(4), max_time=cls.LEVEL_TO_S * 1000 + 3000)
        cls.speaker = harness.run(param=first_start(0), max_time=cls.LEVEL_TO_S * 1000 + 2000)

    def song_start_s(self):
        """Per device, when the song's tick 0 played, in seconds of the run."""
        fm = key_on_ms(read_dro(self.fm.out("opl.dro")))[0] / 1000
        # After the MPU-401's reset (3,429 bytes at the MIDI rate).
        gm = midi_note_ms(self.gm)[0] / 1000
        first_tick = min(tick for tick, m in song_messages()
                         if m.type == "note_on" and m.velocity and m.channel in (1, 2))
        speaker = speaker_on_us(self.speaker)[0] / 1e6 - first_tick / SONG_TICKS_PER_S
        return {"fm": (self.fm, fm), "gm": (self.gm, gm), "speaker": (self.speaker, speaker)}

    def test_the_song_is_as_loud_on_every_device(self):
        levels = {}
        for device, (run, start) in self.song_start_s().items():
            rate, frames = read_wav_frames(run.out("audio.wav"))
            part = frames[int((start + self.LEVEL_FROM_S) * rate):int((start + self.LEVEL_TO_S) * rate)]
            self.assertEqual(len(part), (self.LEVEL_TO_S - self.LEVEL_FROM_S) * rate, device)
            levels[device] = loudness.lufs(part)
            self.assertLess(numpy.abs(part).max(), 32000, device + " clips")
        # One loudness by ear (BS.1770, K-weighted and gated), within 1 LU.
        self.assertLessEqual(max(levels.values()) - min(levels.values()), 1.0, levels)
        # The reference the README gives.
        for device, level in levels.items():
            self.assertAlmostEqual(level, REFERENCE_LUFS, delta=0.5, msg=device)

    def test_the_fm_repeat_starts_without_a_whistle(self):
        # The repeat keys every channel off at note 0, whose pitch at block 7 is about
        # 2.09 kHz, and reloads the instruments at full level: a voice still sounding then
        # comes back as a whistle in that band.
        writes = read_dro(self.fm.out("opl.dro"))
        resets = [ms for ms, reg, value in writes if reg == 0xB1 and value == 0x1D and ms > 100000]
        self.assertTrue(resets, "no repeat in the run")
        repeat_s = resets[0] / 1000
        self.assertAlmostEqual(repeat_s, self.REPEAT_MS / 1000, delta=0.5)
        rate, samples = read_wav(self.fm.out("audio.wav"))
        for half in range(6):
            at = repeat_s + 0.5 * half
            part = samples[int(at * rate):int((at + 0.5) * rate)]
            self.assertGreater(dbfs(part), -45, "the song is playing after the repeat")
            self.assertLessEqual(band_share_db(part, rate, 2000, 2200), -30, "%.1f s after the repeat" % (0.5 * half))


@unittest.skipIf(numpy is None, "numpy is needed to measure the tail")
class SoundTail(unittest.TestCase):
    """The end of audio.wav on every device: after the program's last write the devices
    ring on until their sound has died away (300 ms at most) and the last 10 ms fade, so
    the capture ends in silence and without a click."""

    def test_the_capture_ends_with_a_tail_that_dies_away_and_fades(self):
        for sound, name in ((1, "FM"), (4, "General MIDI"), (0, "speaker")):
            with self.subTest(name):
                # Stopped while the song plays (Esc on the title picture).
                run = harness.run(param=first_start(sound), script="at 9000\ntap esc\n",
                                  max_time=20000)
                self.assertEqual(run.code, 1, run.stderr)
                rate, frames = read_wav_frames(run.out("audio.wav"))
                end = dro_length_ms(run.out("opl.dro")) * rate // 1000
                tail = len(frames) - end
                self.assertGreaterEqual(tail, rate // 100 - rate // 1000, "no tail")
                self.assertLessEqual(tail, (rate * 310) // 1000, "a tail over 300 ms")
                mono = frames.mean(axis=1)
                music = mono[end - rate:end]
                self.assertGreater(dbfs(music), -45, "the song was playing at the stop")
                last5 = mono[-rate // 200:]
                self.assertLessEqual(dbfs(last5), -60)
                self.assertEqual(list(frames[-1]), [0, 0])
                # No step in the last 50 ms larger than the music's own steepest.
                steps = numpy.abs(numpy.diff(frames[-rate // 20:], axis=0)).max()
                own = numpy.abs(numpy.diff(frames[end - rate:end], axis=0)).max()
                self.assertLessEqual(steps, own)


DEBIAN_SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"


def write_file(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def broken_soundfont():
    """Laid out as a SoundFont (the host's check passes) but with preset records that
    point nowhere, which the synthesizer refuses when it loads it."""
    def chunk(ident, data):
        return ident + struct.pack("<I", len(data)) + data + (b"\0" if len(data) & 1 else b"")
    records = [(b"phdr", 38), (b"pbag", 4), (b"pmod", 10), (b"pgen", 4), (b"inst", 22),
               (b"ibag", 4), (b"imod", 10), (b"igen", 4), (b"shdr", 46)]
    form = (b"sfbk" + chunk(b"LIST", b"INFO" + chunk(b"ifil", struct.pack("<HH", 2, 1)))
            + chunk(b"LIST", b"sdta" + chunk(b"smpl", bytes(64)))
            + chunk(b"LIST", b"pdta" + b"".join(chunk(i, b"\xff" * (2 * n)) for i, n in records)))
    return b"RIFF" + struct.pack("<I", len(form)) + form


@unittest.skipIf(mido is None, "mido is needed to read midi.mid")
class SoundFontChoice(unittest.TestCase):
    """With only the MPU-401 allowed: the SoundFont that plays, or the one line that says
    why none does and the PC speaker playing instead."""

    def play(self, *extra):
        run = harness.run(param=first_start(4), max_time=4000, extra=extra)
        lines = run.stderr.splitlines()
        notes = midi_note_ms(run)
        speaker = speaker_on_us(run)
        return run, lines, notes, speaker

    def test_a_soundfont_that_loads_plays_and_is_named(self):
        if not os.path.exists(DEBIAN_SOUNDFONT):
            self.skipTest("Debian's TimGM6mb SoundFont is not installed")
        for extra in ((), ("--soundfont", DEBIAN_SOUNDFONT)):
            _run, lines, notes, speaker = self.play(*extra)
            self.assertEqual(len(lines), 1, lines)
            self.assertRegex(lines[0], r'^frontend_ega: General MIDI plays SoundFont '
                                       r'"/\S+\.sf[23]"( \(through "/\S+"\))?$')
            if extra:
                self.assertEqual(lines[0], 'frontend_ega: General MIDI plays SoundFont "%s"' % DEBIAN_SOUNDFONT)
            self.assertTrue(notes, "no note reached the MPU-401")
            self.assertEqual(speaker, [])

    def test_the_line_names_the_file_behind_a_link(self):
        if not os.path.exists(DEBIAN_SOUNDFONT):
            self.skipTest("Debian's TimGM6mb SoundFont is not installed")
        folder = tempfile.mkdtemp(prefix="frontend-soundfont-")
        self.addCleanup(shutil.rmtree, folder)
        link = os.path.join(folder, "default-GM.sf2")
        os.symlink(DEBIAN_SOUNDFONT, link)
        _run, lines, notes, _speaker = self.play("--soundfont", link)
        self.assertEqual(lines, ['frontend_ega: General MIDI plays SoundFont "%s" (through "%s")'
                                 % (os.path.realpath(DEBIAN_SOUNDFONT), link)])
        self.assertTrue(notes)

    def test_a_soundfont_that_cannot_be_had_leaves_the_music_to_the_speaker(self):
        folder = tempfile.mkdtemp(prefix="frontend-soundfont-")
        self.addCleanup(shutil.rmtree, folder)
        junk = write_file(folder, "junk.sf2", b"this is not a SoundFont\n")
        cases = [
            (junk, "frontend_ega: cannot load SoundFont \"%s\": it is not a SoundFont; "
                   "the MPU-401 counts as absent" % junk),
            (os.path.join(folder, "gone.sf2"),
             "frontend_ega: SoundFont \"%s\" not found; the MPU-401 counts as absent"
             % os.path.join(folder, "gone.sf2")),
        ]
        for path, message in cases:
            _run, lines, notes, speaker = self.play("--soundfont", path)
            self.assertEqual(lines, [message])
            self.assertEqual(notes, [])
            self.assertTrue(speaker, "the speaker does not play")

    def test_a_soundfont_the_synthesizer_refuses_is_said_in_one_line(self):
        folder = tempfile.mkdtemp(prefix="frontend-soundfont-")
        self.addCleanup(shutil.rmtree, folder)
        broken = write_file(folder, "broken.sf2", broken_soundfont())
        _run, lines, notes, _speaker = self.play("--soundfont", broken)
        # The synthesizer's own lines (and GLib's) are in that line, not on the terminal.
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("frontend_ega: cannot load SoundFont \"%s\": " % broken), lines[0])
        self.assertIn("Failed to load SoundFont", lines[0])
        self.assertTrue(lines[0].endswith("; the General MIDI music is silent"), lines[0])
        self.assertTrue(notes, "the MPU-401 was chosen")


@unittest.skipIf(mido is None, "mido is needed to read midi.mid")
class SynthesizerLibrary(unittest.TestCase):
    """The SoundFont synthesizer's library is opened at the first MIDI byte it plays: a
    run on the FM chip never opens it, and one that will not open (here a file of its
    name that is no library, found first through LD_LIBRARY_PATH) is said in one line
    when the General MIDI music starts, which then is silent."""

    def test_only_general_midi_opens_the_library(self):
        folder = tempfile.mkdtemp(prefix="frontend-no-synth-")
        self.addCleanup(shutil.rmtree, folder)
        library = write_file(folder, "libfluidsynth.so.3", b"not a library\n")
        font = write_file(folder, "font.sf2", broken_soundfont())  # passes the host's check
        fm_as_always = harness.run(param=first_start(1), max_time=3000, extra=("--soundfont", font))
        with unittest.mock.patch.dict(os.environ, {"LD_LIBRARY_PATH": folder}):
            fm = harness.run(param=first_start(1), max_time=3000, extra=("--soundfont", font))
            gm = harness.run(param=first_start(4), max_time=3000, extra=("--soundfont", font))
        self.assertEqual((fm.code, fm.stderr), (fm_as_always.code, ""))
        with open(fm.out("opl.dro"), "rb") as a, open(fm_as_always.out("opl.dro"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        self.assertEqual(gm.code, fm_as_always.code, gm.stderr)
        lines = gm.stderr.splitlines()
        self.assertEqual(len(lines), 1, lines)
        # The loader's own words in the brackets ("file too short" here).
        self.assertRegex(lines[0], r'^frontend_ega: cannot load SoundFont "%s": the SoundFont '
                                   r"synthesizer cannot be loaded \(%s: .+\); the General MIDI "
                                   r"music is silent$" % (re.escape(font), re.escape(library)))
        self.assertTrue(midi_note_ms(gm), "the MPU-401 was chosen")


class CgaSound(unittest.TestCase):
    """The CGA program shares every sound source with the EGA one: the same register
    writes reach the chip and the same bytes the MPU-401, in the same order (the times
    differ a little, as the two builds draw at their own speeds)."""

    def assertPrefix(self, a, b):
        shorter, longer = sorted((a, b), key=len)
        self.assertGreater(len(shorter), 100)
        self.assertEqual(shorter, longer[:len(shorter)])

    def test_the_cga_program_plays_the_same_song(self):
        runs = {exe: {sound: harness.run(param=first_start(sound), max_time=6000, exe=exe)
                      for sound in (1, 4)}
                for exe in ("frontend_ega", "frontend_cga")}
        ega, cga = runs["frontend_ega"], runs["frontend_cga"]
        self.assertPrefix([(r, v) for _ms, r, v in read_dro(ega[1].out("opl.dro"))],
                          [(r, v) for _ms, r, v in read_dro(cga[1].out("opl.dro"))])
        if mido is not None:
            def messages(run):
                return [key(m) for m in mido.MidiFile(run.out("midi.mid")).tracks[0] if not m.is_meta]
            self.assertPrefix(messages(ega[4]), messages(cga[4]))
        self.assertGreater(os.path.getsize(cga[1].out("audio.wav")), 48000)


class NoSound(unittest.TestCase):
    def test_sound_off_touches_no_sound_port(self):
        run = harness.run(param=first_start(0xFF), max_time=4000)
        if os.path.exists(run.out("opl.dro")):
            self.assertEqual(read_dro(run.out("opl.dro")), [])
        with open(run.out("midi.mid"), "rb") as f:
            midi = f.read()
        if mido is not None:
            messages = [m for m in mido.MidiFile(run.out("midi.mid")).tracks[0] if not m.is_meta]
            self.assertEqual(messages, [])
        else:
            self.assertLess(len(midi), 64)
        with open(run.out("speaker.csv")) as f:
            rows = [line for line in f.read().splitlines()[1:] if line.strip()]
        self.assertEqual([r for r in rows if r.split(",")[2] == "1"], [])
        self.assertLessEqual(len({r.split(",")[1] for r in rows}), 1)


if __name__ == "__main__":
    harness.main()
