#!/usr/bin/env python3
"""Measures the built programs against their performance goals and prints one line per
figure: its name, the median of its runs with their least and largest, the goal and
whether the median meets it.

    bench/measure.py --build DIR --probe LIB [--runs 5] [--wait-s 15] [--only NAME ...]
                     [--figures FIGURE ...] [--against DIR] [--floor EXE]
                     [--sizes 1280x960 640x480]

Window figures run the EGA program in a window on a private Xvfb (1280 x 1024, where the
window opens at 1280 x 960), with SDL's dummy audio driver (its audio thread takes a
period every few milliseconds, about as a sound card does) and, when a PulseAudio server
can be started, with a null sink that plays at the real rate; the server's own processor
time is counted beside the program's. CPU time comes from the scheduler's statistics of
each thread, peak memory from VmHWM, and the time of each presented frame from the
preloaded probe (bench/present_probe.cpp). Where DOSBox and nasm are installed, DOS
programs of our own (bench/dos/wait.asm) that wait like a menu run in DOSBox beside the
program, run for run."""

import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import pulse_server  # noqa: E402
from xwindow import VirtualDisplay  # noqa: E402

SOUND_OFF, SOUND_FM, SOUND_GM = 0xFF, 0x01, 0x04
WINDOW_FIGURES = ("idle-dummy", "idle-pulse", "idle-pulse-25", "idle-off", "idle-gm",
                  "first-picture", "key-latency", "no-param")


def first_start(sound):
    # firstRun 1, lastScore 0, the key pad, the sound setting.
    return bytes([1, 0, 0, 1, sound])


def game_folder(param):
    folder = tempfile.mkdtemp(prefix="frontend-bench-")
    if param is not None:
        with open(os.path.join(folder, "param.dat"), "wb") as f:
            f.write(param)
    return folder


