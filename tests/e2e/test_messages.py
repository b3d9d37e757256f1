"""What the programs say on standard error: text from outside (paths, options, the settings
file) quoted with every byte a terminal would act on escaped, in every program; the sound
libraries' own lines kept off the terminal; a screenshot named by its whole path."""

import glob
import os
import subprocess
import time
import unittest

import harness

# An OSC that sets the terminal's title, then one that clears the screen.
HOSTILE = "\x1b]0;owned\x07\x1b[2J"
ESCAPED = "\\x1B]0;owned\\x07\\x1B[2J"
FIRST_START = bytes([1, 0, 0, 1, 0xFF])


def settings_home(text):
    home = harness.game_folder({})
    os.makedirs(os.path.join(home, "orbalon-frontend"))
    with open(os.path.join(home, "orbalon-frontend", "settings"), "w") as f:
        f.write(text)
    return home


class Messages(unittest.TestCase):
    def run_program(self, exe, args, env=None, cwd=None):
        folder = cwd or harness.game_folder({"param.dat": FIRST_START})
        done = subprocess.run([*harness.program(exe), *args], cwd=folder,
                              env=dict(os.environ, **(env or {})), capture_output=True,
                              timeout=60)
        return done.returncode, done.stderr.decode("utf-8", "replace")

    def test_outside_text_is_quoted_and_escaped(self):
        # Never a folder, also for root.
        missing = "/dev/null/" + HOSTILE
        # (program, arguments, environment, exit code, what stderr says)
        cases = [
            ("frontend_ega", ["--headless", "--dir", missing], None, 2,
             'frontend_ega: --dir "/dev/null/%s": ' % ESCAPED),
            ("frontend_ega", ["--headless", "--script", missing], None, 2,
             'frontend_ega: cannot read the script "/dev/null/%s": ' % ESCAPED),
            ("frontend_ega", ["--headless", "--record-input", missing], None, 2, ""),
            ("frontend_ega", ["--headless", "--capture", missing], None, 2,
             "frontend_ega: --capture: cannot make /dev/null/%s/frames" % ESCAPED),
            ("frontend_launch", ["--dir", missing], None, 2,
             'frontend_launch: no game folder "/dev/null/%s": ' % ESCAPED),
            ("frontend_launch", [], {"XDG_CONFIG_HOME": settings_home("dir = %s\n" % missing)},
             2, 'frontend_launch: no game folder "/dev/null/%s": ' % ESCAPED),
            ("frontend_launch", ["--frontend", missing], None, 3,
             'frontend_launch: cannot run the front-end "/dev/null/%s": ' % ESCAPED),
            ("standin_game", [HOSTILE], None, 2,
             'standin_game: unknown argument "%s"' % ESCAPED),
            ("frontend_ega", ["--headless", "--soundfont", missing, "--max-time", "10"], None,
             1, 'frontend_ega: SoundFont "/dev/null/%s" not found; ' % ESCAPED),
            ("frontend_ega", ["--headless", "--soundfont", ""], None, 2,
             "frontend_ega: --soundfont needs a value, not ''\n"),
        ]
        for exe, args, env, code, said in cases:
            with self.subTest(exe=exe, args=args, env=env):
                got, stderr = self.run_program(exe, args, env)
                self.assertNotIn("\x1b", stderr)
                self.assertNotIn("\x07", stderr)
                self.assertEqual(got, code, stderr)
                self.assertIn(said, stderr)
                self.assertEqual(len(stderr.splitlines()), 1, stderr)

    def test_sound_libraries_say_nothing_of_their_own(self):
        from xwindow import VirtualDisplay
        with VirtualDisplay() as display:
            # No sound server, and an ALSA device that is not there: libasound has its
            # say on every machine, with a sound card or without.
            env = display.env(SDL_AUDIODRIVER="alsa", AUDIODEV="nosuchdevice",
                              PULSE_SERVER="unix:/nonexistent")
            # The PC speaker's music: sound from the first picture on.
            folder = harness.game_folder({"param.dat": bytes([1, 0, 0, 1, 0])})
            with harness.started([*harness.program("frontend_ega")], cwd=folder,
                                 env=env) as p:
                window = display.find_window("frontend_ega", timeout=harness.window_wait_s())
                self.assertIsNotNone(window)
                time.sleep(3.0)  # the music has started
                display.close_window(window)
                _, stderr = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 1, stderr)
        self.assertEqual(len(stderr.splitlines()), 1, stderr)
        self.assertRegex(stderr, r"^frontend_ega: no audio device \(.*ALSA.*\); going on "
                                 r"without sound\n$")

    def test_a_screenshot_is_named_by_its_whole_path(self):
        from xwindow import VirtualDisplay
        with VirtualDisplay() as display:
            folder = harness.game_folder({"param.dat": FIRST_START})
            with harness.started([*harness.program("frontend_ega"), "--no-audio"], cwd=folder,
                                 env=display.env()) as p:
                window = display.find_window("frontend_ega", timeout=harness.window_wait_s())
                self.assertIsNotNone(window)
                time.sleep(0.5)
                display.focus(window)
                display.hold("F12")
                time.sleep(0.5)
                display.close_window(window)
                _, stderr = p.communicate(timeout=30)
        shots = glob.glob(os.path.join(folder, "frontend-*.png"))
        self.assertEqual(len(shots), 1, stderr)
        self.assertEqual(stderr, 'frontend_ega: screenshot "%s"\n' % os.path.realpath(shots[0]))


if __name__ == "__main__":
    harness.main()
