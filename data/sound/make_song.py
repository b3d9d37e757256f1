#!/usr/bin/env python3
"""Builds the menu song: reads the score (menu_song.txt), writes a Standard MIDI File and
a C++ source holding the same bytes.

    make_song.py SCORE [--mid OUT.mid] [--cpp OUT.cpp] [--report]

The score's notation is described in README.md beside this file. The tool prints the size
of every track and fails when the file is not the size the score's `size` line asks for:
the score is then changed by hand (articulation, ornaments, drum hits) until it fits.
Standard library only: the tool runs at build time.
"""

import argparse
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cpp_array import write_cpp_array  # noqa: E402

BAR = 768  # ticks of a 4/4 bar at 192 ticks per quarter note

DURATIONS = {"w": 768, "h": 384, "q": 192, "e": 96, "s": 48, "t": 24}
PITCH_CLASSES = {"c": 0, "d": 2, "e": 4, "f": 5, "g": 7, "a": 9, "b": 11}
DRUM_VELOCITIES = {"X": 112, "x": 88, "o": 60}
NOTE_RE = re.compile(r"^([a-g])([#b]?)(-?\d)(?::([^'\"_>]+))?(['\"_]?)(>?)$")
GATES = {"'": 50, '"': 25, "_": 100}  # per-note sounding length, percent of the note value
REST_RE = re.compile(r"^r(?::([^'\">]+))?$")
MACRO_RE = re.compile(
    r"^([A-Za-z_][A-Za-z0-9_]*)(?:\(([^)]*)\))?(?:\^(-?\d+))?(?:\*(\d+))?$")


class ScoreError(Exception):
    pass


def parse_duration(text, where):
    """`q`, `q.` (dotted), `e3` (triplet), sums such as `h+q`; in ticks."""
    total = 0
    for part in text.split("+"):
        m = re.fullmatch(r"([whqest])(\.?)(3?)", part)
        if not m:
            raise ScoreError(f"{where}: bad duration '{text}'")
        ticks = DURATIONS[m.group(1)]
        if m.group(2):
            ticks = ticks * 3 // 2
        if m.group(3):
            ticks = ticks * 2 // 3
        total += ticks
    return total


def parse_pitch(letter, accidental, octave):
    """Scientific pitch: c4 is MIDI note 60."""
    note = (int(octave) + 1) * 12 + PITCH_CLASSES[letter]
    note += {"#": 1, "b": -1, "": 0}[accidental]
    return note


class Track:
    def __init__(self, name, channel, text, end):
        self.name, self.channel, self.text, self.end = name, channel, text, end
        self.tokens = []  # (token, where)


class Score:
    def __init__(self):
        self.size = None
        self.division = 192
        self.tempo = 500000
        self.timesig = (4, 4, 24, 8)
        self.programs_text = ""
        self.programs = []
        self.macros = {}  # name -> (parameter names, list of (token, where))
        self.drums = {}  # name -> (steps, [(note, row)])
        self.tracks = []


def read_score(path):
    score = Score()
    block = None  # the def, drums or track being read
    with open(path, encoding="utf-8") as src:
        for number, raw in enumerate(src, 1):
            where = f"{os.path.basename(path)}:{number}"
            line = re.split(r"(?:^|\s)#", raw, maxsplit=1)[0].strip()  # g#4 is a note
            if not line:
                continue
            words = line.split()
            if block is not None:
                if words == ["end"]:
                    block = None
                elif block[0] == "drums":
                    note, row = int(words[0]), "".join(words[1:])
                    block[1].append((note, row, where))
                else:
                    block[1].extend((w, where) for w in words)
                continue
            head = words[0]
            if head == "size":
                score.size = int(words[1])
            elif head == "division":
                score.division = int(words[1])
            elif head == "tempo":
                score.tempo = int(words[1])
            elif head == "timesig":
                score.timesig = tuple(int(w) for w in words[1:5])
            elif head == "programs":
                m = re.fullmatch(r'programs\s+"([^"]*)"\s*(.*)', line)
                score.programs_text = m.group(1)
                for pair in m.group(2).split():
                    channel, program = pair.split(":")
                    score.programs.append((int(channel), int(program)))
            elif head == "def":
                rows = []
                score.macros[words[1]] = (words[2:], rows)
                block = ("def", rows)
            elif head == "drums":
                rows = []
                score.drums[words[1]] = rows
                block = ("drums", rows)
            elif head == "track":
                m = re.fullmatch(r'track\s+(\w+)\s+channel\s+(\d+)\s+"([^"]*)"\s+end\s+(\d+)', line)
                if not m:
                    raise ScoreError(f"{where}: bad track line")
                track = Track(m.group(1), int(m.group(2)), m.group(3), int(m.group(4)))
                score.tracks.append(track)
                block = ("track", track.tokens)
            else:
                raise ScoreError(f"{where}: unknown statement '{head}'")
    if block is not None:
        raise ScoreError(f"{path}: block without 'end'")
    return score


