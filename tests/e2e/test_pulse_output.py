#!/usr/bin/env python3
"""Music written straight to a PulseAudio server from the window host's own thread: a
private server with a null sink (played at the real rate), its monitor recorded; and a
server that is not there, that does not answer, that goes away."""

import array
import math
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import harness
import pulse_server
from test_window import WindowRun
from xwindow import VirtualDisplay

FM_FIRST_START = bytes([1, 0, 0, 1, 1])


class PulseServer:
    def __init__(self):
        started = pulse_server.start("frontend-pulse-")
        if started is None:
            raise unittest.SkipTest("the PulseAudio server did not start")
        self.dir, self.process = started
        self.env = {"PULSE_SERVER": "unix:%s/native" % self.dir}

    def client_env(self):
        return dict(os.environ, **self.env)

    def stop(self):
        pulse_server.stop(self.dir, self.process)


class PulseDisplay(VirtualDisplay):
    """The window's environment asks for no SDL audio driver: the PulseAudio server is
    found as on a desktop (PULSE_SERVER names it)."""

    def __init__(self, server_env):
        super().__init__()
        self.server_env = server_env

    def env(self, **extra):
        env = super().env(**extra)
        env.pop("SDL_AUDIODRIVER", None)
        env.update(self.server_env)
        return env


def built_with_pulse():
    exe = os.path.join(harness.BUILD, "frontend_ega")
    return "libpulse.so" in subprocess.run(["ldd", exe], capture_output=True, text=True).stdout


def sound_lines(err):
    return [line for line in err.splitlines() if "sound" in line or "audio" in line]


def thread_names(pid):
    names = []
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
            names.append(f.read().strip())
    return names


def stop_for(pid, seconds):
    """Stops a process for that long, as a loaded or suspended machine stops it."""
    os.kill(pid, signal.SIGSTOP)
    time.sleep(seconds)
    os.kill(pid, signal.SIGCONT)


def rms_dbfs(raw):
    samples = array.array("h", raw)
    if not samples:
        return -math.inf
    rms = math.sqrt(sum(s * s for s in samples) / len(samples))
    return 20 * math.log10(rms / 32768) if rms > 0 else -math.inf


@unittest.skipIf(shutil.which("pulseaudio") is None or shutil.which("parec") is None,
                 "PulseAudio is not installed")
