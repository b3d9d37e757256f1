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
Goals: at most 2 cents, no music lost, no gap."""

import argparse
import itertools
import os
import shutil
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


def analyse(recording, capture):
    """(largest deviation in cents, music lost at the start in ms, the gaps as (where,
    how long) in ms of the capture, the capture's length in ms) of one run."""
    heard = recording.mean(axis=1)
    made = capture.mean(axis=1)
    first = int(numpy.argmax(numpy.abs(heard) > 100))
    made_first = int(numpy.argmax(numpy.abs(made) > 100))
    window, step = RATE // 2, RATE // 4
    # The steady offset (capture frame - heard frame), found over the whole capture once
    # from a window a few seconds in; then followed window by window within 10 ms (the
    # song repeats itself closely enough 36 ms away to fool a wider search).
    at = first + 3 * RATE
    offset = best_offset(heard[at:at + window], made, len(made) // 2, len(made) // 2 + RATE)
    if offset is None:
        raise RuntimeError("the recording does not match the capture")
    steady = offset - at
    # Music lost at the start: the first note heard against where the capture has it.
    lost_ms = (first + steady - made_first) * 1000 / RATE
    # The pitch in any 0.5 s is the slope of the offset over it. A long window's offset is
    # the offset where its loudest notes sit, not at its middle: with the pitch off by
    # 0.1 % the offset moves 24 frames across 0.5 s, and the notes of the song weight that
    # differently in each window (the same windows of the song in every run read up to a
    # cent too high or too low, a constant 1.73 cents as 3.2). So the offset is read in
    # short windows (0.1 s, where it moves less than 5 frames), near the offset the 0.5 s
    # windows follow (a short window alone can slip by a note's period), every 25 ms, and
    # the slope fitted through those within each 0.5 s, every 0.25 s.
    coarse = []
    offset = steady
    # Up to the last second of the capture (the end fades; the window closes).
    end = min(len(heard), int(len(made) - steady)) - window - RATE
    for start in range(first, end, step):
        o = best_offset(heard[start:start + window], made, start + offset, 0.01 * RATE)
        if o is not None:
            coarse.append((start + window / 2, o - start))
            offset = o - start
    short, hop = RATE // 10, RATE // 40
    offsets = []
    for start in range(first, end, hop):
        guess = numpy.interp(start + short / 2, [t for t, _ in coarse], [o for _, o in coarse])
        o = best_offset(heard[start:start + short], made, start + guess, RATE // 1000)
        if o is not None:
            offsets.append((start, o - start))
    at = numpy.array([t for t, _ in offsets], dtype=float)
    lag = numpy.array([o for _, o in offsets])
    cents = []
    for begin in range(first, int(at[-1]) - window + 1, step):
        inside = (at >= begin) & (at + short <= begin + window)
        if inside.sum() < window // hop // 2:
            continue  # mostly silence: nothing to hear a pitch in
        slope = numpy.polyfit(at[inside], lag[inside], 1)[0]
        cents.append(1200 * numpy.log2(1 + slope))
    # Gaps: 1 ms or more of digital silence in the recording where the capture sounds.
    gaps = []
    silent = numpy.abs(recording).max(axis=1) == 0
    run = 0
    for i in range(first, len(silent)):
        if silent[i]:
            run += 1
            continue
        if run >= RATE // 1000:
            c = int(i - run + steady)
            if 0 <= c and c + run <= len(made) and numpy.abs(made[c:c + run]).max() > 100:
                gaps.append((c * 1000 // RATE, run * 1000 // RATE))
        run = 0
    return max(abs(c) for c in cents), lost_ms, gaps, len(made) * 1000 // RATE


def one_run(build, seconds, latency_ms, used, load, presses=()):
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
                    for at, key in presses:
                        time.sleep(max(0, began + at - time.monotonic()))
                        display.focus(w.window)
                        display.hold(key, 0.12)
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
        where = "".join("; a gap of %d ms at %d ms of %d" % (g[1], g[0], made_ms) for g in gaps)
        return cents, lost_ms, len(gaps), (stats[0].split("audio: ")[1] if stats else "") + where
    finally:
        for p in others:
            p.terminate()
            p.wait(timeout=20)
        server.stop()


def summary(values):
    values = sorted(values)
    return "median %.2f (%.2f to %.2f)" % (values[len(values) // 2], values[0], values[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=12)
    parser.add_argument("--load-seconds", type=float, default=60)
    parser.add_argument("--only", help="the cases whose names hold this text")
    args = parser.parse_args()
    harness.BUILD = args.build
    harness.SOURCE = os.path.join(HERE, "..")
    os.environ.setdefault("XDG_CONFIG_HOME", tempfile.mkdtemp(prefix="frontend-config-"))
    if shutil.which("pulseaudio") is None or shutil.which("parec") is None:
        print("audio path: PulseAudio is not installed, nothing measured")
        return 0
    # The queue runs long 3 s after the selection screen has settled (about 8.3 s in);
    # presses bring it back, then it runs long again.
    presses = ((10, "KP_6"), (10.6, "KP_4"), (16, "KP_6"))
    cases = [("fresh server, 50 ms", 0, False, False, args.seconds, ()),
             ("fresh server, 100 ms", 100, False, False, args.seconds, ()),
             ("server in use, 50 ms", 0, True, False, args.seconds, ()),
             ("server in use, 100 ms", 100, True, False, args.seconds, ()),
             ("keys at 10, 10.6 and 16 s, 50 ms", 0, False, False, max(args.seconds, 22),
              presses)]
    if shutil.which("stress-ng") is not None:
        cases.append(("every core busy, 50 ms", 0, False, True, args.load_seconds, ()))
    missed = False
    for name, latency, used, load, seconds, keys in cases:
        if args.only and args.only not in name:
            continue
        results = [one_run(args.build, seconds, latency, used, load, keys)
                   for _ in range(1 if load else args.runs)]
        cents = [r[0] for r in results]
        lost = [r[1] for r in results]
        gaps = [r[2] for r in results]
        ok = max(cents) <= 2 and max(abs(v) for v in lost) < 1 and max(gaps) == 0
        missed = missed or not ok
        print("audio path, %s, %d s: pitch deviation in 0.5 s %s cents (goal 2); music lost at the "
              "start %s ms; gaps %s; %s" % (name, seconds, summary(cents), summary(lost),
                                            ",".join(str(g) for g in gaps), "ok" if ok else "MISSED"))
        for r in results:
            print("    --audio-stats: " + r[3])
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
