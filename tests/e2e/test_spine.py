"""Whole runs of the built programs that check the run order and the two files."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import harness
from harness import run

DEFAULT_SCORES = bytes(([0xFF] * 9 + [0, 0]) * 5)
PROGRAMS = ("frontend_ega", "frontend_cga")


class Spine(unittest.TestCase):
    def test_no_param_file_stops_at_once(self):
        for exe in PROGRAMS:
            with self.subTest(exe=exe):
                r = run(param=None, exe=exe)
                self.assertEqual(r.code, 1, r.stderr)
                self.assertEqual(r.param, bytes([1, 1, 0, 0]))
                self.assertEqual(r.score, DEFAULT_SCORES)
                # Nothing is drawn: whatever frames were looked at are blank.
                for n, _ in r.frames():
                    self.assertTrue(all(v == 0 for row in r.frame(n)[2] for v in row))

    def test_empty_param_file_is_like_a_missing_one(self):
        r = run(param=b"", score=bytes(range(55)))
        self.assertEqual(r.code, 1)
        self.assertEqual(r.param, bytes([1, 1, 0, 0]))
        self.assertEqual(r.score, bytes(range(55)))

    def test_short_files_and_orderly_close(self):
        # Two bytes: a normal start with lastScore 42; a short score.dat replaces row 1.
        row = bytes([20, 21, 22, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0x27])
        r = run("at 8000\nclose\n", param=bytes([0x00, 0x2A]), score=row)
        self.assertIn(r.code, (0, 1), r.stderr)
        self.assertEqual(r.param[:2], bytes([1, 1]))
        self.assertEqual(len(r.score), 55)
        self.assertEqual(r.score[:11], row)

    def test_a_choice_record_read_back_is_a_first_start(self):
        # The front-end's own record: character 1 reads as firstRun 1, the sound byte 5
        # as the input device (a mouse), soundSetting 0.
        r = run("mouse 10 190\nat 7000\nclose\n", param=bytes([1, 2, 0, 5]))
        self.assertEqual(r.code, 1, r.stderr)
        self.assertEqual(r.param, bytes([1, 1, 0, 0]))

    def test_sigterm_is_an_orderly_stop(self):
        folder = tempfile.mkdtemp(prefix="frontend-e2e-")
        with open(os.path.join(folder, "param.dat"), "wb") as f:
            f.write(bytes([0, 0, 0, 1, 0xFF]))
        p = subprocess.Popen([*harness.program("frontend_ega"), "--headless",
                              "--max-time", "100000000"], cwd=folder)
        time.sleep(0.5)
        p.terminate()
        self.assertEqual(p.wait(timeout=30), 1)
        with open(os.path.join(folder, "param.dat"), "rb") as f:
            self.assertEqual(f.read(), bytes([1, 1, 1, 0xFF]))
        with open(os.path.join(folder, "score.dat"), "rb") as f:
            self.assertEqual(len(f.read()), 55)

    def test_unwritable_folder_keeps_the_old_files(self):
        folder = tempfile.mkdtemp(prefix="frontend-e2e-")
        old_param, old_score = bytes([0, 0, 0, 1, 0xFF]), bytes(range(55))
        for name, data in (("param.dat", old_param), ("score.dat", old_score)):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        exe = harness.program("frontend_ega")
        script = os.path.join(tempfile.mkdtemp(), "s")
        with open(script, "w") as f:
            f.write("at 3000\nclose\n")
        command = [*exe, "--headless", "--script", script, "--dir", folder]
        if os.geteuid() == 0:
            # Root writes anywhere: make the folder a read-only mount of its own.
            if shutil.which("unshare") is None:
                self.skipTest("unshare is not available")
            wrapped = ["unshare", "-m", "sh", "-c",
                       'mount --bind -o ro "$0" "$0" && exec "$@"', folder] + command
            probe = subprocess.run(["unshare", "-m", "true"], capture_output=True)
            if probe.returncode != 0:
                self.skipTest("no mount namespace for a read-only folder here")
            command = wrapped
        else:
            os.chmod(folder, 0o555)
        done = subprocess.run(command, capture_output=True, text=True, timeout=120)
        os.chmod(folder, 0o755)
        # The stop could not reach param.dat: exit code 2, and each file said.
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertEqual(len(done.stderr.splitlines()), 2, done.stderr)
        with open(os.path.join(folder, "param.dat"), "rb") as f:
            self.assertEqual(f.read(), old_param)
        with open(os.path.join(folder, "score.dat"), "rb") as f:
            self.assertEqual(f.read(), old_score)

    def test_full_disk_keeps_the_old_files(self):
        folder = tempfile.mkdtemp(prefix="frontend-e2e-")
        old_param = bytes([0, 0, 0, 1, 0xFF])
        with open(os.path.join(folder, "param.dat"), "wb") as f:
            f.write(old_param)
        if shutil.which("prlimit") is None:
            self.skipTest("prlimit is not available")
        script = os.path.join(tempfile.mkdtemp(), "s")
        with open(script, "w") as f:
            f.write("at 3000\nclose\n")
        done = subprocess.run(["prlimit", "--fsize=2", *harness.program("frontend_ega"),
                               "--headless", "--script", script], cwd=folder,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("cannot save %s: File too large" % os.path.join(folder, "param.dat"),
                      done.stderr)
        with open(os.path.join(folder, "param.dat"), "rb") as f:
            self.assertEqual(f.read(), old_param)
        self.assertFalse(os.path.exists(os.path.join(folder, "score.dat")))
        self.assertEqual(sorted(os.listdir(folder)), ["param.dat"])

    def test_unknown_option_and_bad_script(self):
        done = subprocess.run([*harness.program("frontend_ega"), "--no-such-option"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        self.assertIn("--no-such-option", done.stderr)
        r = run("at 10\npress nokey\n", param=bytes([0, 0, 0, 1, 0xFF]))
        self.assertEqual(r.code, 2)
        self.assertIn(":2:", r.stderr)
        self.assertEqual(r.param, bytes([0, 0, 0, 1, 0xFF]))  # the program never started

    def test_help_lists_the_host_options(self):
        done = subprocess.run([*harness.program("frontend_ega"), "--help"],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0)
        for option in ("--headless", "--script", "--capture", "--max-time", "--help"):
            self.assertIn(option, done.stdout)


class Window(unittest.TestCase):
    def test_window_opens_and_closes_in_order(self):
        from xwindow import VirtualDisplay
        folder = tempfile.mkdtemp(prefix="frontend-e2e-")
        with open(os.path.join(folder, "param.dat"), "wb") as f:
            f.write(bytes([0, 0, 0, 1, 0xFF]))
        with VirtualDisplay() as display:
            p = subprocess.Popen(harness.program("frontend_ega"), cwd=folder,
                                 env=display.env(), stderr=subprocess.PIPE, text=True)
            try:
                window = display.find_window("frontend_ega", timeout=harness.window_wait_s())
                self.assertIsNotNone(window, "no window appeared")
                time.sleep(0.5)
                display.close_window(window)
                code = p.wait(timeout=30)
                self.assertEqual(code, 1, p.stderr.read())
            finally:
                if p.poll() is None:
                    p.kill()
                    p.wait()
        with open(os.path.join(folder, "param.dat"), "rb") as f:
            self.assertEqual(f.read(), bytes([1, 1, 1, 0xFF]))


if __name__ == "__main__":
    harness.main()
