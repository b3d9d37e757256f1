"""What the hosts do when they cannot do what was asked: one line on standard error, exit
code 2, and param.dat and score.dat as they were when the run could not start."""

import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness

NORMAL_START = bytes([0, 100, 0, 1, 0xFF])  # 100 points, the keys, no sound
SCORES = bytes(([20] + [0xFF] * 8 + [0, 0]) * 5)


def frontend():
    return harness.program("frontend_ega")


def game_folder(param=NORMAL_START):
    """A folder with both files, writable by anyone (the unprivileged runs use it too)."""
    folder = tempfile.mkdtemp(prefix="frontend-fail-")
    os.chmod(folder, 0o777)
    for name, data in (("param.dat", param), ("score.dat", SCORES)):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, 0o666)
    return folder


def no_display_env(**extra):
    """No X display, and no Wayland one either: not even the desktop's default socket."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SDL_VIDEODRIVER")}
    env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="frontend-fail-runtime-")
    env["SDL_AUDIODRIVER"] = "dummy"
    env.update(extra)
    return env


def unprivileged(command):
    """The command as a user without privileges: root may write where file modes say no."""
    if os.geteuid() != 0:
        return command
    if shutil.which("setpriv") is None:
        raise unittest.SkipTest("setpriv is missing: no unprivileged run as root")
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command


def our_lines(stderr):
    return [line for line in stderr.splitlines() if line.startswith("frontend_ega: ")]


class CannotStart(unittest.TestCase):
    def assertUntouched(self, folder, extra_files=()):
        with open(os.path.join(folder, "param.dat"), "rb") as f:
            self.assertEqual(f.read(), NORMAL_START)
        with open(os.path.join(folder, "score.dat"), "rb") as f:
            self.assertEqual(f.read(), SCORES)
        self.assertEqual(sorted(os.listdir(folder)),
                         sorted(["param.dat", "score.dat"] + list(extra_files)))

    def test_each_failure_is_one_line_exit_2_and_no_file_touched(self):
        scratch = tempfile.mkdtemp(prefix="frontend-fail-scratch-")
        a_file = os.path.join(scratch, "a-file")
        open(a_file, "w").close()
        a_folder = os.path.join(scratch, "a-folder")
        os.mkdir(a_folder)
        # Windows' C library has no ENOTDIR: a path through a file is a path not found.
        through_a_file = "No such file or directory" if harness.WINE else "Not a directory"
        # (arguments, environment, what the line says)
        cases = [
            (["--headless", "--capture", os.path.join(a_file, "capture")], None,
             "--capture: cannot make %s: Not a directory"
             % harness.joined(os.path.join(a_file, "capture"), "frames")),
            (["--headless", "--dir", os.path.join(scratch, "none")], None,
             '--dir "%s/none": No such file or directory' % scratch),
            (["--headless", "--script", a_folder], None,
             '--script "%s" is a folder, not a script' % a_folder),
            (["--headless", "--record-input", os.path.join(scratch, "r.script")], None,
             "--record-input records a window run, not --headless"),
            (["--record-input", "/dev/full"], no_display_env(),
             '--record-input: cannot write "/dev/full": No space left on device'),
            (["--record-input", os.path.join(a_file, "r.script")], no_display_env(),
             '--record-input: cannot write "%s/r.script": %s' % (a_file, through_a_file)),
            # A display that is not there.
            (["--no-audio"], no_display_env(DISPLAY=":9999", SDL_VIDEODRIVER="x11"),
             "cannot open a window: "),
        ]
        if not harness.WINE:
            # No display at all: SDL would run the window in memory, unseen. (Windows
            # always has a desktop to open a window on.)
            cases.append((["--no-audio"], no_display_env(), "cannot open a window: no display"))
        for args, env, message in cases:
            with self.subTest(args=args):
                folder = game_folder()
                done = subprocess.run(frontend() + args, cwd=folder, env=env,
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 2, done.stderr)
                lines = our_lines(done.stderr)
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertIn(message, lines[0])
                self.assertUntouched(folder)

    def test_a_capture_folder_the_user_may_not_write_is_refused(self):
        folder = game_folder()
        locked = tempfile.mkdtemp(prefix="frontend-fail-locked-")
        os.chmod(locked, 0o555)
        done = subprocess.run(unprivileged([*frontend(), "--headless", "--capture",
                                            os.path.join(locked, "capture")]),
                              cwd=folder, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("--capture: cannot make", done.stderr)
        self.assertIn("Permission denied", done.stderr)
        self.assertEqual(len(our_lines(done.stderr)), 1, done.stderr)
        self.assertUntouched(folder)

    def test_an_offscreen_window_runs_when_asked_for_and_no_audio_device_is_no_failure(self):
        # Asked for by name, SDL's offscreen driver runs the window unseen. An audio driver
        # that is not there is said once; the run goes on without sound and ends in order.
        folder = game_folder(param=bytes([1, 0, 0, 1, 1]))  # first start, FM music
        with harness.started(frontend(), cwd=folder,
                             env=no_display_env(SDL_VIDEODRIVER="offscreen",
                                                SDL_AUDIODRIVER="no-such-driver")) as p:
            time.sleep(1.5)
            self.assertIsNone(p.poll(), "the run ended by itself")
            p.send_signal(signal.SIGTERM)
            _, stderr = p.communicate(timeout=30)
            code = p.returncode
        self.assertEqual(code, 1, stderr)
        lines = our_lines(stderr)
        self.assertEqual(len(lines), 1, stderr)
        self.assertIn("no audio device", lines[0])
        self.assertIn("going on without sound", lines[0])
        with open(os.path.join(folder, "param.dat"), "rb") as f:
            self.assertEqual(f.read(), bytes([1, 1, 1, 1]))  # the choice, written in order


class GoingOn(unittest.TestCase):
    def test_a_midi_port_that_cannot_be_opened_is_one_line_and_the_music_plays_on(self):
        # Whatever the system's MIDI service says (no sequencer, no such port, not an
        # output's number), the host says it in one line of its own, and the MPU-401 is
        # absent: the music goes to the device the sound byte allows next, the speaker.
        folder = game_folder(param=bytes([1, 0, 0, 1, 4]))  # first start, the MPU-401
        capture = os.path.join(folder, "capture")
        done = subprocess.run(frontend() + ["--headless", "--max-time", "12000", "--capture",
                                            capture, "--midi-port", "999:0"],
                              cwd=folder, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 1, done.stderr)
        # Nothing but that line (under Wine, Wine's own ALSA driver prints lines of its own).
        lines = our_lines(done.stderr) if harness.WINE else done.stderr.splitlines()
        self.assertEqual(len(lines), 1, done.stderr)
        line = lines[0]
        self.assertIn("--midi-port 999:0: ", line)
        self.assertTrue(line.endswith("; the MPU-401 counts as absent"), line)
        with open(os.path.join(capture, "speaker.csv")) as f:
            self.assertGreater(len(f.readlines()), 500)  # the song on the speaker
        with open(os.path.join(capture, "midi.mid"), "rb") as f:
            self.assertNotIn(b"\x90", f.read())  # and no note to the MPU-401


class WritesThatFail(unittest.TestCase):
    def test_frames_that_cannot_be_written_are_said_and_end_with_2(self):
        if shutil.which("prlimit") is None:
            self.skipTest("prlimit is not available")
        folder = game_folder(param=bytes([1, 0, 0, 1, 0xFF]))
        script = os.path.join(tempfile.mkdtemp(), "s")
        with open(script, "w") as f:
            f.write("at 6000\ntap space\n")
        capture = os.path.join(tempfile.mkdtemp(), "capture")
        # Files of up to 1500 bytes: the two small ones, not the pictures of the intro.
        done = subprocess.run(["prlimit", "--fsize=1500", *frontend(), "--headless",
                               "--script", script, "--capture", capture, "--no-audio"],
                              cwd=folder, capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 2, done.stderr)
        lines = our_lines(done.stderr)
        self.assertEqual(len(lines), 1, done.stderr)
        self.assertRegex(lines[0], r"--capture: cannot write .*/frames/\d{6}\.png: File too large")
        self.assertEqual(glob.glob(os.path.join(capture, "frames", ".*.new-*")), [])
        # The run itself went on: the choice is in param.dat.
        with open(os.path.join(folder, "param.dat"), "rb") as f:
            self.assertEqual(f.read(), bytes([1, 1, 1, 0xFF]))

    def test_a_recording_that_fills_up_is_said_and_ends_with_2(self):
        from xwindow import VirtualDisplay
        if shutil.which("prlimit") is None:
            self.skipTest("prlimit is not available")
        folder = game_folder()
        recorded = os.path.join(tempfile.mkdtemp(), "r.script")
        with VirtualDisplay() as display:
            # Room for the recording's header and a few events, not for a whole run.
            with harness.started(["prlimit", "--fsize=300", *frontend(), "--record-input",
                                  recorded], cwd=folder, env=display.env()) as p:
                window = display.find_window("frontend_ega", timeout=harness.window_wait_s())
                self.assertIsNotNone(window, "no window appeared")
                for x in range(20, 300, 20):
                    display.move_pointer(window, x, 100)
                    time.sleep(0.05)
                display.close_window(window)
                _, stderr = p.communicate(timeout=30)
                code = p.returncode
        self.assertEqual(code, 2, stderr)
        lines = our_lines(stderr)
        self.assertEqual(len(lines), 1, stderr)
        self.assertEqual(lines[0], 'frontend_ega: --record-input: cannot write "%s": File too large'
                         % recorded)
        self.assertEqual(os.path.getsize(recorded), 300)
        # The run itself ended in order, as the close asked.
        with open(os.path.join(folder, "param.dat"), "rb") as f:
            self.assertEqual(f.read()[:2], bytes([1, 1]))

    def test_a_screenshot_in_a_folder_the_user_may_not_write_is_said(self):
        from xwindow import VirtualDisplay
        folder = game_folder(param=bytes([1, 0, 0, 1, 0xFF]))
        here = tempfile.mkdtemp(prefix="frontend-fail-cwd-")
        os.chmod(here, 0o555)
        with VirtualDisplay() as display:
            with harness.started(unprivileged([*frontend(), "--dir", folder]), cwd=here,
                                 env=display.env()) as p:
                window = display.find_window("frontend_ega", timeout=harness.window_wait_s())
                self.assertIsNotNone(window, "no window appeared")
                display.focus(window)
                display.hold("F12", 0.1)
                time.sleep(0.5)
                display.close_window(window)
                _, stderr = p.communicate(timeout=30)
                code = p.returncode
        self.assertEqual(code, 1, stderr)
        self.assertEqual(os.listdir(here), [])
        self.assertRegex(stderr, r'frontend_ega: cannot write the screenshot "'
                             + re.escape(os.path.realpath(here))
                             + r'/frontend-\d{8}-\d{6}\.png": Permission denied')
        self.assertNotIn("frontend_ega: screenshot ", stderr)


def temporaries(*folders):
    """What a writer could leave behind: its temporary files (.NAME.new-PROCESS)."""
    return [name for folder in folders for name in os.listdir(folder) if ".new-" in name]


class SavesThatFail(unittest.TestCase):
    """A file that cannot be saved is never a success: one line naming it; a choice that
    is not in param.dat is exit code 2 (so that nothing starts the game on the old
    record); a file size limit fails the write rather than end the program."""

    def setUp(self):
        if harness.WINE or shutil.which("prlimit") is None:
            self.skipTest("file size limits are POSIX's (prlimit)")
        scripts = tempfile.mkdtemp()
        os.chmod(scripts, 0o755)  # the unprivileged runs read it too
        self.script = os.path.join(scripts, "s")
        with open(self.script, "w") as f:
            # Past the table (a score of 0 earns no place), then the first portrait.
            f.write("at 3000\ntap space\nat 6000\ntap space\n")

    def test_each_program_says_what_it_could_not_save(self):
        config = tempfile.mkdtemp(prefix="frontend-fail-config-")
        # (limit in bytes, program and arguments, exit code, our lines, param.dat after)
        start = bytes([0, 0, 0, 1, 0xFF])
        choice = bytes([1, 1, 1, 0xFF])
        cases = [
            # Neither file: param.dat unsaved is exit 2 whatever was chosen.
            (0, [*frontend(), "--headless", "--script", self.script], 2,
             ["frontend_ega: cannot save {folder}/param.dat: File too large",
              "frontend_ega: cannot save {folder}/score.dat: File too large"], start),
            # The 4-byte choice but not the 55-byte table: the choice's exit code.
            (10, [*frontend(), "--headless", "--script", self.script], 0,
             ["frontend_ega: cannot save {folder}/score.dat: File too large"], choice),
            (0, [*frontend(), "--write-settings", "--fullscreen"], 2,
             ["frontend_ega: cannot write the settings: {config}/orbalon-frontend/settings: "
              "File too large"], start),
            (0, [harness.program_file("standin_game")], 1,
             ["standin_game: param.dat: File too large"], start),
        ]
        for limit, command, code, lines, param in cases:
            with self.subTest(command=command[-2:], limit=limit):
                folder = game_folder(param=start)
                os.makedirs(os.path.join(config, "orbalon-frontend"), exist_ok=True)
                env = dict(os.environ, XDG_CONFIG_HOME=config)
                done = subprocess.run(["prlimit", "--fsize=%d" % limit, *command], cwd=folder,
                                      env=env, capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, code, done.stderr)
                name = os.path.basename(command[0])
                ours = [l for l in done.stderr.splitlines() if l.startswith(name + ": ")]
                self.assertEqual(ours, [l.format(folder=folder, config=config) for l in lines])
                with open(os.path.join(folder, "param.dat"), "rb") as f:
                    self.assertEqual(f.read(), param)
                self.assertEqual(temporaries(folder, os.path.join(config, "orbalon-frontend")),
                                 [])
                self.assertFalse(os.path.exists(os.path.join(config, "orbalon-frontend",
                                                             "settings")))

    def test_captures_past_the_size_limit_fail_as_writes(self):
        folder = game_folder(param=bytes([0, 0, 0, 1, 0xFF]))
        capture = os.path.join(tempfile.mkdtemp(), "capture")
        done = subprocess.run(["prlimit", "--fsize=0", *frontend(), "--headless", "--script",
                               self.script, "--capture", capture], cwd=folder,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertEqual(our_lines(done.stderr),
                         ["frontend_ega: --capture: cannot write %s/frames.csv: File too large"
                          % capture])
        self.assertEqual(temporaries(capture, os.path.join(capture, "frames"), folder), [])

    def test_a_read_only_param_dat_stops_the_launcher_before_the_game(self):
        folder = game_folder()
        os.chmod(os.path.join(folder, "param.dat"), 0o444)
        played = os.path.join(folder, "played")
        game = os.path.join(tempfile.mkdtemp(), "game")
        with open(game, "w") as f:
            f.write("#!/bin/sh\ntouch %s\n" % played)
        os.chmod(game, 0o755)
        os.chmod(os.path.dirname(game), 0o755)
        done = subprocess.run(unprivileged([harness.program_file("frontend_launch"), "--dir",
                                            folder, "--frontend-arg", "--headless",
                                            "--frontend-arg", "--script", "--frontend-arg",
                                            self.script, "--", game]),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("frontend_ega: cannot save %s: it is read-only"
                      % os.path.join(folder, "param.dat"), done.stderr)
        self.assertFalse(os.path.exists(played))
        with open(os.path.join(folder, "param.dat"), "rb") as f:
            self.assertEqual(f.read(), NORMAL_START)


if __name__ == "__main__":
    harness.main()
