"""The loop of front-end and game that the launcher runs, with the stand-in game."""

import os
import stat
import subprocess
import tempfile
import unittest

import harness


def launcher():
    return os.path.join(harness.BUILD, "frontend_launch")


def standin():
    return os.path.join(harness.BUILD, "standin_game")


def fake_frontend(folder, codes):
    """A front-end that ends with the next code of `codes` on each start and leaves a
    choice in param.dat, as the real one does."""
    path = os.path.join(folder, "fake_frontend.sh")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n"
                "n=$(cat starts 2>/dev/null || echo 0)\n"
                "echo $((n + 1)) > starts\n"
                "set -- %s\n"
                "shift $n\n"
                "printf '\\003\\002\\001\\005' > param.dat\n"
                "exit $1\n" % " ".join(str(c) for c in codes))
    os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)
    return path


class Launcher(unittest.TestCase):
    def test_loops_while_the_front_end_ends_with_0(self):
        folder = tempfile.mkdtemp(prefix="frontend-launch-")
        front = fake_frontend(folder, [0, 0, 1])
        done = subprocess.run([launcher(), "--dir", folder, "--frontend", front, "--",
                               standin(), "--score", "1234"], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(folder, "starts")) as f:
            self.assertEqual(f.read().strip(), "3")
        # The game ran twice, after each 0, and saw the choice.
        self.assertEqual(done.stdout.count("Stand-in game: Zunari (character 3), portrait 2"), 2)

    def test_another_code_is_passed_on(self):
        folder = tempfile.mkdtemp(prefix="frontend-launch-")
        front = fake_frontend(folder, [0, 7])
        done = subprocess.run([launcher(), "--dir", folder, "--frontend", front],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 7)
        self.assertIn("exit code 7", done.stderr)
        self.assertEqual(done.stdout.count("Stand-in game:"), 1)

    def test_stand_in_game_writes_a_return_record(self):
        folder = tempfile.mkdtemp(prefix="frontend-launch-")
        with open(os.path.join(folder, "param.dat"), "wb") as f:
            f.write(bytes([5, 3, 0, 4]))
        done = subprocess.run([standin(), "--score", "700"], cwd=folder, capture_output=True,
                              text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Mentax (character 5), portrait 3", done.stdout)
        with open(os.path.join(folder, "param.dat"), "rb") as f:
            self.assertEqual(f.read(), bytes([0, 700 & 255, 700 >> 8, 0, 4]))

    def test_one_round_with_the_real_front_end(self):
        folder = tempfile.mkdtemp(prefix="frontend-launch-")
        with open(os.path.join(folder, "param.dat"), "wb") as f:
            f.write(bytes([1, 0, 0, 1, 0xFF]))
        script = os.path.join(folder, "round.script")
        # First start: the intro, then the selection; Space at 6 s confirms. The second
        # start asks for a name for the stand-in's 500 points; the window closes at 8 s.
        with open(script, "w") as f:
            f.write("at 6000\ntap space\n")
        done = subprocess.run(
            [launcher(), "--dir", folder, "--frontend-arg", "--headless", "--frontend-arg",
             "--script", "--frontend-arg", script, "--frontend-arg", "--max-time",
             "--frontend-arg", "8000", "--", standin(), "--score", "500"],
            capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.count("Stand-in game: Mirela (character 1), portrait 1"), 1)
        with open(os.path.join(folder, "param.dat"), "rb") as f:
            self.assertEqual(f.read(), bytes([1, 1, 1, 0xFF]))


if __name__ == "__main__":
    harness.main()
