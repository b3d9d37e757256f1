#!/usr/bin/env python3
"""The sound on its way to a PulseAudio null sink, against the same run's audio.wav.

For each case a first start (FM music, param.dat 1 0 0 1 1) plays in a window on a
private Xvfb and a private PulseAudio server with a null sink; parec records the sink's
monitor from before the program starts. The recording is aligned to the capture
(cross-correlation, to a fraction of a frame) in 0.1 s windows every 25 ms, near the
offset that 0.5 s windows every 0.25 s follow: the slope of the offset fitted over each
0.5 s (every 0.25 s) is the pitch the listener heard against the machine's own, in
cents. The reading is good to about 0.15 cent (a capture resampled by a known constant
ratio reads 0.11 for none and 1.86 for 1.73). Reported, per case: the largest deviation in any 0.5 s from
the first note on (median, least and largest over the runs), the music lost at the start
(the first note's offset against the steady offset), and the gaps: stretches of 1 ms or
more of digital silence in the recording where the capture has music.

Cases: a fresh server at the default latency and at --audio-latency 100; a server in
use (another stream playing on the sink before the program starts) at both; and 60 s
with every core busy (stress-ng --cpu N at normal priority) at the default latency.
Goals: at most 2 cents, no music lost, no gap.

The held-up cases stop the program (SIGSTOP) for 0.6 s (--hold, repeated for more) 10 s
into a run on a server in use, while the queue runs long, at 50 ms (--hold-latency): the
gap heard (the longest stretch of digital silence where the capture has music), the music
lost across it (the offset found again after it against the one before), the gaps and
underruns after it, and the pitch outside it. A stop shorter than the queue leaves no gap;
a longer one, the stop less what the server held when it came."""

import argparse
import itertools
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402
from test_pulse_output import PulseDisplay, PulseServer  # noqa: E402
from test_window import WindowRun  # noqa: E402

RATE = 48000
FM_FIRST_START = bytes([1, 0, 0, 1, 1])
RUN_NUMBERS = itertools.count(1)


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    pos = 12
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        if kind == b"data":
            return numpy.frombuffer(data[pos + 8:pos + 8 + size], dtype="<i2").reshape(-1, 2)
        pos += 8 + size + (size & 1)
    raise ValueError("no data in " + path)


def best_offset(heard, capture, guess, search):
    """The offset (capture frame - heard frame) near `guess` at which `heard` matches the
    capture best, to a fraction of a frame; None when nothing there to match."""
    lo = int(guess - search)
    part = capture[max(lo, 0):int(guess + search) + len(heard)]
    if len(part) < len(heard) or numpy.abs(heard).max() < 50:
        return None
    size = 1 << int(numpy.ceil(numpy.log2(len(part) + len(heard))))
    corr = numpy.fft.irfft(numpy.fft.rfft(part, size) * numpy.conj(numpy.fft.rfft(heard, size)), size)
    corr = corr[:len(part) - len(heard) + 1]
    i = int(numpy.argmax(corr))
    frac = 0.0
    if 0 < i < len(corr) - 1:
        a, b, c = corr[i - 1], corr[i], corr[i + 1]
        if a - 2 * b + c != 0:
            frac = 0.5 * (a - c) / (a - 2 * b + c)
    return max(lo, 0) + i + frac


