"""The loop with a DOS main game under DOSBox (Debian's dosbox): frontend_launch
--dos-game with our DOSBox configuration and the DOS stand-in of tests/dos/ (built here
with nasm), with DOSBox on SDL's dummy drivers and the front-end headless, and once in
windows on an X server as a player plays it."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness

# Glyph codes: letters from 20; 0xFF ends a name.
A, B, C = 20, 21, 22
END = 0xFF
EMPTY_ROW = bytes([END] * 9) + b"\0\0"

# Nothing here that DOSBox could play MIDI on: ALSA's sequencer, its loader, OSS's.
NO_MIDI_DEVICE = not any(os.path.exists(d) for d in ("/dev/snd/seq", "/dev/aloadSEQ",
                                                     "/dev/sequencer"))

# A first start with the key pad and no sound.
FIRST_START = bytes([1, 0, 0, 1, 0xFF])


def row(name, score):
    return bytes(name + [END] * (9 - len(name))) + score.to_bytes(2, "little")


def dos_standin():
    """STANDIN.COM, assembled from tests/dos/standin.asm."""
    out = tempfile.mkdtemp(prefix="frontend-dos-")
    com = os.path.join(out, "STANDIN.COM")
    subprocess.run(["nasm", "-f", "bin", "-o", com,
                    os.path.join(harness.SOURCE, "tests", "dos", "standin.asm")], check=True)
    return com


def environment(**extra):
    """DOSBox headless; its home, cache and data folders the test's own."""
    home = tempfile.mkdtemp(prefix="frontend-home-")
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=home,
               XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_DATA_HOME=os.path.join(home, "data"))
    env.update(extra)
    return env


def scripted_front_end(scripts):
    """A front-end that runs frontend_ega headless with the next of `scripts` at each
    start, noting its nice value and what param.dat held (seen-N), in a folder of its own
    (not the game folder)."""
    own = tempfile.mkdtemp(prefix="frontend-scripts-")
    for n, text in enumerate(scripts):
        with open(os.path.join(own, "%d.script" % n), "w") as f:
            f.write(text)
    path = harness.shell_script(
        own, "front.sh",
        "own=%s\n" % own + harness.counted_start("$own/starts") +
        "nice >> $own/nice\n"
        "cat [Pp][Aa][Rr][Aa][Mm].[Dd][Aa][Tt] > $own/seen-$n\n"
        "exec %s --headless --script $own/$n.script --max-time 20000\n"
        % harness.program_file("frontend_ega"))
    return path, own


def lines_of(folder, name):
    with open(os.path.join(folder, name)) as f:
        return f.read().split()


