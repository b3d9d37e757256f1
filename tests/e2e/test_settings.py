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
        mine = ("\ufeff# my own settings\nsoundfont = ~/sf/a.sf2  # the good one\n"
                "square-pixels = yes\nbogus = 1\n")
        home, path = folder_with(mine)
        done = run("frontend_ega", ["--no-square-pixels", "--window-size", "960x600",
                                    "--soundfont", "~/sf/a.sf2", "--write-settings"], home, home)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("wrote " + said(home), done.stdout)
        with open(path, encoding="utf-8") as f:
            written = f.read()
        # Only the lines of the keys that changed; the player's comments, unknown lines,
        # byte-order mark and spelling of the home folder stay.
        self.assertEqual(written, mine.replace("square-pixels = yes", "square-pixels = no") +
                         "\n# the window's size, WIDTHxHEIGHT; the window keeps its last size "
                         "here\nwindow-size = 960x600\n")
        # A new file: every key with its comment, and what it wrote reads back quietly.
        home, path = folder_with(None)
        done = run("frontend_ega", ["--fullscreen", "--write-settings"], home, home)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(path) as f:
            lines = [l for l in f.read().splitlines() if l and not l.startswith("#")]
        self.assertEqual(lines, ["fullscreen = yes"])
        again = run("frontend_ega", ["--integer-scale", "--write-settings"], home, home)
        self.assertEqual((again.returncode, again.stderr), (0, ""))
        with open(path) as f:
            lines = [l for l in f.read().splitlines() if l and not l.startswith("#")]
        self.assertEqual(lines, ["fullscreen = yes", "integer-scale = yes"])

    def test_a_settings_file_that_cannot_be_written_is_one_line(self):
        home = tempfile.mkdtemp(prefix="frontend-settings-")
        with open(os.path.join(home, "orbalon-frontend"), "w") as f:
            f.write("a file where the folder should be")
        done = run("frontend_ega", ["--write-settings"], home, home)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)

    def test_only_a_small_regular_file_is_read_and_nothing_else_is_replaced(self):
        # (what stands in the file's place, what the line says)
        cases = [("fifo", "it is not a regular file"), ("/dev/zero", "it is not a regular file"),
                 ("/dev/urandom", "it is not a regular file"), ("folder", "it is a folder"),
                 ("long", "it is longer than 64 KiB")]
        if harness.WINE:
            cases = [c for c in cases if c[0] in ("folder", "long")]
        for kind, message in cases:
            with self.subTest(kind=kind):
                home, path = folder_with(None)
                if kind == "fifo":
                    os.mkfifo(path)
                elif kind == "folder":
                    os.mkdir(path)
                elif kind == "long":
                    with open(path, "w") as f:
                        f.write("# padding\n" * 7000)
                else:
                    os.symlink(kind, path)
                done = first_start_choice(home)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr.splitlines(),
                                 ["frontend_ega: cannot read %s (%s); going on without it"
                                  % (said(home), message)])
                if not harness.WINE:
                    # The launcher reads the same file and does not block on it either.
                    looped = run("frontend_launch", ["--dir", home, "--frontend", "/bin/false"],
                                 home, home)
                    self.assertEqual((looped.returncode, looped.stderr), (0, ""))
                wrote = run("frontend_ega", ["--fullscreen", "--write-settings"], home, home)
                self.assertEqual(wrote.returncode, 2, wrote.stderr)
                self.assertIn("cannot be read (%s); left as it is" % message, wrote.stderr)
                self.assertEqual(os.listdir(os.path.dirname(path)), ["settings"])

    def test_a_linked_settings_file_keeps_its_link_and_mode(self):
        home, path = folder_with(None)
        dotfiles = tempfile.mkdtemp(prefix="frontend-dotfiles-")
        target = os.path.join(dotfiles, "orbalon")
        with open(target, "w") as f:
            f.write("# kept\n")
        os.chmod(target, 0o600)
        os.symlink(target, path)
        done = run("frontend_ega", ["--fullscreen", "--write-settings"], home, home)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.islink(path))
        with open(target) as f:
            self.assertEqual(f.read(), "# kept\n\n# start in fullscreen (yes or no)\n"
                                       "fullscreen = yes\n")
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o600)
        self.assertEqual(os.listdir(dotfiles), ["orbalon"])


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

    def test_a_tilde_alone_is_the_home_folder(self):
        home = tempfile.mkdtemp(prefix="frontend-home-")
        config, _ = folder_with("dir = ~\n")
        env = dict(os.environ, XDG_CONFIG_HOME=config, HOME=home)
        done = subprocess.run([self.launcher], cwd="/", env=env, capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split(), ["frontend_ega", os.path.realpath(home)])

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