class PulseOutput(unittest.TestCase):
    def setUp(self):
        self.pulse = PulseServer()
        self.addCleanup(self.pulse.stop)

    def test_music_reaches_the_server_from_the_host_thread(self):
        with PulseDisplay(self.pulse.env) as display, \
                WindowRun(display, FM_FIRST_START, args=("--audio-stats",)) as w:
            time.sleep(5)
            # One stream of the program's own on the server, and no audio thread.
            inputs = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True,
                                    text=True, env=self.pulse.client_env()).stdout
            self.assertIn('application.process.id = "%d"' % w.process.pid, inputs)
            self.assertEqual([n for n in thread_names(w.process.pid) if "Audio" in n], [])
            with tempfile.TemporaryFile() as raw:
                recorder = subprocess.Popen(
                    ["parec", "-d", "null.monitor", "--raw", "--format=s16le", "--rate=48000",
                     "--channels=2"], stdout=raw, env=self.pulse.client_env())
                time.sleep(2)
                recorder.terminate()
                recorder.wait(timeout=10)
                raw.seek(0)
                heard = raw.read()
            display.close_window(w.window)
            code, err = w.finish()
        self.assertEqual(code, 1, err)
        # The song at its level (-22.5 dBFS over its fullest part), not silence or noise.
        self.assertGreater(len(heard), 48000 * 4, err)
        self.assertTrue(-35 < rms_dbfs(heard) < -15, rms_dbfs(heard))
        stats = re.search(r"audio: (\d+) frames queued, (\d+) underruns \((\d+) held up\)", err)
        self.assertIsNotNone(stats, err)
        self.assertGreater(int(stats.group(1)), 48000 * 4, err)
        self.assertNotIn("no audio device", err)

    def test_the_queue_runs_long_while_the_player_waits_and_comes_back_whole(self):
        # A first start as a player makes it: the intro, the selection screen left still
        # until the queue runs long, a few presses (it comes back), Enter. A server asked
        # to keep its long buffer while the queue shrank ran dry as the lead drained: the
        # stream stopped, the queue piled up behind it and was dropped, in every run.
        with PulseDisplay(self.pulse.env) as display, \
                WindowRun(display, FM_FIRST_START, args=("--audio-stats",)) as w:
            display.focus(w.window)
            time.sleep(13)
            for key in ("Right", "Right", "Down", "Left"):
                display.hold(key, 0.12)
                time.sleep(0.5)
            time.sleep(2.5)
            display.hold("Return", 0.12)
            code, err = w.finish()
        self.assertEqual(code, 0, err)
        stats = re.search(r"(\d+) underruns \((\d+) held up\), (\d+) frames dropped, .*"
                          r"ran long by up to (\d+) ms", err)
        self.assertIsNotNone(stats, err)
        underruns, held_up, dropped, lead_ms = (int(g) for g in stats.groups())
        self.assertGreaterEqual(lead_ms, 100, err)  # it did run long
        self.assertEqual(dropped, 0, err)
        # A process kept off the processor longer than its queue lasts (a loaded machine)
        # hears a gap that no queue covers; every other one is the queue's.
        self.assertEqual(underruns - held_up, 0, err)

    def test_after_a_stop_of_the_program_or_its_server_the_queue_comes_back(self):
        # The program or the sound server stopped for longer than the long queue lasts,
        # as a loaded or suspended machine stops them: the player hears that gap, and
        # from then on the music plays as before (after the server's stop, what it did not
        # play is dropped once). After the program's stop the queue used to stay at a
        # look's worth, and the server ran dry before every look: some 40 underruns in
        # the 6 s after it.
        for stopped, stop_s in (("program", 0.6), ("server", 1.0)):
            with self.subTest(stopped), PulseDisplay(self.pulse.env) as display, \
                    WindowRun(display, FM_FIRST_START, args=("--audio-stats",)) as w:
                pid = w.process.pid if stopped == "program" else self.pulse.process.pid
                display.focus(w.window)
                time.sleep(12)
                stop_for(pid, stop_s)
                time.sleep(6)
                display.hold("Return", 0.12)
                code, err = w.finish()
                self.assertEqual(code, 0, err)
                stats = re.search(r"(\d+) underruns .*ran long by up to (\d+) ms", err)
                self.assertIsNotNone(stats, err)
                underruns, lead_ms = (int(g) for g in stats.groups())
                self.assertGreaterEqual(lead_ms, 100, err)  # the stop came while it ran long
                # The stop's own gap, and the server's word of it a look later.
                self.assertLessEqual(underruns, 2, err)

    def test_a_program_stopped_in_its_sleep_looks_again_as_soon_as_it_is_continued(self):
        # Stopped (SIGSTOP, SIGTSTP) in its sleep between two looks and continued, the
        # program used to sleep on for what was left of the sleep when the stop came (the
        # kernel restarts the wait for that long): with the queue long, 150 ms more of gap
        # on top of the stop. Stopped just after a look, it now looks again within a few
        # milliseconds of the continue, so the longest time between two looks is the stop.
        with PulseDisplay(self.pulse.env) as display, \
                WindowRun(display, FM_FIRST_START, args=("--audio-stats",)) as w:
            pid = w.process.pid
            display.focus(w.window)
            time.sleep(12)  # the queue runs long: a look every 150 ms, and nothing else
            schedstat = "/proc/%d/task/%d/schedstat" % (pid, pid)

            def wakes():
                with open(schedstat) as f:
                    return int(f.read().split()[2])

            # Two wakes a look apart: the second is a look, and the sleep after it is a
            # whole look long.
            deadline = time.monotonic() + 10
            woke_at, spacing = None, 0
            while spacing < 0.1 and time.monotonic() < deadline:
                count = wakes()
                while wakes() == count and time.monotonic() < deadline:
                    time.sleep(0.0005)
                now = time.monotonic()
                spacing, woke_at = (now - woke_at if woke_at else 0), now
            self.assertGreaterEqual(spacing, 0.1, "no looks a long queue apart")
            time.sleep(0.005)
            stop_for(pid, 0.6)
            time.sleep(1)
            display.hold("Return", 0.12)
            code, err = w.finish()
        self.assertEqual(code, 0, err)
        longest = re.search(r"longest absence (\d+) ms", err)
        self.assertIsNotNone(longest, err)
        self.assertLess(int(longest.group(1)), 650, err)

    def test_a_server_that_goes_away_leaves_the_run_silent_and_going(self):
        with PulseDisplay(self.pulse.env) as display, \
                WindowRun(display, FM_FIRST_START) as w:
            time.sleep(4)
            self.pulse.stop()
            time.sleep(1)
            self.assertIsNone(w.process.poll())
            display.close_window(w.window)
            code, err = w.finish()
        self.assertEqual(code, 1, err)
        lines = sound_lines(err)
        self.assertEqual(len(lines), 1, err)
        self.assertIn("the PulseAudio server went away", lines[0])
        # The stop was the player's as ever: the choice is written.
        self.assertEqual(len(w.file("param.dat")), 4)


class UnansweredServer(unittest.TestCase):
    """No server behind PULSE_SERVER, or one that takes the connection and never says a
    word: the music's start says so in one line at most and the run goes on."""

    def setUp(self):
        if not built_with_pulse():
            self.skipTest("built without PulseAudio")
        self.dir = tempfile.mkdtemp(prefix="frontend-nopulse-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def run_first_start(self, server_env):
        with PulseDisplay(server_env) as display, \
                WindowRun(display, FM_FIRST_START, args=("--audio-stats",)) as w:
            # The music starts about a second in; the server is waited for two at most.
            time.sleep(5)
            self.assertIsNone(w.process.poll())
            display.close_window(w.window)
            code, err = w.finish()
            param = w.file("param.dat")
        self.assertEqual(code, 1, err)
        self.assertEqual(len(param), 4, err)
        return err

    def test_a_server_that_never_answers_leaves_the_run_silent(self):
        path = os.path.join(self.dir, "native")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind(path)
        listener.listen(4)  # connections wait in the backlog, never accepted
        err = self.run_first_start({"PULSE_SERVER": "unix:" + path})
        lines = sound_lines(err)
        self.assertEqual(len(lines), 2, err)  # the one line and --audio-stats' own
        self.assertIn("the PulseAudio server did not answer in 2 s; going on without sound",
                      lines[0])

    def test_no_server_there_is_not_mentioned(self):
        err = self.run_first_start({"PULSE_SERVER": "unix:" + os.path.join(self.dir, "none")})
        self.assertNotIn("PulseAudio", err)
        # SDL's audio plays or says in one line that there is none.
        self.assertLessEqual(len([l for l in sound_lines(err) if "audio:" not in l]), 1, err)


if __name__ == "__main__":
    harness.main()
