"""The loop of front-end and game that the launcher runs, with the stand-in game."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import harness


def launcher():
    return harness.program("frontend_launch")


def standin():
    return harness.program("standin_game")


def game():
    """The stand-in game as the launcher starts it."""
    return harness.program_file("standin_game")


def fake_frontend(folder, codes):
    """A front-end that ends with the next code of `codes` on each start and leaves a
    choice in param.dat, as the real one does."""
    return harness.shell_script(folder, "fake_frontend.sh", harness.counted_start("starts") +
                                "set -- %s\n"
                                "shift $n\n"
                                "printf '\\003\\002\\001\\005' > param.dat\n"
                                "exit $1\n" % " ".join(str(c) for c in codes))


class Launcher(unittest.TestCase):
    def test_loops_while_the_front_end_ends_with_0(self):
        folder = tempfile.mkdtemp(prefix="frontend-launch-")
        front = fake_frontend(folder, [0, 0, 1])
        done = subprocess.run([*launcher(), "--dir", folder, "--frontend", front, "--",
                               game(), "--score", "1234"], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(folder, "starts")) as f:
            self.assertEqual(f.read().strip(), "3")
        # The game ran twice, after each 0, and saw the choice.
        self.assertEqual(done.stdout.count("Stand-in game: Zunari (character 3), portrait 2"), 2)

    def test_another_code_is_passed_on(self):
        folder = tempfile.mkdtemp(prefix="frontend-launch-")
        front = fake_frontend(folder, [0, 7])
        done = subprocess.run([*launcher(), "--dir", folder, "--frontend", front],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 7)
        self.assertIn("exit code 7", done.stderr)
        self.assertEqual(done.stdout.count("Stand-in game:"), 1)

    def test_options_that_end_the_front_end_at_once_run_it_once_without_the_game(self):
        for option in ("--help", "-h", "--list-midi-ports"):
            with self.subTest(option=option):
                folder = tempfile.mkdtemp(prefix="frontend-launch-")
                front = fake_frontend(folder, [0, 0, 0])
                done = subprocess.run([*launcher(), "--dir", folder, "--frontend", front,
                                       "--frontend-arg", option, "--", game()],
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                with open(os.path.join(folder, "starts")) as f:
                    self.assertEqual(f.read().strip(), "1")
                self.assertNotIn("Stand-in game:", done.stdout)

    def test_front_end_help_leaves_the_folder_alone(self):
        folder = tempfile.mkdtemp(prefix="frontend-launch-")
        first_start = bytes([1, 0, 0, 0, 5])
        with open(os.path.join(folder, "param.dat"), "wb") as f:
            f.write(first_start)
        done = subprocess.run([*launcher(), "--dir", folder, "--frontend-arg", "--help"],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("--headless", done.stdout)
        self.assertNotIn("Stand-in game:", done.stdout)
        self.assertEqual(os.listdir(folder), ["param.dat"])
        with open(os.path.join(folder, "param.dat"), "rb") as f:
            self.assertEqual(f.read(), first_start)

    def test_game_starts_with_default_signals_whatever_the_launcher_inherited(self):
        folder = tempfile.mkdtemp(prefix="frontend-launch-")
        front = fake_frontend(folder, [0, 1])

        def ignore_and_block():
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            signal.signal(signal.SIGQUIT, signal.SIG_IGN)
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGUSR1})

        done = subprocess.run([*launcher(), "--dir", folder, "--frontend", front, "--",
                               "/bin/grep", "-E", "^Sig(Ign|Blk)", "/proc/self/status"],
                              capture_output=True, text=True, timeout=60,
                              preexec_fn=ignore_and_block)
        self.assertEqual(done.returncode, 0, done.stderr)
        masks = dict(line.split(":\t") for line in done.stdout.split("\n") if line)
        # The C library keeps two real-time signals of its own; the classic ones are free.
        for name in ("SigIgn", "SigBlk"):
            self.assertEqual(int(masks[name], 16) & 0x7FFFFFFF, 0, name)

    def test_ctrl_c_stops_a_game_and_the_loop(self):
        folder = tempfile.mkdtemp(prefix="frontend-launch-")
        front = fake_frontend(folder, [0, 0])
        started = os.path.join(folder, "game-started")
        with harness.started([*launcher(), "--dir", folder, "--frontend", front, "--", "/bin/sh",
                              "-c", "touch game-started; exec sleep 60"],
                             start_new_session=True) as p:
            deadline = time.time() + 30
            while not os.path.exists(started) and time.time() < deadline:
                time.sleep(0.05)
            self.assertTrue(os.path.exists(started), "the game never started")
            os.killpg(p.pid, signal.SIGINT)  # what the terminal does on Ctrl-C
            _, stderr = p.communicate(timeout=30)
            code = p.returncode
        self.assertEqual(code, 128 + signal.SIGINT, stderr)
        self.assertIn('the game "/bin/sh" was ended by SIGINT', stderr)
        with open(os.path.join(folder, "starts")) as f:
            self.assertEqual(f.read().strip(), "1")  # the front-end did not start again

    def test_failures_name_what_failed(self):
        folder = tempfile.mkdtemp(prefix="frontend-launch-")
        front = fake_frontend(folder, [0, 1])
        missing = os.path.join(folder, "no-such-folder")
        # A front-end that takes the game folder away: the game has no folder to start in.
        doomed = tempfile.mkdtemp(prefix="frontend-launch-doomed-")
        cases = [
            ([*launcher(), "--dir"], 2, "--dir needs a value"),
            ([*launcher(), "--frontend-arg"], 2, "--frontend-arg needs a value"),
            ([*launcher(), "--dir", missing], 2, 'no game folder "%s": No such file' % missing),
            ([*launcher(), "--dir", front], 2, 'no game folder "%s": not a folder' % front),
            ([*launcher(), "--dir", folder, "--frontend", missing], 3,
             'cannot run the front-end "%s"' % missing),
            ([*launcher(), "--dir", folder, "--frontend", front, "--", "/bin/sh", "-c",
              "kill -TERM $$"], 128 + signal.SIGTERM, 'the game "/bin/sh" was ended by SIGTERM'),
            ([*standin(), "--score"], 2, "--score needs a value"),
            ([*standin(), "--score", ""], 2, "--score takes 0..65535"),
            ([*launcher(), "--dir", doomed, "--frontend", "/bin/sh", "--frontend-arg", "-c",
              "--frontend-arg", 'rm -rf "$PWD"'], 3,
             'cannot enter the game folder "%s": No such file' % doomed),
        ]
        for command, code, message in cases:
            with self.subTest(command=command[1:]):
                done = subprocess.run(command, cwd=folder, capture_output=True, text=True,
                                      timeout=60)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                os.makedirs(folder, exist_ok=True)
                if os.path.exists(os.path.join(folder, "starts")):
                    os.remove(os.path.join(folder, "starts"))

    def test_starts_that_cannot_be_are_one_line_and_never_an_abort(self):
        folder = tempfile.mkdtemp(prefix="frontend-launch-")
        front = fake_frontend(folder, [0, 1])
        scratch = tempfile.mkdtemp(prefix="frontend-launch-scratch-")
        bad_interpreter = os.path.join(scratch, "game")
        with open(bad_interpreter, "w") as f:
            f.write("#!/no/such/interpreter -x\nexit 0\n")
        os.chmod(bad_interpreter, 0o755)
        # An installed launcher whose data folder is gone.
        prefix = tempfile.mkdtemp(prefix="frontend-launch-prefix-")
        os.makedirs(os.path.join(prefix, "bin"))
        os.makedirs(os.path.join(prefix, "share"))
        installed = os.path.join(prefix, "bin", "frontend_launch")
        shutil.copy(harness.program_file("frontend_launch"), installed)
        # Started in a folder that is gone by then.
        gone = os.path.join(scratch, "gone")

        def in_deleted_folder(*args):
            return ["/bin/sh", "-c", 'mkdir "$0" && cd "$0" && rmdir "$0" && exec "$@"', gone,
                    *launcher(), *args]

        cases = [
            ([*launcher(), "--dir", ""], 2, "--dir needs a value, not an empty text"),
            ([*launcher(), "--frontend", "", "--dir", folder], 2,
             "--frontend needs a value, not an empty text"),
            ([*launcher(), "--dir", folder, "--frontend", front, "--", bad_interpreter], 3,
             "cannot run the game \"%s\": its interpreter line '#!/no/such/interpreter -x' names "
             "no program that can be run" % bad_interpreter),
            ([installed, "--frontend", front], 2,
             "the installed data folder %s/share/games/orbalon-frontend has no param.dat" % prefix),
            (in_deleted_folder("--frontend", front), 2, "the current folder is not known"),
            (in_deleted_folder("--dir", "relative", "--frontend", front), 2, "--dir relative: "),
            (in_deleted_folder("--dir", folder, "--frontend", front, "--", "./game"), 2,
             "./game: the current folder is not known"),
        ]
        for command, code, message in cases:
            with self.subTest(command=command[-3:]):
                done = subprocess.run(command, cwd=folder, capture_output=True, text=True,
                                      timeout=60)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                # Only the game that cannot be run comes after a front-end.
                ran = os.path.exists(os.path.join(folder, "starts"))
                self.assertEqual(ran, command[-1] == bad_interpreter, command)
                for name in ("starts", "param.dat"):
                    if os.path.exists(os.path.join(folder, name)):
                        os.remove(os.path.join(folder, name))

    def test_a_game_path_means_the_file_where_the_launcher_was_started(self):
        folder = tempfile.mkdtemp(prefix="frontend-launch-")
        front = fake_frontend(folder, [0, 1])
        here = tempfile.mkdtemp(prefix="frontend-launch-here-")
        os.makedirs(os.path.join(here, "bin"))
        with open(os.path.join(here, "bin", "game"), "w") as f:
            f.write("#!/bin/sh\npwd > played\n")
        os.chmod(os.path.join(here, "bin", "game"), 0o755)
        done = subprocess.run([*launcher(), "--dir", folder, "--frontend",
                               os.path.relpath(front, here), "--", "bin/game"], cwd=here,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        # It ran in the game folder, as the game always does.
        with open(os.path.join(folder, "played")) as f:
            self.assertEqual(f.read().strip(), os.path.realpath(folder))

    def test_stand_in_game_writes_a_return_record(self):
        folder = tempfile.mkdtemp(prefix="frontend-launch-")
        with open(os.path.join(folder, "param.dat"), "wb") as f:
            f.write(bytes([5, 3, 0, 4]))
        done = subprocess.run([*standin(), "--score", "700"], cwd=folder, capture_output=True,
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
            [*launcher(), "--dir", folder, "--frontend-arg", "--headless", "--frontend-arg",
             "--script", "--frontend-arg", script, "--frontend-arg", "--max-time",
             "--frontend-arg", "8000", "--", game(), "--score", "500"],
            capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.count("Stand-in game: Mirela (character 1), portrait 1"), 1)
        with open(os.path.join(folder, "param.dat"), "rb") as f:
            self.assertEqual(f.read(), bytes([1, 1, 1, 0xFF]))


class StopSignals(unittest.TestCase):
    """A stop signal to the launcher reaches the front-end it runs, which stops in order
    (the score of the name entry kept, both files written); the launcher waits for it and
    ends with 128 + the signal's number, and the game never starts."""

    def test_each_stop_signal_stops_the_front_end_in_order(self):
        score = 100
        start = bytes([0, score, 0, 1, 0xFF])  # a score to enter, the keys, no sound
        # (signal, sent to the whole group as a terminal does)
        cases = [(signal.SIGTERM, False), (signal.SIGHUP, False), (signal.SIGINT, False),
                 (signal.SIGINT, True), (signal.SIGHUP, True)]
        runtime = tempfile.mkdtemp(prefix="frontend-launch-runtime-")
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        # A window nobody sees, paced by the clock: the front-end waits in the name entry.
        env.update(SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", XDG_RUNTIME_DIR=runtime)
        for sig, to_group in cases:
            with self.subTest(signal=sig.name, to_group=to_group):
                folder = harness.game_folder({"param.dat": start})
                played = os.path.join(folder, "played")
                with harness.started([*launcher(), "--dir", folder, "--frontend-arg",
                                      "--no-audio", "--", "/bin/sh", "-c", "touch played"],
                                     env=env, start_new_session=True) as p:
                    time.sleep(2.5)
                    self.assertIsNone(p.poll(), "the loop ended by itself")
                    if to_group:
                        os.killpg(p.pid, sig)
                    else:
                        os.kill(p.pid, sig)
                    _, stderr = p.communicate(timeout=30)
                    code = p.returncode
                self.assertEqual(code, 128 + sig, stderr)
                self.assertIn("frontend_launch: stopped by %s" % sig.name, stderr)
                self.assertFalse(os.path.exists(played))
                # The front-end's own record: character 1, portrait 1, keys, no sound; and
                # the score entered with the name typed so far (none).
                self.assertEqual(harness.read_file(folder, "param.dat"), bytes([1, 1, 1, 0xFF]))
                table = harness.read_file(folder, "score.dat")
                self.assertEqual(table[:11], bytes([0xFF] * 9 + [score, 0]))


if __name__ == "__main__":
    harness.main()
