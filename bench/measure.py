#!/usr/bin/env python3
"""Measures the built programs against their performance goals and prints one line per
figure: its name, the value, the goal and whether it meets it.

    bench/measure.py --build DIR --probe LIB [--wait-s 20] [--only NAME ...]

Window figures run the EGA program in a window on a private Xvfb, with SDL's dummy audio
driver (its audio thread takes a period every few milliseconds, about as a sound card
does) and, when a PulseAudio server can be started, with a null sink that plays at the
real rate. CPU time comes from the scheduler's statistics of each thread, peak memory from VmHWM, and the time of
each presented frame from the preloaded probe (bench/present_probe.cpp)."""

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
from xwindow import VirtualDisplay  # noqa: E402

SOUND_OFF, SOUND_FM, SOUND_GM = 0xFF, 0x01, 0x04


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
        self.dir = tempfile.mkdtemp(prefix="frontend-bench-pulse-")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.dir, HOME=self.dir)
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--use-pid-file=no", "--system=false", "-L", "module-null-sink",
             "-L", "module-native-protocol-unix socket=%s/native" % self.dir],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline:
            if os.path.exists(os.path.join(self.dir, "native")):
                return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.05)
        return False

    def env(self):
        return {"SDL_AUDIODRIVER": "pulseaudio", "PULSE_SERVER": "unix:%s/native" % self.dir}

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            self.process.wait(timeout=10)
        if self.dir:
            shutil.rmtree(self.dir, ignore_errors=True)


