"""The settings file as the built programs read it: bad lines are one line each and the
run goes on, --write-settings writes it, and the launcher takes its own keys."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

import harness

FIRST_START = bytes([0x01, 0x00, 0x00, 0x01, 0xFF])


def folder_with(settings):
    """A config home holding this settings text (None: no file; a dict: a folder)."""
    home = tempfile.mkdtemp(prefix="frontend-settings-")
    path = os.path.join(home, "orbalon-frontend", "settings")
    os.makedirs(os.path.dirname(path))
    if isinstance(settings, str):
        with open(path, "w") as f:
            f.write(settings)
    elif settings is not None:
        os.makedirs(path)
    return home, path


def said(config_home):
    """The settings file's path as the programs name it."""
    return harness.joined(config_home, "orbalon-frontend", "settings")


def run(program, args, config_home, cwd):
    env = dict(os.environ, XDG_CONFIG_HOME=config_home)
    return subprocess.run(harness.program(program) + args, cwd=cwd, env=env,
                          capture_output=True, text=True, timeout=120)


def first_start_choice(config_home):
    game = tempfile.mkdtemp(prefix="frontend-game-")
    with open(os.path.join(game, "param.dat"), "wb") as f:
        f.write(FIRST_START)
    with open(os.path.join(game, "s"), "w") as f:
        f.write("at 7000\ntap enter\n")
    return run("frontend_ega", ["--headless", "--script", "s"], config_home, game)


class FrontEnd(unittest.TestCase):
    def test_bad_lines_are_said_once_each_and_the_run_goes_on(self):
        home, path = folder_with("fullscreen = yes\nloudness = 11\n\nsquare-pixels = maybe\n"
                                 "cga = perhaps\n")
        done = first_start_choice(home)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stderr.splitlines()
        # The launcher's key is the launcher's to report.
        self.assertEqual(len(lines), 2, done.stderr)
        self.assertIn(said(home) + ":2: unknown key 'loudness'", lines[0])
        self.assertIn(said(home) + ":4: square-pixels: 'maybe'", lines[1])

    def test_an_unreadable_file_is_one_line_and_the_run_goes_on(self):
        home, path = folder_with({})
        done = first_start_choice(home)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
        self.assertIn("cannot read " + said(home), done.stderr)

    def test_a_missing_file_says_nothing(self):
        home, path = folder_with(None)
        done = first_start_choice(home)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertFalse(os.path.exists(path))  # a headless run writes none

    def test_write_settings_keeps_the_file_and_takes_the_command_line(self):
        home, path = folder_with("soundfont = /x/a.sf2\nsquare-pixels = yes\nbogus = 1\n")
        done = run("frontend_ega", ["--no-square-pixels", "--window-size", "960x600",
                                    "--write-settings"], home, home)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("wrote " + said(home), done.stdout)
        with open(path) as f:
            lines = [l for l in f.read().splitlines() if l and not l.startswith("#")]
        self.assertEqual(lines, ["square-pixels = no", "window-size = 960x600",
                                 "soundfont = /x/a.sf2"])
        # What it wrote reads back without a complaint.
        again = run("frontend_ega", ["--write-settings"], home, home)
        self.assertEqual((again.returncode, again.stderr), (0, ""))

    def test_a_settings_file_that_cannot_be_written_is_one_line(self):
        home = tempfile.mkdtemp(prefix="frontend-settings-")
        with open(os.path.join(home, "orbalon-frontend"), "w") as f:
            f.write("a file where the folder should be")
        done = run("frontend_ega", ["--write-settings"], home, home)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)


class Launcher(unittest.TestCase):
    def setUp(self):
        # A launcher beside two front-ends that note which of them ran, and where.
        # Copied, not linked: the launcher looks for them beside /proc/self/exe.
        self.bin = tempfile.mkdtemp(prefix="frontend-bin-")
        self.launcher = os.path.join(self.bin, "frontend_launch")
        shutil.copy(os.path.join(harness.BUILD, "frontend_launch"), self.launcher)
        for name in ("frontend_ega", "frontend_cga"):
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\necho %s $(pwd) \"$@\"\nexit 1\n" % name)
            os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)
        self.game = tempfile.mkdtemp(prefix="frontend-game-")

    def launch(self, settings, *args):
        home, path = folder_with(settings)
        env = dict(os.environ, XDG_CONFIG_HOME=home)
        return path, subprocess.run([self.launcher] + list(args), cwd="/", env=env,
                                    capture_output=True, text=True, timeout=60)

    def test_its_keys_choose_the_front_end_and_the_folder(self):
        _, done = self.launch("cga = yes\ndir = %s\nfullscreen = yes\n" % self.game)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split(), ["frontend_cga", os.path.realpath(self.game)])

    def test_the_command_line_wins(self):
        other = tempfile.mkdtemp(prefix="frontend-game-")
        _, done = self.launch("cga = yes\ndir = %s\n" % self.game, "--no-cga", "--dir", other)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split(), ["frontend_ega", os.path.realpath(other)])

    def test_a_bad_value_of_its_own_is_one_line(self):
        path, done = self.launch("cga = often\nvolume = 3\ndir = %s\n" % self.game)
        self.assertEqual(done.returncode, 0, done.stderr)
        # The unknown key is the front-end's to report, which reads the same file.
        self.assertEqual(done.stderr.splitlines(),
                         ["frontend_launch: %s:1: cga: 'often' is not yes or no (line ignored)"
                          % path])
        self.assertEqual(done.stdout.split()[0], "frontend_ega")


if __name__ == "__main__":
    harness.main()
