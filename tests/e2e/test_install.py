"""cmake --install into a folder of its own: the files land under the prefix, and the
installed programs run from there, from any folder, with nothing of the source tree."""

import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

import harness
from harness import load_png

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
PROGRAMS = ("frontend_ega", "frontend_cga", "frontend_launch", "standin_game")
# The key pad, no sound: a first start, then the selection screen from about 5.1 s.
FIRST_START = bytes([0x01, 0x00, 0x00, 0x01, 0xFF])
CLICK_AT_7S = "at 7000\nmouse 160 100\nbutton left down\nafter 100\nbutton left up\n"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def fake_frontend(folder):
    """Notes what the game folder's param.dat held when it started, then stops."""
    path = os.path.join(folder, "fake_frontend.sh")
    write(path, "#!/bin/sh\ncp [Pp][Aa][Rr][Aa][Mm].[Dd][Aa][Tt] seen.dat 2>/dev/null; "
                "pwd > where; exit 1\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)
    return path


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="frontend-install-")
        cls.prefix = os.path.join(cls.root, "prefix")
        done = subprocess.run(["cmake", "--install", harness.BUILD, "--prefix", cls.prefix],
                              capture_output=True, text=True, timeout=120)
        assert done.returncode == 0, done.stdout + done.stderr

    def bin(self, name):
        return os.path.join(self.prefix, "bin", name)

    def env(self, **extra):
        env = dict(os.environ)
        env.update({"XDG_DATA_HOME": os.path.join(self.root, "data"),
                    "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
                    "XDG_CACHE_HOME": os.path.join(self.root, "cache")}, **extra)
        return env

    def test_files_land_under_the_prefix(self):
        expected = ["bin/" + p for p in PROGRAMS] + [
            "share/applications/invalid.orbalon.frontend.desktop",
            "share/metainfo/invalid.orbalon.frontend.metainfo.xml",
            "share/man/man6/frontend_ega.6.gz", "share/man/man6/frontend_cga.6.gz",
            "share/man/man6/frontend_launch.6.gz", "share/man/man6/standin_game.6.gz",
            "share/doc/orbalon-frontend/README.md.gz", "share/doc/orbalon-frontend/FIDELITY.md.gz",
            "share/doc/orbalon-frontend/copyright", "share/doc/orbalon-frontend/changelog.gz",
            "share/man/man5/orbalon-frontend-settings.5.gz",
            "share/games/orbalon-frontend/param.dat", "share/games/orbalon-frontend/dosbox.conf",
        ] + ["share/icons/hicolor/%dx%d/apps/invalid.orbalon.frontend.png" % (s, s) for s in ICON_SIZES]
        missing = [p for p in expected if not os.path.isfile(os.path.join(self.prefix, p))]
        self.assertEqual(missing, [])
        for size in ICON_SIZES:
            width, height, _ = load_png(os.path.join(
                self.prefix, "share/icons/hicolor/%dx%d/apps/invalid.orbalon.frontend.png" % (size, size)))
            self.assertEqual((width, height), (size, size))
        with open(os.path.join(self.prefix, "share/games/orbalon-frontend/param.dat"), "rb") as f:
            self.assertEqual(f.read(), bytes([1, 0, 0, 0, 5]))

    def test_a_stripped_install_keeps_no_symbols_and_no_compiler_notes(self):
        prefix = os.path.join(self.root, "stripped")
        done = subprocess.run(["cmake", "--install", harness.BUILD, "--strip", "--prefix", prefix],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        for program in PROGRAMS:
            sections = subprocess.run(["readelf", "-S", "-W", os.path.join(prefix, "bin", program)],
                                      capture_output=True, text=True, timeout=60).stdout
            names = re.findall(r"\]\s+(\S+)", sections)
            self.assertIn(".text", names, program)
            self.assertEqual([n for n in names if n in (".comment", ".symtab") or
                              n.startswith(".debug")], [], program)

    def test_the_front_end_plays_a_first_start_in_another_folder(self):
        game = os.path.join(self.root, "elsewhere", "game")
        write(os.path.join(game, "param.dat"), FIRST_START)
        write(os.path.join(game, "s"), "at 7000\ntap enter\n")
        done = subprocess.run([self.bin("frontend_ega"), "--headless", "--script", "s"], cwd=game,
                              env=self.env(), capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(game, "param.dat"), "rb") as f:
            self.assertEqual(f.read(), bytes([1, 1, 1, 0xFF]))  # character 1, portrait 1

    def test_the_launcher_plays_in_the_players_own_folder(self):
        script = os.path.join(self.root, "click.script")
        write(script, CLICK_AT_7S)
        own = os.path.join(self.root, "data", "orbalon-frontend")
        shutil.rmtree(own, ignore_errors=True)
        args = []
        for a in ("--headless", "--script", script, "--max-time", "15000"):
            args += ["--frontend-arg", a]
        # First start (the installed record: the mouse, music allowed): a click chooses,
        # the stand-in plays, the front-end starts again on the high-score screens and
        # is closed there.
        done = subprocess.run([self.bin("frontend_launch")] + args +
                              ["--", self.bin("standin_game"), "--score", "120"],
                              cwd=self.root, env=self.env(), capture_output=True, text=True,
                              timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.count("Stand-in game: Zunari (character 3), portrait 2"), 1)
        # The second start wrote both files back in the player's folder.
        with open(os.path.join(own, "score.dat"), "rb") as f:
            self.assertEqual(len(f.read()), 55)
        with open(os.path.join(own, "param.dat"), "rb") as f:
            self.assertEqual(len(f.read()), 4)

    def test_the_launcher_keeps_the_folders_own_param_dat_in_any_spelling(self):
        for spelling in ("param.dat", "PARAM.DAT"):
            with self.subTest(spelling):
                data = tempfile.mkdtemp(prefix="data-", dir=self.root)
                own = os.path.join(data, "orbalon-frontend")
                write(os.path.join(own, spelling), bytes([0, 0x10, 0x27, 1, 0]))
                front = fake_frontend(self.root)
                done = subprocess.run([self.bin("frontend_launch"), "--frontend", front],
                                      cwd="/", env=self.env(XDG_DATA_HOME=data),
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(sorted(os.listdir(own)), sorted([spelling, "seen.dat", "where"]))
                with open(os.path.join(own, "seen.dat"), "rb") as f:
                    self.assertEqual(f.read(), bytes([0, 0x10, 0x27, 1, 0]))

    def test_the_installed_launcher_runs_dosbox_with_the_installed_configuration(self):
        folder = tempfile.mkdtemp(prefix="game-", dir=self.root)
        write(os.path.join(folder, "param.dat"), FIRST_START)
        # A front-end that chooses once, then stops; a DOSBox that notes its arguments.
        front = os.path.join(self.root, "choose_once.sh")
        write(front, "#!/bin/sh\n[ -e chosen ] && exit 1\ntouch chosen; exit 0\n")
        dosbox = os.path.join(self.root, "dosbox")
        write(dosbox, "#!/bin/sh\necho \"$@\" > %s/dosbox-arguments\n" % self.root)
        for path in (front, dosbox):
            os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)
        done = subprocess.run([self.bin("frontend_launch"), "--dir", folder, "--frontend", front,
                               "--dos-game", "GAME.EXE", "--dosbox", dosbox], env=self.env(),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.root, "dosbox-arguments")) as f:
            arguments = f.read().split()
        self.assertEqual(arguments[:2], ["-conf", os.path.join(
            self.prefix, "share", "games", "orbalon-frontend", "dosbox.conf")])

    def test_without_a_home_the_installed_launcher_says_so(self):
        env = self.env()
        for name in ("XDG_DATA_HOME", "HOME"):
            env.pop(name)
        done = subprocess.run([self.bin("frontend_launch"), "--frontend", "/bin/false"],
                              cwd="/", env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr.strip().count("\n"), 0, done.stderr)
        self.assertIn("HOME", done.stderr)

    def test_the_launcher_of_the_build_tree_plays_in_the_current_folder(self):
        here = tempfile.mkdtemp(prefix="frontend-here-")
        done = subprocess.run([os.path.join(harness.BUILD, "frontend_launch"), "--frontend",
                               fake_frontend(self.root)], cwd=here, env=self.env(),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(here, "where")) as f:
            self.assertEqual(os.path.realpath(f.read().strip()), os.path.realpath(here))


if __name__ == "__main__":
    harness.main()
