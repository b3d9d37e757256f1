"""A stop while a name is typed keeps the score: closing the window (headless and in a
real window), SIGTERM, Ctrl-C, a closed terminal (SIGHUP) and a display server that goes
away end the entry as Enter would, then the run shuts down in order. A display server that
never answers is one line and exit code 2 with the files untouched, and a stop asked for
while the front-end waits for it still ends the run in order."""

import os
import random
import signal
import socket
import struct
import subprocess
import threading
import time
import unittest

import harness

# A normal start: lastScore 600, the key pad, sound off; the table's rows C..G.
PARAM = bytes([0, 0x58, 0x02, 1, 0xFF])
C, D, E = 22, 23, 24


def row(name, score):
    return bytes(name + [0xFF] * (9 - len(name))) + struct.pack("<H", score)


SCORE = b"".join(row([g], s) for g, s in ((22, 900), (23, 700), (24, 500), (25, 300), (26, 100)))
# "cde" typed and kept in row 3; the old 100 is dropped.
KEPT = (row([22], 900) + row([23], 700) + row([C, D, E], 600) + row([24], 500) +
        row([25], 300))


def game_folder():
    return harness.game_folder({"param.dat": PARAM, "score.dat": SCORE})


class NameEntryStops(unittest.TestCase):
    def check_kept(self, folder, code, stderr):
        self.assertEqual(code, 1, stderr)
        self.assertEqual(harness.read_file(folder, "param.dat"), bytes([1, 1, 1, 0xFF]))
        self.assertEqual(harness.read_file(folder, "score.dat"), KEPT)

    def test_close_keeps_the_name_typed_so_far(self):
        folder = game_folder()
        script = os.path.join(folder, "input.script")
        with open(script, "w") as f:
            f.write("at 1000\ntype cde\nat 3000\nclose\n")
        done = subprocess.run([*harness.program("frontend_ega"), "--headless",
                               "--script", script], cwd=folder, capture_output=True, text=True,
                              timeout=120)
        self.check_kept(folder, done.returncode, done.stderr)

    def test_sigterm_ctrl_c_and_hangup_keep_the_name_typed_so_far(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                folder = game_folder()
                script = os.path.join(folder, "input.script")
                with open(script, "w") as f:
                    f.write("at 1000\ntype cde\n")
                # Virtual time runs ahead as fast as it can: the name is typed within
                # milliseconds, and the entry then waits for more.
                p = subprocess.Popen([*harness.program("frontend_ega"), "--headless",
                                      "--script", script, "--max-time", "100000000"],
                                     cwd=folder, stderr=subprocess.PIPE, text=True)
                time.sleep(0.5)
                p.send_signal(sig)
                _, stderr = p.communicate(timeout=60)
                self.check_kept(folder, p.returncode, stderr)

    def test_closing_the_window_keeps_the_name_typed_so_far(self):
        from xwindow import VirtualDisplay
        folder = game_folder()
        with VirtualDisplay() as display:
            p = subprocess.Popen([*harness.program("frontend_ega"), "--no-audio"],
                                 cwd=folder, env=display.env(), stderr=subprocess.PIPE,
                                 text=True)
            try:
                window = display.find_window("frontend_ega", timeout=harness.window_wait_s())
                self.assertIsNotNone(window, "no window appeared")
                time.sleep(1.0)  # the entry box is up
                display.focus(window)
                for key in "cde":
                    display.hold(key, 0.12)
                    time.sleep(0.2)
                time.sleep(0.3)
                display.close_window(window)
                _, stderr = p.communicate(timeout=30)
                self.check_kept(folder, p.returncode, stderr)
            finally:
                if p.poll() is None:
                    p.kill()
                    p.wait()

    def test_a_display_that_goes_away_keeps_the_name_typed_so_far(self):
        from xwindow import VirtualDisplay
        folder = game_folder()
        display = VirtualDisplay().__enter__()
        try:
            with harness.started([*harness.program("frontend_ega")], cwd=folder,
                                 env=display.env()) as p:
                window = display.find_window("frontend_ega", timeout=harness.window_wait_s())
                self.assertIsNotNone(window, "no window appeared")
                time.sleep(1.0)
                display.focus(window)
                for key in "cde":
                    display.hold(key, 0.12)
                    time.sleep(0.2)
                time.sleep(0.3)
                display.process.kill()
                display.process.wait()
                _, stderr = p.communicate(timeout=30)
        finally:
            if display.process.poll() is None:
                display.__exit__(None, None, None)
        self.check_kept(folder, p.returncode, stderr)
        lines = stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, stderr)
        self.assertIn("lost the connection to the display", lines[0])

    def test_a_display_that_never_answers(self):
        # A server that takes the connection and never says a word.
        number = random.randrange(2000, 60000)
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind("\0/tmp/.X11-unix/X%d" % number)
        server.listen(8)
        taken = []
        threading.Thread(target=lambda: [taken.append(server.accept()) for _ in range(8)],
                         daemon=True).start()
        env = dict(os.environ, DISPLAY=":%d" % number)
        try:
            folder = game_folder()
            started = time.time()
            done = subprocess.run([*harness.program("frontend_ega"), "--no-audio"], cwd=folder,
                                  env=env, capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 2, done.stderr)
            self.assertLess(time.time() - started, 30)
            self.assertEqual(done.stderr, "frontend_ega: cannot open a window: the display "
                             "\":%d\" does not answer (waited 5 s)\n" % number)
            self.assertEqual(harness.read_file(folder, "param.dat"), PARAM)
            self.assertEqual(harness.read_file(folder, "score.dat"), SCORE)
            # Asked to stop meanwhile: the run stops in order, and the score is kept
            # with the name typed so far, none.
            for sig in (signal.SIGTERM, signal.SIGINT):
                with self.subTest(signal=sig.name):
                    folder = game_folder()
                    with harness.started([*harness.program("frontend_ega"), "--no-audio"],
                                         cwd=folder, env=env) as p:
                        time.sleep(1.5)
                        p.send_signal(sig)
                        _, stderr = p.communicate(timeout=30)
                    self.assertEqual(p.returncode, 1, stderr)
                    self.assertEqual(stderr, "")
                    self.assertEqual(harness.read_file(folder, "param.dat"),
                                     bytes([1, 1, 1, 0xFF]))
                    self.assertEqual(harness.read_file(folder, "score.dat"),
                                     KEPT.replace(bytes([C, D, E]), bytes([0xFF] * 3)))
        finally:
            server.close()
            for connection, _ in taken:
                connection.close()


if __name__ == "__main__":
    harness.main()