class DosGame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.standin = dos_standin()

    def game_folder(self, files):
        folder = harness.game_folder(files, prefix="frontend-dosgame-")
        shutil.copy(self.standin, folder)
        return folder

    def launch(self, folder, *options, env=None, timeout=120):
        return subprocess.run([*harness.program("frontend_launch"), "--dir", folder, *options],
                              capture_output=True, text=True, timeout=timeout,
                              env=env or environment(), start_new_session=True)

    def test_three_plays_reach_the_table_with_their_names(self):
        folder = self.game_folder({"PARAM.DAT": FIRST_START})
        # The stand-in's score is 100 x character + 10 x portrait.
        front, own = scripted_front_end([
            # The intro, then character 1, portrait 2: 120.
            "at 6000\ntap kp6\nafter 400\ntap space\n",
            # A name for 120; character 2, portrait 1: 210.
            "at 1000\ntype a\ntap enter\nat 4000\ntap space\nat 6000\ntap kp8\n"
            "after 400\ntap space\n",
            # A name for 210; character 3, portrait 3: 330.
            "at 1000\ntype b\ntap enter\nat 4000\ntap space\nat 6000\ntap kp8\n"
            "after 400\ntap kp8\nafter 400\ntap kp6\nafter 400\ntap kp6\nafter 400\n"
            "tap space\n",
            # A name for 330, then Esc on the selection screen.
            "at 1000\ntype c\ntap enter\nat 4000\ntap space\nat 6000\ntap esc\n",
        ])
        done = subprocess.run(
            ["nice", "-n", "3", *harness.program("frontend_launch"), "--dir", folder,
             "--frontend", front, "--dos-game", "STANDIN.COM"],
            capture_output=True, text=True, timeout=120, env=environment(),
            start_new_session=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        # DOSBox's own lines stay off the terminal (where this machine has no MIDI device,
        # libasound's look for its sequencer among them).
        self.assertEqual(done.stderr, "")
        self.assertEqual(lines_of(own, "starts"), ["4"])
        self.assertEqual(harness.read_file(folder, "score.dat"),
                         row([C], 330) + row([B], 210) + row([A], 120) + EMPTY_ROW * 2)
        # The game's own file keeps its spelling; nothing else was made in the folder.
        self.assertEqual(sorted(os.listdir(folder)), ["PARAM.DAT", "STANDIN.COM", "score.dat"])
        self.assertEqual(harness.read_file(folder, "PARAM.DAT"), bytes([1, 1, 1, 0xFF]))
        # DOSBox (run as root it sets its process group's priority) left every later
        # front-end at the launcher's.
        self.assertEqual(lines_of(own, "nice"), ["3"] * 4)

    def test_a_play_that_leaves_no_record(self):
        folder = self.game_folder({"param.dat": FIRST_START})
        front, own = scripted_front_end([
            "at 6000\ntap space\n",
            # No name entry and no intro: Esc on the selection screen.
            "at 3000\ntap esc\n",
        ])
        done = self.launch(folder, "--frontend", front, "--dos-game", "STANDIN.COM /N")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn('frontend_launch: the game "STANDIN.COM /N" left no record in param.dat; '
                      "the next table shows no new score\n", done.stderr)
        self.assertEqual(lines_of(own, "starts"), ["2"])
        self.assertEqual(harness.read_file(own, "seen-1"), bytes([0, 0, 0, 1, 0xFF]))
        # No made-up score entered the table, and the key pad (1) and no sound held.
        self.assertEqual(harness.read_file(folder, "score.dat"), EMPTY_ROW * 5)
        self.assertEqual(harness.read_file(folder, "param.dat"), bytes([1, 1, 1, 0xFF]))
        self.assertEqual(sorted(os.listdir(folder)), ["STANDIN.COM", "param.dat", "score.dat"])

    def test_dosbox_itself_keeps_to_the_launchers_priority(self):
        # Run as root DOSBox would raise its own priority (nice -4) but for our
        # configuration. The stand-in waits for a key that never comes: DOSBox is looked
        # at while it runs, then ended.
        folder = self.game_folder({"param.dat": FIRST_START})
        front, _ = scripted_front_end(["at 6000\ntap space\n"])
        with harness.started([*harness.program("frontend_launch"), "--dir", folder,
                              "--frontend", front, "--dos-game", "STANDIN.COM /W"],
                             env=environment(), start_new_session=True) as launcher:
            dosbox = None
            deadline = time.time() + 30
            while dosbox is None and time.time() < deadline:
                with open("/proc/%d/task/%d/children" % (launcher.pid, launcher.pid)) as f:
                    for child in f.read().split():
                        with open("/proc/%s/cmdline" % child, "rb") as g:
                            if b"STANDIN.COM /W" in g.read():
                                dosbox = int(child)
                time.sleep(0.05)
            self.assertIsNotNone(dosbox, "DOSBox never started")
            time.sleep(1.5)  # past DOSBox's start, where it sets its priority
            with open("/proc/%d/stat" % dosbox) as f:
                nice = int(f.read().rsplit(")", 1)[1].split()[16])
            os.kill(dosbox, signal.SIGTERM)
            launcher.communicate(timeout=30)
        self.assertEqual(nice, os.getpriority(os.PRIO_PROCESS, 0))

    def test_the_players_configuration_is_read_and_the_game_folders_is_not(self):
        folder = self.game_folder({"param.dat": FIRST_START})
        with open(os.path.join(folder, "dosbox.conf"), "w") as f:
            f.write("[autoexec]\necho x>FOLDER.TXT\n")
        own = tempfile.mkdtemp(prefix="frontend-dosbox-conf-")
        mine = os.path.join(own, "mine.conf")
        with open(mine, "w") as f:
            f.write("[cpu]\ncycles=max\n[autoexec]\necho x>PLAYER.TXT\n")
        front, _ = scripted_front_end(["at 6000\ntap space\n", "at 1000\ntap esc\n"])
        done = self.launch(folder, "--frontend", front, "--dos-game", "STANDIN.COM",
                           "--dosbox-conf", mine)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("PLAYER.TXT", os.listdir(folder))
        self.assertNotIn("FOLDER.TXT", os.listdir(folder))

    def test_refusals_touch_nothing(self):
        env_without_dosbox = environment(PATH="/nonexistent")
        cases = [
            ("two spellings of param.dat", {"param.dat": FIRST_START, "PARAM.DAT": FIRST_START},
             ["--dos-game", "STANDIN.COM"], None,
             "holds both PARAM.DAT and param.dat"),
            ("two spellings of score.dat", {"param.dat": FIRST_START, "Score.Dat": b"",
                                            "score.dat": b""},
             [], None, "holds both Score.Dat and score.dat"),
            ("no DOSBox on PATH", {"param.dat": FIRST_START}, ["--dos-game", "STANDIN.COM"],
             env_without_dosbox, "no DOSBox found (looked for dosbox on PATH)"),
            ("no DOSBox where it is named", {"param.dat": FIRST_START},
             ["--dos-game", "STANDIN.COM", "--dosbox", "/nonexistent/dosbox"], None,
             "no DOSBox found (looked for /nonexistent/dosbox)"),
            ("a command DOS cannot take", {"param.dat": FIRST_START},
             ["--dos-game", "GAME.EXE\nDEL *.*"], None, "printable ASCII only"),
        ]
        for what, files, options, env, message in cases:
            with self.subTest(what):
                folder = self.game_folder(files)
                before = {n: harness.read_file(folder, n) for n in os.listdir(folder)}
                done = self.launch(folder, *options, env=env)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertEqual({n: harness.read_file(folder, n) for n in os.listdir(folder)},
                                 before)
                # The front-end on its own refuses two spellings too.
                if "spellings" in what:
                    alone = subprocess.run([*harness.program("frontend_ega"), "--headless",
                                            "--dir", folder], capture_output=True, text=True,
                                           timeout=60)
                    self.assertEqual(alone.returncode, 2, alone.stderr)
                    self.assertIn(message, alone.stderr)
                    self.assertEqual(len(alone.stderr.splitlines()), 1, alone.stderr)
                    self.assertEqual(
                        {n: harness.read_file(folder, n) for n in os.listdir(folder)}, before)


def kill_session(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class DosGameInAWindow(unittest.TestCase):
    """The loop as a player plays it, on an X server without a window manager (where the
    keys go to the window under the pointer, left in the middle of the screen): presses
    of 120 ms choose, DOSBox's window takes the key that ends the DOS stand-in, and the
    front-end's window comes back with the name entry. Each press waits for the screen it
    is meant for, and a press the program did not look for in time (a busy machine) is
    pressed again once nothing came of it, as a player would."""

    def wait_for(self, what, predicate, timeout=60):
        deadline = time.time() + timeout
        while not predicate():
            self.assertLess(time.time(), deadline, "timed out waiting for " + what)
            time.sleep(0.05)

    @staticmethod
    def picture(x, window):
        """The front-end's picture as EGA colour indices (on this screen its window is
        the 4:3 picture without bars), or None once the window is gone."""
        from Xlib.error import XError
        from test_window import EGA_PALETTE, sample, to_indices
        try:
            image = x.grab(window)
        except XError:
            return None
        return to_indices(sample(image, (0, 0, image.shape[1], image.shape[0])), EGA_PALETTE)

    def settled(self, x, window, what, predicate, quiet_s=0.8):
        """The picture once predicate holds for it and it has not changed for quiet_s."""
        import numpy
        deadline = time.time() + 60
        last, since = None, time.time()
        while True:
            self.assertLess(time.time(), deadline, "timed out waiting for " + what)
            now = self.picture(x, window)
            self.assertIsNotNone(now, "the front-end's window went away before " + what)
            if last is None or not numpy.array_equal(now, last) or not predicate(now):
                last, since = now, time.time()
            elif time.time() - since >= quiet_s:
                return now
            time.sleep(0.05)

    def press_until(self, x, key, what, done, timeout=4, presses=3):
        for _ in range(presses):
            x.hold(key, 0.12)
            deadline = time.time() + timeout
            while time.time() < deadline:
                if done():
                    return
                time.sleep(0.05)
        self.fail("%s did not come of %d presses of %s" % (what, presses, key))

    def test_choose_play_and_back_to_the_table(self):
        from contextlib import closing

        import numpy
        import Xlib.display
        from test_window import art, entry_box_shown
        from xwindow import VirtualDisplay
        title, galaxy = art("ega", "title"), art("ega", "galaxy")
        folder = harness.game_folder({"PARAM.DAT": FIRST_START}, prefix="frontend-dosgame-")
        subprocess.run(["nasm", "-f", "bin", "-o", os.path.join(folder, "STANDIN.COM"),
                        os.path.join(harness.SOURCE, "tests", "dos", "standin.asm")], check=True)
        with VirtualDisplay() as x, closing(Xlib.display.Display(x.name)):
            # That connection of the test's own holds the X server: with no client left
            # (the front-end gone, DOSBox not there yet) Xvfb starts afresh, and a key
            # sent meanwhile finds no display.
            env = environment(DISPLAY=x.name)
            del env["SDL_VIDEODRIVER"]
            env.pop("SDL_VIDEO_CENTERED", None)
            gone = lambda: x.find_window("Orbalon", timeout=0.1) is None  # noqa: E731
            with harness.started([*harness.program("frontend_launch"), "--dir", folder,
                                  "--dos-game", "STANDIN.COM /W"], env=env,
                                 start_new_session=True, stdout=subprocess.DEVNULL) as launcher:
                # Whatever fails, no DOSBox outlives the test (it holds the error pipe).
                try:
                    front = x.find_window("Orbalon", timeout=60)
                    self.assertIsNotNone(front, "no front-end")
                    # The intro's title picture, then the selection screen.
                    self.wait_for("the title picture", lambda: numpy.array_equal(
                        self.picture(x, front), title))
                    selection = self.settled(x, front, "the selection screen",
                                             lambda p: not numpy.array_equal(p, title))
                    self.press_until(x, "KP_Right", "the second portrait", lambda: not
                                     numpy.array_equal(self.picture(x, front), selection))
                    self.settled(x, front, "the second portrait", lambda p: True)
                    self.press_until(x, "space", "the choice", gone)
                    self.assertIsNotNone(x.find_window("DOSBox", timeout=60), "no DOSBox window")
                    # Character 1, portrait 2 reached the DOS program, which scored 120.
                    self.wait_for("no record of the DOS program", lambda: harness.read_file(
                        folder, "PARAM.DAT") == bytes([0, 120, 0, 1, 0xFF]))
                    # The stand-in's "Press a key." (DOS keeps a key pressed before it asks).
                    self.press_until(x, "space", "the front-end again",
                                     lambda: not gone(), timeout=20, presses=2)
                    front = x.find_window("Orbalon", timeout=1)
                    self.wait_for("the name entry", lambda: entry_box_shown(
                        self.picture(x, front)))
                    # Typed keys wait in the keyboard's buffer until the entry reads them.
                    for key in ("a", "b", "Return"):
                        x.hold(key, 0.12)
                        time.sleep(0.2)
                    table = self.settled(x, front, "the table", lambda p: not entry_box_shown(
                        p) and not numpy.array_equal(p, galaxy))
                    self.press_until(x, "space", "the selection screen", lambda: not
                                     numpy.array_equal(self.picture(x, front), table))
                    self.press_until(x, "Escape", "the stop",
                                     lambda: launcher.poll() is not None)
                    _, stderr = launcher.communicate(timeout=30)
                finally:
                    kill_session(launcher)
            self.assertEqual(launcher.returncode, 0, stderr)
        self.assertEqual(harness.read_file(folder, "score.dat")[:11], row([A, B], 120))


class DosBoxCommand(unittest.TestCase):
    """What the launcher asks of DOSBox, seen by a dosbox of our own that notes its
    arguments and writes a record, with a front-end that chooses once and then stops."""

    def run_with(self, options, settings=""):
        own = tempfile.mkdtemp(prefix="frontend-dosbox-command-")
        folder = harness.game_folder({"param.dat": FIRST_START}, prefix="frontend-dosgame-")
        front = harness.shell_script(own, "front.sh",
                                     harness.counted_start(os.path.join(own, "starts")) +
                                     "printf '\\003\\002\\001\\005' > param.dat\n"
                                     "exit $n\n")
        dosbox = harness.shell_script(
            own, "dosbox", "for a in \"$@\"; do echo \"$a\"; done > %s/arguments\n"
            "printf '\\000\\100\\001\\001\\005' > param.dat\n" % own)
        config = os.path.join(own, "config")
        os.makedirs(os.path.join(config, "orbalon-frontend"))
        with open(os.path.join(config, "orbalon-frontend", "settings"), "w") as f:
            f.write(settings)
        env = environment(XDG_CONFIG_HOME=config)
        done = subprocess.run([*harness.program("frontend_launch"), "--dir", folder,
                               "--frontend", front, "--dosbox", dosbox, *options],
                              capture_output=True, text=True, timeout=60, env=env)
        got = None
        if os.path.exists(os.path.join(own, "arguments")):
            with open(os.path.join(own, "arguments")) as f:
                got = f.read().split("\n")[:-1]
        return done, got, env

    def test_the_command_line_dosbox_gets(self):
        ours = os.path.join(os.path.abspath(harness.BUILD), "dosbox.conf")
        mine = os.path.join(tempfile.mkdtemp(prefix="frontend-dosbox-conf-"), "my conf")
        with open(mine, "w") as f:
            f.write("[cpu]\ncycles=max\n")
        cases = [
            ("plain", ["--dos-game", "GAME.EXE /X"], "", [], "GAME.EXE /X"),
            ("the player's configuration last", ["--dos-game", "GAME.EXE", "--dosbox-conf", mine],
             "", ["-conf", mine], "GAME.EXE"),
            ("fullscreen as the front-end's settings say", ["--dos-game", "GAME.EXE"],
             "fullscreen = yes\n", ["-fullscreen"], "GAME.EXE"),
            ("the front-end's option over its settings",
             ["--dos-game", "GAME.EXE", "--frontend-arg", "--no-fullscreen"],
             "fullscreen = yes\n", [], "GAME.EXE"),
            ("fullscreen by the front-end's option", ["--dos-game", "GAME.EXE", "--frontend-arg",
                                                     "--fullscreen"], "", ["-fullscreen"],
             "GAME.EXE"),
            ("the dos-game setting", [], "dos-game = PLAY.BAT 2\n", [], "PLAY.BAT 2"),
        ]
        for what, options, settings, middle, command in cases:
            with self.subTest(what):
                done, got, env = self.run_with(options, settings)
                self.assertEqual(done.returncode, 0, done.stderr)
                run_config = os.path.join(env["XDG_CACHE_HOME"], "orbalon-frontend",
                                          "dosbox-run.conf")
                self.assertEqual(got, ["-conf", ours, "-conf", run_config, *middle,
                                       "-c", command, "-c", "exit"])
                with open(run_config) as f:
                    lines = f.read().split("\n")
                self.assertIn("captures=" + os.path.join(
                    env["XDG_DATA_HOME"], "orbalon-frontend", "dosbox-captures"), lines)
                # DOSBox looks for no MIDI device where none is, unless the player's
                # configuration may name one.
                self.assertEqual("mididevice=none" in lines, NO_MIDI_DEVICE and mine not in options)

    def test_a_game_program_on_the_command_line_takes_the_settings_place(self):
        done, got, _ = self.run_with(["--", "/bin/true"], "dos-game = GAME.EXE\n")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIsNone(got)
        done, got, _ = self.run_with(["--dos-game", "GAME.EXE", "--", "/bin/true"])
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("--dos-game and a GAME program: give one", done.stderr)
        self.assertIsNone(got)


if __name__ == "__main__":
    harness.main()
