"""A stop while a name is typed keeps the score: closing the window (headless and in a
real window), SIGTERM and Ctrl-C end the entry as Enter would, then the run shuts down in
order."""

import os
import signal
import struct
import subprocess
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

    def test_sigterm_and_ctrl_c_keep_the_name_typed_so_far(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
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


if __name__ == "__main__":
    harness.main()