class Bench:
    def __init__(self, args):
        self.args = args
        self.exe = os.path.abspath(os.path.join(args.build, "frontend_ega"))
        self.results = []

    def report(self, name, value, unit, goal, lower_is_better=True, note=""):
        ok = value <= goal if lower_is_better else value >= goal
        sign = "<=" if lower_is_better else ">="
        line = "%-44s %10.2f %-4s goal %s %-8g %s%s" % (
            name, value, unit, sign, goal, "ok" if ok else "MISSED", "  " + note if note else "")
        print(line, flush=True)
        self.results.append((name, value, ok))

    # --- Window runs --------------------------------------------------------------------

    def window_run(self, display, sound, wait_s, audio_env, settle_s=8.0, options=()):
        """Runs a first start in the window, waits on the selection screen; returns
        (cpu fraction while waiting, peak kB, presents while waiting, first lit present
        in ms after the process start)."""
        folder = game_folder(first_start(sound))
        log = os.path.join(folder, "presents.log")
        env = display.env(LD_PRELOAD=os.path.abspath(self.args.probe), BENCH_PRESENT_LOG=log, **audio_env)
        start = time.monotonic_ns()
        process = subprocess.Popen([self.exe, "--dir", folder] + list(options), env=env,
                                   cwd=folder,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            time.sleep(settle_s)
            if process.poll() is not None:
                raise RuntimeError("the program ended early: %s" % process.stderr.read())
            cpu0, wall0 = cpu_seconds(process.pid), time.monotonic()
            shown0 = len(read_presents(log))
            time.sleep(wait_s)
            cpu1, wall1 = cpu_seconds(process.pid), time.monotonic()
            shown1 = len(read_presents(log))
            peak_kb = status_kb(process.pid, "VmHWM")
        finally:
            stop(process)
        self.audio_stats = re.search(r"audio: .*", process.stderr.read().decode(errors="replace"))
        presents = read_presents(log)
        lit = [ns for ns, is_lit in presents if is_lit]
        first_lit_ms = (lit[0] - start) / 1e6 if lit else float("inf")
        shutil.rmtree(folder, ignore_errors=True)
        return (cpu1 - cpu0) / (wall1 - wall0), peak_kb, shown1 - shown0, first_lit_ms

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

    def window(self):
        wait_s = self.args.wait_s
        # Underruns are counted over at least a minute of waiting on a real sound server.
        pulse_wait_s = max(wait_s, 60.0)
        with VirtualDisplay() as display:
            drivers = [("dummy audio", {"SDL_AUDIODRIVER": "dummy"}, wait_s)]
            pulse = Pulse()
            if not self.args.no_pulse and pulse.start():
                drivers.append(("pulse null sink", pulse.env(), pulse_wait_s))
            try:
                for label, audio_env, run_s in drivers:
                    cpu, peak, shown, lit_ms = self.window_run(display, SOUND_FM, run_s,
                                                               audio_env,
                                                               options=("--audio-stats",))
                    self.report("window idle CPU, FM music (%s)" % label, 100 * cpu, "%", 2.0,
                                note="%d frames presented in %g s" % (shown, run_s))
                    self.report("window peak memory, FM music (%s)" % label, peak / 1024, "MB",
                                32)
                    self.audio_report("window audio underruns, FM music (%s)" % label)
                if len(drivers) > 1:
                    cpu, _, _, _ = self.window_run(display, SOUND_FM, pulse_wait_s, pulse.env(),
                                                   options=("--audio-stats",
                                                            "--audio-latency", "25"))
                    self.report("window idle CPU, FM, --audio-latency 25 (pulse)", 100 * cpu,
                                "%", 3.5)
                    self.audio_report("window audio underruns, --audio-latency 25 (pulse)")
                cpu, peak, shown, lit_ms = self.window_run(display, SOUND_OFF, wait_s,
                                                           drivers[0][1])
                self.report("window idle CPU, sound off", 100 * cpu, "%", 0.5,
                            note="%d frames presented in %g s" % (shown, wait_s))
                self.report("window peak memory, sound off", peak / 1024, "MB", 32)
                cpu, peak, shown, lit_ms = self.window_run(display, SOUND_GM, wait_s,
                                                           drivers[-1][1])
                self.report("window idle CPU, General MIDI (%s)" % drivers[-1][0], 100 * cpu,
                            "%", 100, note="no goal of its own")
                self.report("window peak memory, General MIDI", peak / 1024, "MB", 64)
                fm_ms, off_ms = self.first_pictures(display, [d[1] for d in drivers])
                self.report("window first picture after the start, FM music", fm_ms, "ms", 70,
                            note="median of %d starts; %.0f ms with the sound off; the "
                            "program's own waits put it %d ms in" % (
                                5 * len(drivers), off_ms, self.logo_virtual_ms()))
                for label, sound in (("FM music", SOUND_FM), ("still, silent", SOUND_OFF)):
                    median, worst, note = self.key_latency(display, sound)
                    self.report("host-added key latency, %s, median" % label, median, "ms", 3,
                                note=note)
                    self.report("host-added key latency, %s, at most" % label, worst, "ms", 8)
                self.no_param_window(display)
            finally:
                pulse.stop()

    def first_pictures(self, display, audio_envs, starts=5):
        """The median time from the process start to the first picture that is not black,
        over a few starts on each audio driver, with FM music and with the sound off."""
        medians = []
        for sound in (SOUND_FM, SOUND_OFF):
            times = [self.window_run(display, sound, 0.1, env, settle_s=1.0)[3]
                     for env in audio_envs for _ in range(starts)]
            medians.append(statistics.median(times))
        return medians

    def key_latency(self, display, sound, presses=30):
        """Key presses through XTEST on the settled selection screen, right and left in
        turn at a person's rhythm: the real time from each press to the next presented
        frame, less the program's own time from the press to its changed picture (the
        recorded input replayed headless with captures). Returns the median and the
        largest difference in ms, and a note on the program's own latency."""
        from Xlib import XK, display as xdisplay
        from Xlib.ext import xtest
        import random
        folder = game_folder(first_start(sound))
        log = os.path.join(folder, "presents.log")
        recorded = os.path.join(folder, "keys.script")
        env = display.env(LD_PRELOAD=os.path.abspath(self.args.probe), BENCH_PRESENT_LOG=log)
        process = subprocess.Popen([self.exe, "--dir", folder, "--record-input", recorded],
                                   env=env, cwd=folder, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        pressed_ns = []
        x = xdisplay.Display(display.name)
        try:
            time.sleep(8)
            window = display.find_window("front-end")
            if window is None or process.poll() is not None:
                raise RuntimeError("no window for the key latency run")
            display.focus(window)
            time.sleep(0.5)
            rhythm = random.Random(14)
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
        subprocess.run([self.exe, "--headless", "--script", recorded, "--capture", capture,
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
        note = "program's own %d..%d ms, %d presses" % (min(own), max(own), presses)
        return statistics.median(added), max(added), note

    def audio_report(self, name):
        """The underruns of the last window run, from its --audio-stats line."""
        found = self.audio_stats and re.search(r"(\d+) underruns", self.audio_stats.group(0))
        if not found:
            raise RuntimeError("no audio stats from the window run")
        self.report(name, int(found.group(1)), "", 0, note=self.audio_stats.group(0))

    def no_param_window(self, display):
        self.report("run without param.dat, window", self.no_param([], display.env()), "ms", 20)

    # --- Short and headless runs -----------------------------------------------------------

    def no_param(self, options, env, repeats=15):
        times = []
        for _ in range(repeats):
            folder = game_folder(None)
            start = time.monotonic()
            subprocess.run([self.exe, "--dir", folder] + options, cwd=folder, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            times.append(1000 * (time.monotonic() - start))
            shutil.rmtree(folder, ignore_errors=True)
        return statistics.median(times)

    def headless_speed(self, audio):
        """A first start through the logo, the title and the selection to a confirm, FM
        music: the best real time of three runs, in seconds."""
        folder = game_folder(first_start(SOUND_FM))
        script = os.path.join(folder, "input.script")
        with open(script, "w") as f:
            f.write("at 6000\ntap kp8\nafter 400\ntap kp6\nafter 400\ntap enter\n")
        options = ["--headless", "--script", script, "--dir", folder]
        if audio:
            options += ["--capture", os.path.join(folder, "capture")]
        best = float("inf")
        for _ in range(3):
            start = time.monotonic()
            done = subprocess.run([self.exe] + options, cwd=folder, capture_output=True,
                                  check=False)
            best = min(best, time.monotonic() - start)
            if done.returncode != 0:
                raise RuntimeError("headless run ended with %d" % done.returncode)
            with open(os.path.join(folder, "param.dat"), "wb") as f:
                f.write(first_start(SOUND_FM))
        if audio:
            # The run's virtual length: audio.wav holds every frame up to its end.
            wav = os.path.join(folder, "capture", "audio.wav")
            self.virtual_s = (os.path.getsize(wav) - 44) / 4 / 48000
        shutil.rmtree(folder, ignore_errors=True)
        return best

    def headless(self):
        self.report("run without param.dat, headless", self.no_param(["--headless"], None),
                    "ms", 20)
        with_audio = self.headless_speed(True)
        without = self.headless_speed(False)
        self.report("headless first start, no audio capture", self.virtual_s / without, "x",
                    200, lower_is_better=False, note="%.1f ms for %.2f s" % (
                        1000 * without, self.virtual_s))
        self.report("headless first start, audio.wav", self.virtual_s / with_audio, "x", 20,
                    lower_is_better=False, note="%.1f ms" % (1000 * with_audio))
        long_s = self.headless_capture_100s()
        self.report("headless 100 s FM run with --capture", 100 / long_s, "x", 150,
                    lower_is_better=False, note="%.0f ms" % (1000 * long_s))

    def headless_capture_100s(self):
        """A first start left alone for 100 s of virtual time (logo, title, selection,
        FM music) with every capture: the best real time of three runs, in seconds."""
        best = float("inf")
        for _ in range(3):
            folder = game_folder(first_start(SOUND_FM))
            start = time.monotonic()
            subprocess.run([self.exe, "--headless", "--max-time", "100000", "--capture",
                            os.path.join(folder, "capture"), "--dir", folder], cwd=folder,
                           capture_output=True, check=False)
            best = min(best, time.monotonic() - start)
            shutil.rmtree(folder, ignore_errors=True)
        return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--wait-s", type=float, default=20.0)
    parser.add_argument("--no-pulse", action="store_true")
    parser.add_argument("--only", choices=["window", "headless"], action="append")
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