def cpu_seconds(pid):
    """CPU time of all the process's threads, in nanoseconds from the scheduler
    (utime and stime count only whole ticks, too coarse for a fraction of a percent)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def status_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def read_presents(path):
    out = []
    if not os.path.exists(path):
        return out
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "present":
                out.append((int(parts[1]), parts[2] == "1"))
    return out


def read_window_made(path):
    """The monotonic time SDL made the window (from the probe), or None."""
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 2 and parts[0] == "window":
                    return int(parts[1])
    return None


def stop(process):
    """Asks the window host to stop in order; kills it when it does not within 10 s."""
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Pulse:
    """A PulseAudio server of our own with a null sink: audio consumed at the real rate."""

    def __init__(self):
        self.dir = None
        self.process = None

    def start(self):
        if shutil.which("pulseaudio") is None:
            return False
        started = pulse_server.start("frontend-bench-pulse-")
        if started is None:
            return False
        self.dir, self.process = started
        return True

    def env(self):
        return {"SDL_AUDIODRIVER": "pulseaudio", "PULSE_SERVER": "unix:%s/native" % self.dir}

    def stop(self):
        if self.process is not None:
            pulse_server.stop(self.dir, self.process)


class Bench:
    def __init__(self, args):
        self.args = args
        self.exe = os.path.abspath(os.path.join(args.build, "frontend_ega"))
        self.results = []

    def report(self, name, values, unit, goal, lower_is_better=True, note="", digits=2):
        """One figure: the median of `values` (one a run) against the goal, with the
        least and the largest and the number of runs, to `digits` decimals."""
        values = values if isinstance(values, list) else [values]
        value = statistics.median(values)
        ok = value <= goal if lower_is_better else value >= goal
        sign = "<=" if lower_is_better else ">="
        spread = "%.*f..%.*f, %d runs" % (digits, min(values), digits, max(values), len(values))
        line = "%-58s %9.*f %-3s (%s) goal %s %-6g %s%s" % (
            name, digits, value, unit, spread, sign, goal, "ok" if ok else "MISSED",
            "  " + note if note else "")
        print(line, flush=True)
        self.results.append((name, value, ok))

    # --- Window runs --------------------------------------------------------------------

    def window_run(self, display, sound, wait_s, audio_env, settle_s=7.0, options=(),
                   server=None, exe=None):
        """Runs a first start in the window, waits on the selection screen; returns a dict:
        cpu (the program's share of a core while waiting), server (the sound server's
        share meanwhile, when there is one), peak (kB), shown (frames presented while
        waiting), lit_ms (the first picture that is not black, after the process start),
        lit_after_window_ms (the same after SDL made the window),
        underruns (from --audio-stats, when asked for)."""
        folder = game_folder(first_start(sound))
        log = os.path.join(folder, "presents.log")
        env = display.env(LD_PRELOAD=os.path.abspath(self.args.probe), BENCH_PRESENT_LOG=log,
                          **audio_env)
        start = time.monotonic_ns()
        process = subprocess.Popen(self.pinned([exe or self.exe, "--dir", folder] +
                                               list(options)),
                                   env=env, cwd=folder,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        out = {}
        try:
            time.sleep(settle_s)
            if process.poll() is not None:
                raise RuntimeError("the program ended early: %s" % process.stderr.read())
            cpu0, wall0 = cpu_seconds(process.pid), time.monotonic()
            server0 = cpu_seconds(server) if server else 0
            shown0 = len(read_presents(log))
            time.sleep(wait_s)
            cpu1, wall1 = cpu_seconds(process.pid), time.monotonic()
            server1 = cpu_seconds(server) if server else 0
            shown1 = len(read_presents(log))
            out["peak"] = status_kb(process.pid, "VmHWM")
        finally:
            stop(process)
        stats = re.search(r"audio: .*", process.stderr.read().decode(errors="replace"))
        found = stats and re.search(r"(\d+) underruns", stats.group(0))
        out["underruns"] = int(found.group(1)) if found else None
        out["stats"] = stats.group(0) if stats else ""
        presents = read_presents(log)
        lit = [ns for ns, is_lit in presents if is_lit]
        out["lit_ms"] = (lit[0] - start) / 1e6 if lit else float("inf")
        made = read_window_made(log)
        out["lit_after_window_ms"] = (lit[0] - made) / 1e6 if lit and made else float("inf")
        out["cpu"] = 100 * (cpu1 - cpu0) / (wall1 - wall0)
        out["server"] = 100 * (server1 - server0) / (wall1 - wall0)
        out["shown"] = shown1 - shown0
        shutil.rmtree(folder, ignore_errors=True)
        return out

    def pinned(self, command):
        """The command on the bench's cores (--cpus), where it was given."""
        return (["taskset", "-c", self.args.cpus] + command) if self.args.cpus else command

    def logo_virtual_ms(self):
        """The virtual time of the first picture that is not black, from a headless run."""
        folder = game_folder(first_start(SOUND_OFF))
        capture = os.path.join(folder, "capture")
        subprocess.run([self.exe, "--headless", "--max-time", "500", "--capture", capture,
                        "--dir", folder], cwd=folder, capture_output=True, check=False)
        with open(os.path.join(capture, "frames.csv")) as f:
            rows = [line.strip().split(",") for line in f.readlines()[1:]]
        shutil.rmtree(folder, ignore_errors=True)
        # Frame 0 is the black screen the program found; the next one is its first picture.
        return int(rows[1][1])

    def idle(self, display, label, sound, audio_env, server, goal, options=(), dosbox=None,
             server_goal=None, memory_goal=32):
        """The waiting figures of one configuration over --runs runs: the program's CPU,
        the server's beside it and the two together, peak memory, underruns; with a DOS
        program in DOSBox run for run beside it when one is given."""
        runs, dos, against = [], [], []
        other = os.path.join(os.path.abspath(self.args.against), "frontend_ega") \
            if self.args.against else None
        for _ in range(self.args.runs):
            runs.append(self.window_run(display, sound, self.args.wait_s, audio_env,
                                        options=options, server=server))
            if other:
                against.append(self.window_run(display, sound, self.args.wait_s, audio_env,
                                               options=options, server=server, exe=other))
            if dosbox is not None:
                dos.append(dosbox.run(display, audio_env, server, self.args.wait_s))
        size = "1280x960"
        self.report("window idle CPU, %s, %s, program" % (label, size),
                    [r["cpu"] for r in runs], "%", goal, digits=3,
                    note="%d..%d frames presented in %g s" % (
                        min(r["shown"] for r in runs), max(r["shown"] for r in runs),
                        self.args.wait_s))
        if server:
            self.report("window idle CPU, %s, %s, sound server" % (label, size),
                        [r["server"] for r in runs], "%", 100, note="no goal of its own", digits=3)
            self.report("window idle CPU, %s, %s, program and server" % (label, size),
                        [r["cpu"] + r["server"] for r in runs], "%",
                        server_goal if server_goal else 100,
                        note="" if server_goal else "no goal of its own", digits=3)
        self.report("window peak memory, %s" % label, [r["peak"] / 1024 for r in runs], "MB",
                    memory_goal)
        if against:
            self.report("--against's idle CPU, %s, %s, program" % (label, size),
                        [r["cpu"] for r in against], "%", 100,
                        note="no goal; run for run in turn with the above", digits=3)
            if server:
                self.report("--against's idle CPU, %s, %s, sound server" % (label, size),
                            [r["server"] for r in against], "%", 100, note="no goal", digits=3)
                self.report("--against's idle CPU, %s, %s, program and server" % (label, size),
                            [r["cpu"] + r["server"] for r in against], "%", 100,
                            note="no goal", digits=3)
        if sound == SOUND_FM and "--audio-stats" in options:
            counts = [r["underruns"] for r in runs]
            if None in counts:
                raise RuntimeError("no audio stats from a window run")
            self.report("window audio underruns, %s (all runs)" % label, sum(counts), "", 0,
                        note="%g s in all; last: %s" % (self.args.runs * (
                            self.args.wait_s + 7), runs[-1]["stats"]))
        if dos:
            self.report("  DOSBox beside it: idle CPU, %s, DOSBox" % label,
                        [d["cpu"] for d in dos], "%", 100, note="no goal; our own DOS program")
            if server:
                self.report("  DOSBox beside it: idle CPU, %s, DOSBox and server" % label,
                            [d["cpu"] + d["server"] for d in dos], "%", 100, note="no goal",
                            digits=3)
            self.report("  DOSBox beside it: peak memory, %s" % label,
                        [d["peak"] / 1024 for d in dos], "MB", 1000, note="no goal")
            self.dos_pictures += [d["picture_ms"] for d in dos]

    def window(self):
        with VirtualDisplay() as display:
            pulse = Pulse()
            have_pulse = not self.args.no_pulse and pulse.start()
            dosbox = Dosbox.make(self.args.no_dosbox)
            self.dos_pictures = []
            try:
                real = pulse.env() if have_pulse else {"SDL_AUDIODRIVER": "dummy"}
                server = pulse.process.pid if have_pulse else None
                where = "pulse null sink" if have_pulse else "dummy audio"
                stats = ("--audio-stats",)
                if self.wants("idle-dummy"):
                    self.idle(display, "FM music, dummy audio", SOUND_FM,
                              {"SDL_AUDIODRIVER": "dummy"}, None, 2.0, options=stats)
                if have_pulse and self.wants("idle-pulse"):
                    self.idle(display, "FM music, pulse null sink", SOUND_FM, real, server,
                              1.2, options=stats, server_goal=2.5,
                              dosbox=dosbox and dosbox.music)
                if have_pulse and self.wants("idle-pulse-25"):
                    self.idle(display, "FM music, pulse, --audio-latency 25", SOUND_FM, real,
                              server, 3.5, options=stats + ("--audio-latency", "25"))
                if self.wants("idle-off"):
                    self.idle(display, "sound off", SOUND_OFF, {"SDL_AUDIODRIVER": "dummy"},
                              None, 0.1, dosbox=dosbox and dosbox.silent)
                if self.wants("idle-gm"):
                    self.idle(display, "General MIDI (%s)" % where, SOUND_GM, real, server,
                              100, memory_goal=64)
                sizes = (("1280x960", ()), ("640x480", ("--window-size", "640x480")))
                for size, options in sizes if self.wants("first-picture") else ():
                    runs, against = self.first_pictures(display, real, options)
                    self.report("window first picture after the start, FM, %s" % size,
                                [r["lit_ms"] for r in runs], "ms", 70,
                                note="%s; the program's own waits put it %d ms in" % (
                                    where, self.logo_virtual_ms()))
                    self.report("  of it after SDL made the window, %s" % size,
                                [r["lit_after_window_ms"] for r in runs], "ms", 100000,
                                note="no goal; the image, the first draw and present")
                    if against:
                        name = "--against's first picture after the start, FM, %s" % size
                        self.report(name, [r["lit_ms"] for r in against], "ms", 100000,
                                    note="no goal; start for start in turn with the above")
                        self.report("  of it after SDL made the window, %s" % size,
                                    [r["lit_after_window_ms"] for r in against], "ms", 100000,
                                    note="no goal")
                if self.dos_pictures:
                    self.report("  DOSBox beside it: first DOS picture after its start",
                                self.dos_pictures, "ms", 100000,
                                note="no goal; the screen looked at every 2 ms")
                for size, options in sizes if self.wants("key-latency") else ():
                    if self.args.sizes and size not in self.args.sizes:
                        continue
                    if self.args.floor:
                        floor = self.key_floor(display, size)
                        self.report("  the bench's floor, a bare Xlib window, %s, median" % size,
                                    [statistics.median(a) for a in floor], "ms", 100000,
                                    note="no goal; the XTEST sender, the server, a put and "
                                    "sync: counted in the figures below too")
                        self.report("  the bench's floor, a bare Xlib window, %s, at most" % size,
                                    [max(a) for a in floor], "ms", 100000, note="no goal")
                    for label, sound in (("FM music", SOUND_FM), ("still, silent", SOUND_OFF)):
                        (added, note), against = self.key_latency(display, sound, options)
                        self.report("host-added key latency, %s, %s, median" % (label, size),
                                    [statistics.median(a) for a in added], "ms", 3, note=note)
                        self.report("host-added key latency, %s, %s, at most" % (label, size),
                                    [max(a) for a in added], "ms", 8)
                        if against:
                            added, note = against
                            self.report("--against's key latency, %s, %s, median" % (
                                label, size), [statistics.median(a) for a in added], "ms",
                                100000, note="no goal; run for run in turn with the above")
                            self.report("--against's key latency, %s, %s, at most" % (
                                label, size), [max(a) for a in added], "ms", 100000,
                                note="no goal")
                if self.wants("no-param"):
                    self.no_param_window(display)
            finally:
                pulse.stop()

    def wants(self, figure):
        """Whether --figures asks for this window figure (all of them without it)."""
        return not self.args.figures or figure in self.args.figures

    def first_pictures(self, display, audio_env, options, starts=10):
        """The window runs of `starts` starts with FM music, for the time from the process
        start (lit_ms), and from SDL's making the window (lit_after_window_ms), to the
        first picture that is not black; with --against, the same of its build, start
        for start in turn (a load that comes and goes then weighs on both alike)."""
        runs, against = [], []
        other = os.path.join(os.path.abspath(self.args.against), "frontend_ega") \
            if self.args.against else None
        for _ in range(starts):
            runs.append(self.window_run(display, SOUND_FM, 0.1, audio_env, settle_s=1.0,
                                        options=options))
            if other:
                against.append(self.window_run(display, SOUND_FM, 0.1, audio_env,
                                               settle_s=1.0, options=options, exe=other))
        return runs, against

    def key_latency(self, display, sound, options, presses=30):
        """Key presses through XTEST on the settled selection screen, right and left in
        turn at a person's rhythm: the real time from each press to the next presented
        frame, less the program's own time from the press to its changed picture (the
        recorded input replayed headless with captures). --runs runs of `presses` each;
        returns the differences in ms of each run and a note on the program's own
        latency. With --against, the same of its build, run for run in turn (the same
        rhythm for both), as a second pair (else None)."""
        other = os.path.join(os.path.abspath(self.args.against), "frontend_ega") \
            if self.args.against else None
        builds = [self.exe] + ([other] if other else [])
        added = {exe: [] for exe in builds}
        own = {exe: [] for exe in builds}
        for run in range(self.args.runs):
            for exe in builds:
                a, o = self.key_latency_run(display, sound, options, presses, seed=14 + run,
                                            exe=exe)
                added[exe].append(a)
                own[exe] += o

        def result(exe):
            return added[exe], "program's own %d..%d ms, %d presses a run" % (
                min(own[exe]), max(own[exe]), presses)
        return result(self.exe), result(other) if other else None

    @staticmethod
    def press_keys(display, process, title, presses, seed, settle_s):
        """Presses key pad 6 and 4 in turn through XTEST into the window named `title`
        at a person's rhythm; returns the monotonic time just before each press is sent."""
        from Xlib import XK, display as xdisplay
        from Xlib.ext import xtest
        import random
        pressed_ns = []
        x = xdisplay.Display(display.name)
        try:
            time.sleep(settle_s)
            window = display.find_window(title)
            if window is None or process.poll() is not None:
                raise RuntimeError("no window %r for the key latency run" % title)
            display.focus(window)
            time.sleep(0.5)
            rhythm = random.Random(seed)
            for i in range(presses):
                code = x.keysym_to_keycode(XK.string_to_keysym("KP_6" if i % 2 == 0 else "KP_4"))
                pressed_ns.append(time.monotonic_ns())
                xtest.fake_input(x, 2, code)  # KeyPress
                x.sync()
                time.sleep(rhythm.uniform(0.09, 0.15))
                xtest.fake_input(x, 3, code)  # KeyRelease
                x.sync()
                time.sleep(rhythm.uniform(0.45, 0.8))
        finally:
            x.close()
        return pressed_ns

    def key_floor(self, display, size, presses=30):
        """The same presses into bench/key_floor (a bare Xlib window of `size` that puts a
        small picture on each key and waits for the server to take it): the real time from
        each press to that picture, --runs runs; what the bench's method and the X server
        take of any window's key latency."""
        floor = []
        width, height = size.split("x")
        for run in range(self.args.runs):
            folder = tempfile.mkdtemp(prefix="frontend-bench-floor-")
            log = os.path.join(folder, "presents.log")
            process = subprocess.Popen(self.pinned([os.path.abspath(self.args.floor), width,
                                                    height]),
                                       env=display.env(BENCH_PRESENT_LOG=log),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                pressed_ns = self.press_keys(display, process, "key floor", presses,
                                             seed=14 + run, settle_s=1)
            finally:
                stop(process)
            presents = [ns for ns, _ in read_presents(log)]
            shutil.rmtree(folder, ignore_errors=True)
            answered = []
            for press_ns in pressed_ns:
                shown = [ns for ns in presents if ns > press_ns]
                if not shown:
                    raise RuntimeError("a press without the floor's picture")
                answered.append((shown[0] - press_ns) / 1e6)
            floor.append(answered)
        return floor

    def key_latency_run(self, display, sound, options, presses, seed, exe):
        folder = game_folder(first_start(sound))
        log = os.path.join(folder, "presents.log")
        recorded = os.path.join(folder, "keys.script")
        env = display.env(LD_PRELOAD=os.path.abspath(self.args.probe), BENCH_PRESENT_LOG=log)
        process = subprocess.Popen(self.pinned([exe, "--dir", folder, "--record-input",
                                                recorded] + list(options)),
                                   env=env, cwd=folder, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            pressed_ns = self.press_keys(display, process, "front-end", presses, seed,
                                         settle_s=7)
        finally:
            stop(process)
        presents = [ns for ns, _ in read_presents(log)]
        # Where each press landed in virtual time, as recorded.
        landed, at = [], 0
        with open(recorded) as f:
            for line in f:
                words = line.split("#")[0].split()
                if words[:1] == ["at"]:
                    at = int(words[1])
                elif words[:1] == ["press"]:
                    landed.append(at)
        if len(landed) != presses:
            raise RuntimeError("%d presses recorded of %d" % (len(landed), presses))
        # The same run headless: the virtual time of each changed picture.
        with open(os.path.join(folder, "param.dat"), "wb") as f:
            f.write(first_start(sound))
        capture = os.path.join(folder, "replay")
        subprocess.run([exe, "--headless", "--script", recorded, "--capture", capture,
                        "--dir", folder], cwd=folder, capture_output=True, check=False)
        with open(os.path.join(capture, "frames.csv")) as f:
            frames = [int(line.split(",")[1]) for line in f.readlines()[1:]]
        shutil.rmtree(folder, ignore_errors=True)
        added, own = [], []
        for press_ns, press_ms in zip(pressed_ns, landed):
            shown = [ns for ns in presents if ns > press_ns]
            changed = [ms for ms in frames if ms > press_ms]
            if not shown or not changed:
                raise RuntimeError("a press without a new picture")
            own.append(changed[0] - press_ms)
            added.append((shown[0] - press_ns) / 1e6 - own[-1])
        return added, own

    def no_param_window(self, display):
        self.report("run without param.dat, window", self.no_param([], display.env()), "ms", 20,
                    note="one a start")

    # --- Short and headless runs -----------------------------------------------------------

    def no_param(self, options, env, repeats=15):
        times = []
        for _ in range(repeats):
            folder = game_folder(None)
            start = time.monotonic()
            subprocess.run(self.pinned([self.exe, "--dir", folder] + options), cwd=folder,
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           check=False)
            times.append(1000 * (time.monotonic() - start))
            shutil.rmtree(folder, ignore_errors=True)
        return times

    def headless_runs(self, options_for, script=None):
        """Real seconds of --runs headless first starts with FM music and --capture (the
        FM chip is rendered only where its sound is captured), and the virtual seconds of
        the last (the length of its audio.wav)."""
        times, virtual_s = [], 0
        for _ in range(self.args.runs):
            folder = game_folder(first_start(SOUND_FM))
            options = ["--headless", "--capture", os.path.join(folder, "capture"),
                       "--dir", folder] + options_for(folder)
            start = time.monotonic()
            done = subprocess.run(self.pinned([self.exe] + options), cwd=folder,
                                  capture_output=True, check=False)
            times.append(time.monotonic() - start)
            if done.returncode not in (0, 1):
                raise RuntimeError("headless run ended with %d" % done.returncode)
            wav = os.path.join(folder, "capture", "audio.wav")
            virtual_s = (os.path.getsize(wav) - 44) / 4 / 48000
            shutil.rmtree(folder, ignore_errors=True)
        return times, virtual_s

    def headless(self):
        self.report("run without param.dat, headless", self.no_param(["--headless"], None),
                    "ms", 20, note="one a start")

        def confirm(folder):
            script = os.path.join(folder, "input.script")
            with open(script, "w") as f:
                f.write("at 6000\ntap kp8\nafter 400\ntap kp6\nafter 400\ntap enter\n")
            return ["--script", script]
        times, virtual_s = self.headless_runs(confirm)
        self.report("headless first start to a confirm, --capture", [virtual_s / t for t in times],
                    "x", 20, lower_is_better=False, note="%.2f s of virtual time" % virtual_s)
        times, virtual_s = self.headless_runs(lambda folder: ["--max-time", "100000"])
        self.report("headless 100 s first start left alone, --capture",
                    [virtual_s / t for t in times], "x", 150, lower_is_better=False)


class Dosbox:
    """DOSBox running a DOS program of our own (bench/dos/wait.asm, built by nasm) that
    waits like a menu, with and without OPL music on a 500 Hz timer."""

    def __init__(self, folder):
        self.folder = folder
        self.music = DosProgram(self, "MUSIC.COM")
        self.silent = DosProgram(self, "SILENT.COM")

    @staticmethod
    def make(skip):
        if skip or shutil.which("dosbox") is None or shutil.which("nasm") is None:
            return None
        folder = tempfile.mkdtemp(prefix="frontend-bench-dos-")
        source = os.path.join(HERE, "dos", "wait.asm")
        for name, music in (("MUSIC.COM", 1), ("SILENT.COM", 0)):
            subprocess.run(["nasm", "-f", "bin", "-DMUSIC=%d" % music, "-o",
                            os.path.join(folder, name), source], check=True)
        return Dosbox(folder)


class DosProgram:
    def __init__(self, dosbox, name):
        self.dosbox, self.name = dosbox, name

    def run(self, display, audio_env, server, wait_s, settle_s=7.0):
        """DOSBox 0.74's defaults (SB16 with its OPL, 48 kHz, cycles auto) in a window on
        the same display and sound: its processor time while the program waits, the
        server's meanwhile, its peak memory, and when the program's red picture came."""
        conf = os.path.join(self.dosbox.folder, "dosbox-%s.conf" % self.name)
        with open(conf, "w") as f:
            f.write("[mixer]\nrate=48000\n[autoexec]\nmount c %s\nc:\n%s\nexit\n" % (
                self.dosbox.folder, self.name))
        env = display.env(**audio_env)
        if env.get("SDL_AUDIODRIVER") == "pulseaudio":
            env["SDL_AUDIODRIVER"] = "pulse"  # SDL 1.2's name of it
        start = time.monotonic()
        process = subprocess.Popen(["dosbox", "-conf", conf], env=env,
                                   cwd=self.dosbox.folder, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        out = {"picture_ms": float("inf")}
        try:
            out["picture_ms"] = 1000 * (self.red_picture(display) - start)
            time.sleep(max(0.0, settle_s - (time.monotonic() - start)))
            cpu0, wall0 = cpu_seconds(process.pid), time.monotonic()
            server0 = cpu_seconds(server) if server else 0
            time.sleep(wait_s)
            cpu1, wall1 = cpu_seconds(process.pid), time.monotonic()
            server1 = cpu_seconds(server) if server else 0
            out["peak"] = status_kb(process.pid, "VmHWM")
        finally:
            process.kill()
            process.wait()
        out["cpu"] = 100 * (cpu1 - cpu0) / (wall1 - wall0)
        out["server"] = 100 * (server1 - server0) / (wall1 - wall0)
        return out

    @staticmethod
    def red_picture(display, timeout_s=10):
        """The moment the middle of DOSBox's window first turns red."""
        from Xlib import X, display as xdisplay
        x = xdisplay.Display(display.name)
        try:
            deadline = time.monotonic() + timeout_s
            window = None
            while time.monotonic() < deadline:
                if window is None:
                    for child in x.screen().root.query_tree().children:
                        if child.get_wm_name() and "DOSBox" in str(child.get_wm_name()):
                            window = child
                if window is not None:
                    try:
                        g = window.get_geometry()
                        pixel = window.get_image(g.width // 2, g.height // 2, 1, 1, X.ZPixmap,
                                                 0xFFFFFFFF).data
                        if pixel[2] > 200 and pixel[1] < 50 and pixel[0] < 50:  # BGRX
                            return time.monotonic()
                    except Exception:  # not mapped yet
                        pass
                time.sleep(0.002)
            raise RuntimeError("DOSBox showed no picture")
        finally:
            x.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--wait-s", type=float, default=15.0)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cpus", help="taskset's list of cores for the measured programs")
    parser.add_argument("--no-pulse", action="store_true")
    parser.add_argument("--no-dosbox", action="store_true")
    parser.add_argument("--only", choices=["window", "headless"], action="append")
    parser.add_argument("--figures", nargs="+", choices=WINDOW_FIGURES,
                        help="only these window figures (all without it)")
    parser.add_argument("--against", metavar="DIR",
                        help="another build's folder: its first pictures, waiting figures "
                        "and key latencies too, run for run in turn")
    parser.add_argument("--floor", metavar="EXE",
                        help="bench/key_floor's program: the key latency's floor beside it")
    parser.add_argument("--sizes", nargs="+", choices=["1280x960", "640x480"],
                        help="only these window sizes for the key latency (both without it)")
    args = parser.parse_args()
    bench = Bench(args)
    parts = args.only or ["headless", "window"]
    if "headless" in parts:
        bench.headless()
    if "window" in parts:
        bench.window()
    missed = [name for name, _, ok in bench.results if not ok]
    print("%d figures, %d missed" % (len(bench.results), len(missed)))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