class Voice:
    """Turns one track's tokens into timed note events."""

    def __init__(self, score, track):
        self.score, self.track = score, track
        self.tick = 0
        self.duration = 192
        self.velocity = 96
        self.gate = 100  # percent of its value that a note sounds
        self.notes = []  # (start, stop, note, velocity)

    def play(self, tokens, transpose=0, depth=0):
        if depth > 16:
            raise ScoreError("macros nested too deep")
        for token, where in tokens:
            self.token(token, where, transpose, depth)

    def token(self, token, where, transpose, depth):
        if token == "|":
            if self.tick % BAR:
                raise ScoreError(f"{where}: bar line at tick {self.tick}, inside a bar")
            return
        if token.startswith("@"):
            bar = int(token[1:])
            if self.tick != (bar - 1) * BAR:
                raise ScoreError(f"{where}: bar {bar} expected, at bar {self.tick / BAR + 1:g}")
            return
        if re.fullmatch(r"v\d+", token):
            self.velocity = int(token[1:])
            return
        if re.fullmatch(r"%\d+", token):
            self.gate = int(token[1:])
            return
        m = NOTE_RE.match(token)
        if m:
            if m.group(4):
                self.duration = parse_duration(m.group(4), where)
            note = parse_pitch(m.group(1), m.group(2), m.group(3)) + transpose
            sounding = self.duration * GATES.get(m.group(5), self.gate) // 100
            velocity = min(127, self.velocity + (20 if m.group(6) else 0))
            self.notes.append((self.tick, self.tick + sounding, note, velocity))
            self.tick += self.duration
            return
        m = REST_RE.match(token)
        if m:
            if m.group(1):
                self.duration = parse_duration(m.group(1), where)
            self.tick += self.duration
            return
        m = MACRO_RE.match(token)
        if m and (m.group(1) in self.score.macros or m.group(1) in self.score.drums):
            name = m.group(1)
            args = m.group(2).split(",") if m.group(2) else []
            shift = transpose + int(m.group(3) or 0)
            for _ in range(int(m.group(4) or 1)):
                if name in self.score.drums:
                    self.drum_bar(self.score.drums[name])
                else:
                    self.play(expand(self.score.macros[name], args, where), shift, depth + 1)
            return
        raise ScoreError(f"{where}: cannot read '{token}'")

    def drum_bar(self, rows):
        for note, row, where in rows:
            if BAR % len(row):
                raise ScoreError(f"{where}: {len(row)} steps do not divide a bar")
            step = BAR // len(row)
            for index, mark in enumerate(row):
                if mark == ".":
                    continue
                if mark not in DRUM_VELOCITIES:
                    raise ScoreError(f"{where}: unknown drum mark '{mark}'")
                start = self.tick + index * step
                self.notes.append((start, start + min(24, step // 2), note,
                                   DRUM_VELOCITIES[mark]))
        self.tick += BAR


def expand(macro, args, where):
    """A macro's tokens with each parameter name, where it stands for a pitch, replaced."""
    params, tokens = macro
    if len(args) != len(params):
        raise ScoreError(f"{where}: {len(params)} arguments expected, {len(args)} given")
    out = []
    for token, origin in tokens:
        for param, arg in zip(params, args):
            token = re.sub(rf"^{re.escape(param)}(?=$|[:'\"_>])", arg, token)
        out.append((token, origin))
    return out


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def meta(kind, payload):
    return bytes([0xFF, kind, len(payload)]) + payload


def chunk(events):
    """events: (tick, bytes) in time order; adds the delta times."""
    body, now = bytearray(), 0
    for tick, data in events:
        delta = tick - now
        if len(var_len(delta)) > 2:
            raise ScoreError(f"delta time {delta} at tick {tick} needs more than two bytes")
        body += var_len(delta) + data
        now = tick
    return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def note_track(score, track):
    voice = Voice(score, track)
    voice.play(track.tokens)
    notes = sorted(voice.notes)
    monophonic = track.channel != 9
    for (s1, e1, n1, _), (s2, _, n2, _) in zip(notes, notes[1:]):
        if monophonic and s2 < e1:
            raise ScoreError(f"track {track.name}: notes {n1} and {n2} overlap at tick {s2}")
    timed = []
    for start, stop, note, velocity in notes:
        if not 0 <= note <= 127 or not 1 <= velocity <= 127:
            raise ScoreError(f"track {track.name}: bad note {note} at tick {start}")
        # Ends sort before starts at the same tick: a channel that plays one note at a time
        # must not have a new note silenced by the end of the one before.
        timed.append((stop, 0, bytes([0x90 | track.channel, note, 0])))
        timed.append((start, 1, bytes([0x90 | track.channel, note, velocity])))
    timed.sort(key=lambda e: (e[0], e[1]))
    if timed and timed[-1][0] > track.end:
        raise ScoreError(f"track {track.name}: music runs to tick {timed[-1][0]}, "
                         f"past its end at {track.end}")
    events = [(0, meta(0x20, bytes([track.channel]))), (0, meta(0x01, track.text.encode()))]
    events += [(tick, data) for tick, _, data in timed]
    events.append((track.end, meta(0x2F, b"")))
    return chunk(events), notes


def build(score):
    num, den, clocks, n32 = score.timesig
    tracks = [
        chunk([(0, meta(0x58, bytes([num, den.bit_length() - 1, clocks, n32]))),
               (0, meta(0x51, score.tempo.to_bytes(3, "big"))),
               (0, meta(0x2F, b""))]),
        chunk([(0, meta(0x01, score.programs_text.encode()))] +
              [(0, bytes([0xC0 | ch, prog])) for ch, prog in score.programs] +
              [(0, meta(0x2F, b""))]),
    ]
    report = [("tempo", len(tracks[0]), None), ("programs", len(tracks[1]), None)]
    for track in score.tracks:
        data, notes = note_track(score, track)
        tracks.append(data)
        report.append((track.name, len(data), notes))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), score.division)
    return header + b"".join(tracks), report


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("score")
    parser.add_argument("--mid")
    parser.add_argument("--cpp")
    parser.add_argument("--report", action="store_true", help="print the size of every track")
    args = parser.parse_args()
    try:
        score = read_score(args.score)
        song, report = build(score)
    except ScoreError as error:
        print(f"make_song: {error}", file=sys.stderr)
        return 1
    if args.report or (score.size is not None and len(song) != score.size):
        for name, size, notes in report:
            extra = ""
            if notes:
                extra = (f"  {len(notes)} notes, {min(n[2] for n in notes)}.."
                         f"{max(n[2] for n in notes)}")
            print(f"{name:>10}: {size:6} bytes{extra}")
        print(f"{'total':>10}: {len(song):6} bytes (header 14)")
    if score.size is not None and len(song) != score.size:
        print(f"make_song: the song is {len(song)} bytes, {len(song) - score.size:+} against "
              f"the {score.size} the score asks for", file=sys.stderr)
        return 1
    if args.mid:
        with open(args.mid, "wb") as out:
            out.write(song)
    if args.cpp:
        write_cpp_array(args.cpp, "menuSong", "kMenuSong", song,
                        "data/sound/make_song.py from data/sound/menu_song.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main())
