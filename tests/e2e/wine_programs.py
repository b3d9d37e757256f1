"""The Windows programs under Wine: the launcher's loop of front-end and stand-in game,
the window, which takes keys and, closed, stops in order, and the release as a player
unpacks it."""

import datetime
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile

import harness
import pe_file
from pe_file import PeFile
from xwindow import VirtualDisplay

PROGRAMS = ("frontend_ega", "frontend_cga", "frontend_launch", "standin_game")


def project_version():
    with open(os.path.join(harness.SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(frontend VERSION ([0-9.]+)", f.read()).group(1)

A, B = 20, 21
END = 0xFF


def row(name, score):
    return bytes(name + [END] * (9 - len(name))) + struct.pack("<H", score)


# Rows named C..G, 900 down to 100.
SCORES = b"".join(row([22 + i], 900 - 200 * i) for i in range(5))


def normal_start(last_score):
    # firstRun 0, the score, the key pad, FM music.
    return bytes([0]) + struct.pack("<H", last_score) + bytes([1, 1])


def folder_with(param):
    return harness.game_folder({"param.dat": param, "score.dat": SCORES},
                               prefix="frontend-wine-")


class WineLauncher(unittest.TestCase):
    def test_the_front_end_and_the_stand_in_play_in_turn(self):
        # First start: no name entry (0 does not qualify); Space leaves the table, Space
        # chooses. The stand-in then scores 600, so the second start is a name entry,
        # which the same script does not end: its time runs out there (exit code 1).
        folder = folder_with(normal_start(0))
        with open(os.path.join(folder, "input.script"), "w") as f:
            f.write("at 1000\ntap space\nat 2000\ntap space\n")
        standin = os.path.join(os.path.abspath(harness.BUILD), "standin_game.exe")
        args = ["--headless", "--script", "input.script", "--max-time", "4000"]
        command = harness.program("frontend_launch")
        for arg in args:
            command += ["--frontend-arg", arg]
        command += ["--", standin, "--score", "600"]
        done = subprocess.run(command, cwd=folder, capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Stand-in game: Mirela (character 1), portrait 1", done.stdout)
        # The second front-end's record (character 1, portrait 1, the key pad), and the
        # stand-in's score, kept on the third row by the name entry it ran into.
        self.assertEqual(harness.read_file(folder, "param.dat")[:3], bytes([1, 1, 1]))
        scores = harness.read_file(folder, "score.dat")
        self.assertEqual([struct.unpack("<H", scores[r * 11 + 9:r * 11 + 11])[0]
                          for r in range(5)], [900, 700, 600, 500, 300])

    def test_a_program_that_is_not_there_ends_the_loop_with_3(self):
        folder = folder_with(normal_start(0))
        done = subprocess.run(harness.program("frontend_launch") + [
            "--frontend", os.path.join(folder, "no_such_frontend.exe")],
            cwd=folder, capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 3, done.stderr)
        self.assertIn("frontend_launch: cannot run the front-end", done.stderr)
        self.assertEqual(harness.read_file(folder, "param.dat"), normal_start(0))


class WineWindow(unittest.TestCase):
    def test_the_window_takes_keys_and_closing_it_stops_in_order(self):
        folder = folder_with(normal_start(600))  # a name entry on the third row

        def type_a_and_b(window):
            time.sleep(2.0)
            display.focus(window)
            for key in ("a", "b"):
                display.hold(key, 0.12)
                time.sleep(0.3)
            time.sleep(1.0)

        with VirtualDisplay() as display:
            code, stderr = harness.window_closed(
                display, "frontend_ega",
                harness.program("frontend_ega") + ["--record-input", "recorded.script"],
                type_a_and_b, cwd=folder)
        self.assertEqual(code, 1, stderr)
        # Both files written: the stop's record and the score with the name typed so far.
        self.assertEqual(harness.read_file(folder, "param.dat")[:3], bytes([1, 1, 1]))
        self.assertEqual(harness.read_file(folder, "score.dat")[22:33], row([A, B], 600))
        with open(os.path.join(folder, "recorded.script")) as f:
            recorded = f.read()
        self.assertTrue(recorded.rstrip().endswith("close"), recorded[-200:])

    def test_a_window_that_cannot_open_at_its_first_picture_says_so_in_a_box(self):
        # SDL's video does not start (a driver that is not there) when the first picture
        # opens the window. With standard error in a file, as when Explorer starts it,
        # the line shows in a box as well, which the program waits on.
        folder = folder_with(normal_start(0))
        line = "frontend_ega: cannot open a window: nosuchdriver not available"
        with VirtualDisplay() as display, open(os.path.join(folder, "errors.txt"), "w") as err:
            env = display.env(SDL_VIDEODRIVER="nosuchdriver")
            del env["FRONTEND_NO_MESSAGE_BOX"]
            with harness.started(harness.program("frontend_ega"), cwd=folder, stderr=err,
                                 env=env) as p:
                box = display.find_titled("Orbalon front-end", timeout=harness.window_wait_s())
                self.assertIsNotNone(box, "no message box")
                self.assertIsNone(p.poll(), "the program did not wait for the box")
                display.xdotool("key", "--window", str(box), "Return")
                self.assertEqual(p.wait(timeout=60), 2)
        # Wine's own processes may add a line of theirs as the display goes away.
        said = harness.read_file(folder, "errors.txt").decode().splitlines()
        self.assertEqual([s for s in said if s.startswith("frontend_ega")], [line])
        # Nothing of the run was shown: the files are as they were.
        self.assertEqual(harness.read_file(folder, "param.dat"), normal_start(0))


class WineSettings(unittest.TestCase):
    def test_without_xdg_config_home_the_settings_live_in_the_application_data(self):
        env = {k: v for k, v in os.environ.items() if k != "XDG_CONFIG_HOME"}
        folder = folder_with(normal_start(0))
        done = subprocess.run(harness.program("frontend_ega") + [
            "--write-settings", "--window-size", "960x600"], cwd=folder, env=env,
            capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        said = done.stdout.strip()
        self.assertRegex(said, r"^frontend_ega: wrote C:\\users\\[^\\]+\\AppData\\Roaming"
                               r"\\orbalon-frontend\\settings$")
        # The file, seen from here: drive C: is the Wine prefix's drive_c.
        prefix = os.environ.get("FRONTEND_WINEPREFIX") or os.path.join(
            harness.SOURCE, "build-windows", "wine")
        path = os.path.join(prefix, "drive_c", *said.split("C:\\", 1)[1].split("\\"))
        self.addCleanup(os.remove, path)
        with open(path) as f:
            self.assertIn("window-size = 960x600\n", f.read())


class WineRelease(unittest.TestCase):
    # The release's zip (scripts/build-windows.sh), beside the build tree.
    ZIP = None

    def test_the_unpacked_release_runs_on_its_own(self):
        folder = tempfile.mkdtemp(prefix="frontend-release-")
        with zipfile.ZipFile(self.ZIP) as z:
            z.extractall(folder)
        game = os.path.join(folder, "orbalon-frontend")
        self.assertEqual(sorted(os.listdir(game)), [
            "README-windows.txt", "dosbox.conf", "frontend_cga.exe", "frontend_ega.exe",
            "frontend_launch.exe", "param.dat", "standin_game.exe"])
        shipped = harness.read_file(game, "param.dat")
        self.assertEqual(shipped[0], 1)  # a first start: the intro pictures
        # No DLL beside the programs: each starts with what Windows (here Wine) has. The
        # launcher finds the front-end beside itself and plays in the folder it starts in.
        wine = os.path.abspath(harness.WINE)
        done = subprocess.run([wine, os.path.join(game, "frontend_launch.exe"),
                               "--frontend-arg", "--help"], cwd=game, capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("--headless", done.stdout)
        done = subprocess.run([wine, os.path.join(game, "frontend_cga.exe"), "--headless",
                               "--max-time", "2000"], cwd=game, capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertNotEqual(harness.read_file(game, "param.dat"), shipped)  # its stop record
        shutil.rmtree(folder)

    def test_the_programs_are_gui_programs_with_our_icon_and_version(self):
        version = project_version()
        self.assertTrue(self.ZIP.endswith("orbalon-frontend-%s-windows.zip" % version), self.ZIP)
        with zipfile.ZipFile(self.ZIP) as z:
            readme = z.read("orbalon-frontend/README-windows.txt")
            dates = {info.date_time for info in z.infolist()}
            programs = {name: z.read("orbalon-frontend/%s.exe" % name) for name in PROGRAMS}
        self.assertNotIn(b"\n", readme.replace(b"\r\n", b""))  # CR LF throughout
        self.assertEqual(len(dates), 1, dates)  # one date: the commit's
        folder = tempfile.mkdtemp(prefix="frontend-pe-")
        self.addCleanup(shutil.rmtree, folder)
        for name, data in programs.items():
            path = os.path.join(folder, name + ".exe")
            with open(path, "wb") as f:
                f.write(data)
            pe = PeFile(path)
            self.assertEqual(pe.subsystem, pe_file.SUBSYSTEM_GUI, name)
            # No time of the build: the commit's (SOURCE_DATE_EPOCH) as the zip's, or none.
            # A zip keeps times to 2 s (zip rounds an odd second up: 00:41:59 is 00:42:00).
            if pe.timestamp != 0:
                zipped = datetime.datetime(*list(dates)[0], tzinfo=datetime.timezone.utc)
                self.assertLessEqual(abs(pe.timestamp - zipped.timestamp()), 2, name)
            self.assertEqual(len(pe.resources(pe_file.RT_GROUP_ICON)), 1, name)
            self.assertGreaterEqual(len(pe.resources(pe_file.RT_ICON)), 4, name)
            manifest = pe.resources(pe_file.RT_MANIFEST)[0].decode()
            self.assertIn(">PerMonitorV2", manifest, name)
            strings = pe.version_strings()
            self.assertEqual((strings.get("FileVersion"), strings.get("ProductVersion"),
                              strings.get("OriginalFilename")),
                             (version, version, name + ".exe"), name)
            done = subprocess.run([os.path.abspath(harness.WINE), path, "--version"],
                                  capture_output=True, text=True, timeout=120)
            self.assertEqual((done.returncode, done.stdout), (0, "%s %s\n" % (name, version)),
                             done.stderr)

    def test_started_as_explorer_starts_it_in_a_folder_with_an_accented_name(self):
        folder = os.path.join(tempfile.mkdtemp(prefix="frontend-release-"), "Orbalon Spiel é")
        os.makedirs(folder)
        self.addCleanup(shutil.rmtree, os.path.dirname(folder))
        with zipfile.ZipFile(self.ZIP) as z:
            z.extractall(folder)
        game = os.path.join(folder, "orbalon-frontend")
        # Explorer: the program's own folder as the current one, no console, no
        # arguments the player typed (here a short headless play of both programs).
        done = subprocess.run(
            [os.path.abspath(harness.WINE), "start", "/wait", "/d", harness.native_path(game),
             "frontend_launch.exe", "--frontend-arg", "--headless", "--frontend-arg",
             "--max-time", "--frontend-arg", "3000"], capture_output=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(harness.read_file(game, "score.dat")), 55)
        self.assertEqual(len(harness.read_file(game, "param.dat")), 4)  # the stop's record


if __name__ == "__main__":
    # --release: the zip of the release (the other programs are --build's).
    value = harness.take_option("--release")
    if value is not None:
        WineRelease.ZIP = os.path.abspath(value)
    harness.main()