def silent_runs(recording, first):
    """The stretches of 1 ms or more of digital silence from frame `first` on, as (first
    frame, frames)."""
    silent = numpy.abs(recording[first:]).max(axis=1) == 0
    edges = numpy.flatnonzero(numpy.diff(numpy.concatenate(([0], silent.astype(numpy.int8), [0]))))
    # A stretch that runs to the recording's end is the silence after the window closed.
    return [(first + int(a), int(b - a)) for a, b in zip(edges[::2], edges[1::2])
            if b - a >= RATE // 1000 and b < len(silent)]


def analyse(recording, capture):
    """(largest deviation in cents, music lost at the start in ms, the gaps as (where in
    ms of the capture, how long in ms, music lost across it in ms), the capture's length
    in ms) of one run."""
    heard = recording.mean(axis=1)
    made = capture.mean(axis=1)
    first = int(numpy.argmax(numpy.abs(heard) > 100))
    made_first = int(numpy.argmax(numpy.abs(made) > 100))
    window, step = RATE // 2, RATE // 4
    # The steady offset (capture frame - heard frame), found over the whole capture once
    # from a window a few seconds in.
    at = first + 3 * RATE
    offset = best_offset(heard[at:at + window], made, len(made) // 2, len(made) // 2 + RATE)
    if offset is None:
        raise RuntimeError("the recording does not match the capture")
    steady = offset - at
    # Music lost at the start: the first note heard against where the capture has it.
    lost_ms = (first + steady - made_first) * 1000 / RATE
    # Up to the last second of the capture (the end fades; the window closes).
    end = min(len(heard), int(len(made) - steady)) - window - RATE
    # The offset is followed window by window within 10 ms (the song repeats itself
    # closely enough 36 ms away to fool a wider search), in pieces of the recording
    # between gaps too long for that (the process was held up).
    # Gaps: 1 ms or more of digital silence in the recording where the capture sounds.
    # Across a long one the offset is found again: it moves back by the gap when all the
    # music made is heard after it, less by what was left out.
    gaps = []
    pieces = []  # (first frame, end frame, the coarse offsets as (frame, offset))
    piece_from, coarse, start = first, [], first

    def follow(limit):
        nonlocal offset, start
        while start < end and start + window <= limit:
            o = best_offset(heard[start:start + window], made, start + offset, 0.01 * RATE)
            if o is not None:
                coarse.append((start + window / 2, o - start))
                offset = o - start
            start += step

    offset = steady
    for silent_at, run in silent_runs(recording, first):
        follow(silent_at)
        c = int(silent_at + offset)
        if not (0 <= c and c + run <= len(made) and numpy.abs(made[c:c + run]).max() > 100):
            continue
        after, lost = silent_at + run, 0.0
        if run > RATE // 100 and after + RATE // 10 + window < end:
            at = after + RATE // 10
            found = best_offset(heard[at:at + window], made, at + offset - run, run + RATE // 2)
            if found is not None:
                lost = (found - at - offset + run) * 1000 / RATE
                pieces.append((piece_from, silent_at, coarse))
                piece_from, coarse, start, offset = after, [], after, found - at
        gaps.append((c * 1000 // RATE, run * 1000 // RATE, lost))
    follow(end + window)
    pieces.append((piece_from, end + window, coarse))
    # The pitch in any 0.5 s is the slope of the offset over it. A long window's offset is
    # the offset where its loudest notes sit, not at its middle: with the pitch off by
    # 0.1 % the offset moves 24 frames across 0.5 s, and the notes of the song weight that
    # differently in each window (the same windows of the song in every run read up to a
    # cent too high or too low, a constant 1.73 cents as 3.2). So the offset is read in
    # short windows (0.1 s, where it moves less than 5 frames), near the offset the 0.5 s
    # windows follow (a short window alone can slip by a note's period), every 25 ms, and
    # the slope fitted through those within each 0.5 s, every 0.25 s.
    short, hop = RATE // 10, RATE // 40
    cents = []
    for piece_first, piece_end, coarse in pieces:
        if not coarse:
            continue
        offsets = []
        for start in range(piece_first, min(piece_end - window, end), hop):
            guess = numpy.interp(start + short / 2, [t for t, _ in coarse], [o for _, o in coarse])
            o = best_offset(heard[start:start + short], made, start + guess, RATE // 1000)
            if o is not None:
                offsets.append((start, o - start))
        if not offsets:
            continue
        at = numpy.array([t for t, _ in offsets], dtype=float)
        lag = numpy.array([o for _, o in offsets])
        for begin in range(piece_first, int(at[-1]) - window + 1, step):
            inside = (at >= begin) & (at + short <= begin + window)
            if inside.sum() < window // hop // 2:
                continue  # mostly silence: nothing to hear a pitch in
            slope = numpy.polyfit(at[inside], lag[inside], 1)[0]
            cents.append(1200 * numpy.log2(1 + slope))
    return max(abs(c) for c in cents), lost_ms, gaps, len(made) * 1000 // RATE


def one_run(build, seconds, latency_ms, used, load, presses=(), hold=None, cpus=None):
    """(cents, music lost at the start in ms, gaps as analyse() gives them, the capture's
    length in ms, the program's --audio-stats line). `hold` (at s, for s): the program is
    stopped (SIGSTOP) that long that far in."""
    server = PulseServer()
    others = []
    try:
        env = server.client_env()
        if used:
            # Another program already plays on the sink: it runs at its own low latency.
            others.append(subprocess.Popen(
                ["pacat", "--latency-msec=20", "--raw", "--format=s16le", "--rate=48000",
                 "--channels=2", "/dev/zero"], env=env, stdout=subprocess.DEVNULL))
            time.sleep(1)
        with tempfile.TemporaryDirectory(prefix="frontend-bench-audio-") as folder:
            raw_path = os.path.join(folder, "heard.raw")
            with PulseDisplay(server.env) as display, open(raw_path, "wb") as raw:
                recorder = subprocess.Popen(
                    ["parec", "-d", "null.monitor", "--raw", "--format=s16le", "--rate=48000",
                     "--channels=2", "--latency-msec=10"], stdout=raw, env=env)
                time.sleep(0.5)
                if load:
                    others.append(subprocess.Popen(
                        ["stress-ng", "--cpu", str(os.cpu_count()), "--timeout",
                         str(seconds + 15)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
                args = ("--audio-stats",) + (("--audio-latency", str(latency_ms)) if latency_ms else ())
                with WindowRun(display, FM_FIRST_START, args=args) as w:
                    began = time.monotonic()
                    if cpus:
                        os.sched_setaffinity(w.process.pid, cpus)
                    for at, key in presses:
                        time.sleep(max(0, began + at - time.monotonic()))
                        display.focus(w.window)
                        display.hold(key, 0.12)
                    if hold:
                        # As a desktop that keeps the process off the processor would.
                        time.sleep(max(0, began + hold[0] - time.monotonic()))
                        os.kill(w.process.pid, signal.SIGSTOP)
                        time.sleep(hold[1])
                        os.kill(w.process.pid, signal.SIGCONT)
                    time.sleep(max(0, began + seconds - time.monotonic()))
                    display.close_window(w.window)
                    code, err = w.finish()
                    time.sleep(1)
                    recorder.terminate()
                    recorder.wait(timeout=10)
                    capture = read_wav(os.path.join(w.capture, "audio.wav"))
                # The window's game folder holds its capture, a few megabytes a run.
                shutil.rmtree(w.folder, ignore_errors=True)
            recording = numpy.fromfile(raw_path, dtype="<i2").reshape(-1, 2)
            if os.environ.get("AUDIO_PATH_KEEP"):
                # Each run's recording and capture, numbered, for another look later.
                kept = "%s-%02d" % (os.environ["AUDIO_PATH_KEEP"], next(RUN_NUMBERS))
                numpy.save(kept + "-heard.npy", recording)
                numpy.save(kept + "-made.npy", capture)
        stats = [l for l in err.splitlines() if "audio:" in l]
        cents, lost_ms, gaps, made_ms = analyse(recording, capture)
        return cents, lost_ms, gaps, made_ms, stats[0].split("audio: ")[1] if stats else ""
    finally:
        for p in others:
            p.terminate()
            p.wait(timeout=20)
        server.stop()


def summary(values):
    values = sorted(values)
    return "median %.2f (%.2f to %.2f)" % (values[len(values) // 2], values[0], values[-1])


def held_up(name, hold, latency_ms, results):
    """The line of a case that holds the program up, and whether it met its goals: the gap
    no longer than the stop less the target (the queue held at least that much when it
    came), under 5 ms of music lost across it (the server's restart takes 2 to 5 ms), no
    other gap, no underrun but the hold's, and the pitch as in the other cases outside
    the gap."""
    target_ms = latency_ms or 50
    held, lines, ok = [], [], True
    for cents, lost_start, gaps, made_ms, stats in results:
        # The hold's gap: the longest (a few milliseconds either side of the stop's moment
        # in the capture, which runs ahead of real time by the queue).
        gap = max(gaps, key=lambda g: g[1]) if gaps else None
        others = len(gaps) - (1 if gap else 0)
        found = re.search(r"(\d+) underruns \((\d+) held up\)", stats)
        underruns = int(found.group(1)) - int(found.group(2)) if found else -1
        gap_ms = gap[1] if gap else 0
        lost_ms = gap[2] if gap else 0.0
        held.append((gap_ms, lost_ms, others, underruns, cents))
        ok = ok and (gap_ms <= hold[1] * 1000 - target_ms and abs(lost_ms) < 5 and others == 0 and
                     underruns == 0 and cents <= 2 and abs(lost_start) < 1)
        where = "".join("; a gap of %d ms at %d ms of %d (music lost across it %.1f ms)"
                        % (g[1], g[0], made_ms, g[2]) for g in gaps)
        lines.append("    --audio-stats: " + stats + where)
    line = ("audio path, %s: the gap %s ms (goal at most %d); music lost across it %s ms (goal "
            "under 5); other gaps %s; underruns besides the hold's %s; pitch deviation in 0.5 s "
            "outside the gap %s cents (goal 2); %s" % (
                name, summary([h[0] for h in held]), hold[1] * 1000 - target_ms,
                summary([h[1] for h in held]), ",".join(str(h[2]) for h in held),
                ",".join(str(h[3]) for h in held), summary([h[4] for h in held]),
                "ok" if ok else "MISSED"))
    return "\n".join([line] + lines), ok


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=12)
    parser.add_argument("--load-seconds", type=float, default=60)
    parser.add_argument("--only", help="the cases whose names hold this text")
    parser.add_argument("--hold", type=float, action="append",
                        help="the held-up cases' stops in seconds (default 0.6; may be repeated)")
    parser.add_argument("--hold-latency", type=int, action="append",
                        help="the held-up cases' --audio-latency (default 50; may be repeated)")
    parser.add_argument("--cpus", help="the processors the program runs on (e.g. 14); the server "
                        "and the display run where they will")
    args = parser.parse_args()
    harness.BUILD = args.build
    harness.SOURCE = os.path.join(HERE, "..")
    cpus = {int(c) for c in args.cpus.split(",")} if args.cpus else None
    os.environ.setdefault("XDG_CONFIG_HOME", tempfile.mkdtemp(prefix="frontend-config-"))
    if shutil.which("pulseaudio") is None or shutil.which("parec") is None:
        print("audio path: PulseAudio is not installed, nothing measured")
        return 0
    # The queue runs long 3 s after the selection screen has settled (about 8.3 s in);
    # presses bring it back, then it runs long again.
    presses = ((10, "KP_6"), (10.6, "KP_4"), (16, "KP_6"))
    cases = [("fresh server, 50 ms", 0, False, False, args.seconds, (), None),
             ("fresh server, 100 ms", 100, False, False, args.seconds, (), None),
             ("server in use, 50 ms", 0, True, False, args.seconds, (), None),
             ("server in use, 100 ms", 100, True, False, args.seconds, (), None),
             ("keys at 10, 10.6 and 16 s, 50 ms", 0, False, False, max(args.seconds, 22),
              presses, None)]
    if shutil.which("stress-ng") is not None:
        cases.append(("every core busy, 50 ms", 0, False, True, args.load_seconds, (), None))
    # Held up while the queue runs long, on a server in use: the gap and what follows it.
    for latency in args.hold_latency or [50]:
        for stop_s in args.hold or [0.6]:
            cases.append(("held up %g s at 10 s, server in use, %d ms" % (stop_s, latency),
                          0 if latency == 50 else latency, True, False,
                          max(args.seconds, 14) + stop_s, (), (10.0, stop_s)))
    missed = False
    for name, latency, used, load, seconds, keys, hold in cases:
        if args.only and args.only not in name:
            continue
        results = [one_run(args.build, seconds, latency, used, load, keys, hold, cpus)
                   for _ in range(1 if load else args.runs)]
        if hold:
            report, ok = held_up(name, hold, latency, results)
            missed = missed or not ok
            print(report)
            continue
        cents = [r[0] for r in results]
        lost = [r[1] for r in results]
        gaps = [len(r[2]) for r in results]
        ok = max(cents) <= 2 and max(abs(v) for v in lost) < 1 and max(gaps) == 0
        missed = missed or not ok
        print("audio path, %s, %d s: pitch deviation in 0.5 s %s cents (goal 2); music lost at the "
              "start %s ms; gaps %s; %s" % (name, seconds, summary(cents), summary(lost),
                                            ",".join(str(g) for g in gaps), "ok" if ok else "MISSED"))
        for r in results:
            where = "".join("; a gap of %d ms at %d ms of %d" % (g[1], g[0], r[3]) for g in r[2])
            print("    --audio-stats: " + r[4] + where)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
