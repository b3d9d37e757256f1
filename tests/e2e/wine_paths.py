"""The Windows programs under Wine with paths in any language: a game folder, a script,
captures, a recorded input, the settings folder (APPDATA) and the launcher's folder and
game command whose names hold é, ü, ß, Greek and Cyrillic. Each reaches the file system
under its own name, and the programs' lines say it so."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest

import harness
from xwindow import VirtualDisplay

NAME = "Orbalon Spiel é"
SAVES = "Spielstand ü ß Ωμέγα Сохранение"
FIRST_START = bytes([1, 0, 0, 1, 0xFF])  # the key pad, no sound


def with_appdata(appdata, exe, *args):
    """The program started by cmd with APPDATA set (Wine sets its own APPDATA from the
    prefix's registry, over the environment it is given)."""
    line = " ".join('"%s"' % a if " " in a else a for a in (harness.native_path(
        harness.program_file(exe)),) + args)
    return [os.path.abspath(harness.WINE), "cmd", "/c", "set APPDATA=%s&& %s" % (appdata, line)]


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=300, **kwargs)


class Paths(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="frontend-wine-paths-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.folder = os.path.join(self.root, NAME, SAVES)
        os.makedirs(self.folder)
        with open(os.path.join(self.folder, "param.dat"), "wb") as f:
            f.write(FIRST_START)

    def test_the_game_folder_a_script_and_captures(self):
        script = os.path.join(self.root, NAME, "Tasten ü.script")
        with open(script, "w") as f:
            f.write("at 5500\ntap enter\n")
        capture = os.path.join(self.root, NAME, "Aufnahme ö Кадры")
        done = run(harness.program("frontend_ega") + [
            "--headless", "--dir", harness.native_path(self.folder), "--script",
            harness.native_path(script), "--capture", harness.native_path(capture)])
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(harness.read_file(self.folder, "param.dat"), bytes([1, 1, 1, 0xFF]))
        self.assertEqual(len(harness.read_file(self.folder, "score.dat")), 55)
        self.assertTrue(os.path.isfile(os.path.join(capture, "frames.csv")), os.listdir(self.root))
        # A folder that is not there is named as given, in UTF-8.
        missing = os.path.join(self.root, NAME, "fehlt ß")
        done = run(harness.program("frontend_ega") + [
            "--headless", "--dir", harness.native_path(missing)])
        self.assertEqual(done.returncode, 2)
        self.assertIn(harness.native_path(missing), done.stderr.decode("utf-8"))

    def test_the_settings_in_folders_of_any_name(self):
        # The settings folder named by XDG_CONFIG_HOME: the launcher keeps the game
        # folder there as given, and the next start plays in it.
        config = os.path.join(self.root, "Einstellungen ü Настройки")
        env = dict(os.environ, XDG_CONFIG_HOME=harness.native_path(config))
        done = run(harness.program("frontend_launch") + [
            "--write-settings", "--dir", harness.native_path(self.folder)], env=env)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        with open(os.path.join(config, "orbalon-frontend", "settings"), "rb") as f:
            text = f.read()
        # Written for Windows' editors: CR LF; the folder in UTF-8 as it was given.
        self.assertNotIn(b"\n", text.replace(b"\r\n", b""))
        self.assertIn(("\r\ndir = %s\r\n" % harness.native_path(self.folder)).encode(), text)
        script = os.path.join(self.root, "enter.script")
        with open(script, "w") as f:
            f.write("at 5500\ntap enter\n")
        done = run(harness.program("frontend_launch") + [
            "--frontend-arg", "--headless", "--frontend-arg", "--script", "--frontend-arg",
            harness.native_path(script), "--frontend-arg", "--max-time", "--frontend-arg",
            "8000"], env=env, cwd=self.root)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(len(harness.read_file(self.folder, "score.dat")), 55)
        # APPDATA of a player whose account name is not ASCII (Wine sets its own
        # APPDATA over the environment: cmd sets it).
        prefix = os.environ.get("FRONTEND_WINEPREFIX") or os.path.join(
            harness.SOURCE, "build-windows", "wine")
        user = "Gäst Ωμέγα"
        appdata = "C:\\users\\%s\\AppData\\Roaming" % user
        self.addCleanup(shutil.rmtree, os.path.join(prefix, "drive_c", "users", user), True)
        env = {k: v for k, v in os.environ.items() if k != "XDG_CONFIG_HOME"}
        done = run(with_appdata(appdata, "frontend_ega", "--write-settings", "--fullscreen"),
                   env=env)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertEqual(done.stdout.decode("utf-8").strip(),
                         "frontend_ega: wrote %s\\orbalon-frontend\\settings" % appdata)
        with open(os.path.join(prefix, "drive_c", "users", user, "AppData", "Roaming",
                               "orbalon-frontend", "settings"), "rb") as f:
            self.assertIn(b"\r\nfullscreen = yes\r\n", f.read())

    def test_the_launchers_folder_and_game_command(self):
        games = os.path.join(self.root, NAME, "Spiele ß")
        os.makedirs(games)
        standin = os.path.join(games, "standin_game.exe")
        shutil.copy(harness.program_file("standin_game"), standin)
        script = os.path.join(self.root, "enter.script")
        with open(script, "w") as f:
            f.write("at 5500\ntap enter\n")
        command = harness.program("frontend_launch") + ["--dir", harness.native_path(self.folder)]
        for arg in ("--headless", "--script", harness.native_path(script), "--max-time", "8000"):
            command += ["--frontend-arg", arg]
        done = run(command + ["--", harness.native_path(standin), "--score", "300"],
                   cwd=self.root)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertIn("Stand-in game: Mirela (character 1), portrait 1", done.stdout.decode())
        # The stand-in's score went into the folder's table on the second start.
        scores = harness.read_file(self.folder, "score.dat")
        self.assertIn(300, [struct.unpack("<H", scores[r * 11 + 9:r * 11 + 11])[0]
                            for r in range(5)])

    def test_a_recorded_input(self):
        recording = os.path.join(self.root, NAME, "Aufnahme ü Запись.script")
        with VirtualDisplay() as display:
            command = harness.program("frontend_ega") + [
                "--dir", harness.native_path(self.folder), "--record-input",
                harness.native_path(recording)]
            code, stderr = harness.window_closed(display, "frontend_ega", command)
        self.assertEqual(code, 1, stderr)
        with open(recording) as f:
            self.assertTrue(f.read().rstrip().endswith("close"))


if __name__ == "__main__":
    harness.main()
