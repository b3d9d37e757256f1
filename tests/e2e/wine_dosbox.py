"""frontend_launch --dos-game on Windows, under Wine: the command it builds for
dosbox.exe, quoted for CreateProcessW, reaches a dosbox.exe of our own
(tests/windows/dosbox_standin.cpp) split into the same arguments; that stand-in checks
them and plays, and the score comes back through the front-end's name entry."""

import os
import subprocess
import tempfile
import unittest

import harness

END = 0xFF
FIRST_START = bytes([1, 0, 0, 1, 0xFF])


def standin_folder():
    return os.path.join(os.path.abspath(harness.BUILD), "dosbox-standin")


class WineDosGame(unittest.TestCase):
    def launch(self, folder, options, log, script_text, **env):
        script = os.path.join(tempfile.mkdtemp(prefix="frontend-wine-script-"), "input.script")
        with open(script, "w") as f:
            f.write(script_text)
        command = harness.program("frontend_launch") + ["--dir", harness.native_path(folder)]
        for arg in ["--headless", "--script", harness.native_path(script), "--max-time", "8000"]:
            command += ["--frontend-arg", arg]
        home = tempfile.mkdtemp(prefix="frontend-wine-home-")
        environment = dict(os.environ, FRONTEND_DOSBOX_LOG=harness.native_path(log),
                           XDG_CACHE_HOME=harness.native_path(os.path.join(home, "cache")),
                           XDG_DATA_HOME=harness.native_path(os.path.join(home, "data")))
        environment.update(env)
        return subprocess.run(command + options, capture_output=True, text=True, timeout=300,
                              env=environment), home

    def test_the_command_reaches_dosbox_as_built_and_the_score_comes_back(self):
        folder = harness.game_folder({"param.dat": FIRST_START}, prefix="frontend-wine-dos-")
        own = tempfile.mkdtemp(prefix="frontend-wine conf ")
        player = os.path.join(own, "my dosbox.conf")
        with open(player, "w") as f:
            f.write("[cpu]\ncycles=max\n")
        log = os.path.join(own, "arguments.txt")
        dosbox = harness.joined(harness.native_path(standin_folder()), "dosbox.exe")
        command = 'GAME.EXE /X "a b" C:\\SAVE\\'
        # The intro, then character 1, portrait 2 (score 120); the second start's name
        # entry runs out of time (exit code 1).
        done, home = self.launch(folder, ["--dosbox", dosbox, "--dosbox-conf",
                                          harness.native_path(player), "--dos-game", command],
                                 log, "at 6000\ntap kp6\nafter 400\ntap space\n")
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(log, encoding="utf-8") as f:
            got = f.read().split("\n")[:-1]
        run_config = harness.joined(harness.native_path(home), "cache", "orbalon-frontend",
                                    "dosbox-run.conf")
        self.assertEqual(got, [
            "-noconsole",
            "-conf", harness.joined(harness.native_path(harness.BUILD), "dosbox.conf"),
            "-conf", run_config,
            "-conf", harness.native_path(player),
            "-c", command, "-c", "exit"])
        scores = harness.read_file(folder, "score.dat")
        self.assertEqual(scores[9:11], (120).to_bytes(2, "little"))
        self.assertEqual(sorted(os.listdir(folder)), ["param.dat", "score.dat"])

    def test_dosbox_is_found_on_path_or_said_missing(self):
        for on_path in (True, False):
            with self.subTest(on_path=on_path):
                folder = harness.game_folder({"param.dat": FIRST_START},
                                             prefix="frontend-wine-dos-")
                log = os.path.join(tempfile.mkdtemp(prefix="frontend-wine-"), "arguments.txt")
                path = harness.native_path(standin_folder()) if on_path else "Z:\\nonexistent"
                # Esc during the intro does nothing, Space then chooses; the next start has
                # no intro, and its Esc stops.
                done, _ = self.launch(folder, ["--dos-game", "GAME.EXE /N"], log,
                                      "at 3000\ntap esc\nat 6000\ntap space\n", WINEPATH=path)
                if on_path:
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertIn("left no record in param.dat", done.stderr)
                    self.assertEqual(harness.read_file(folder, "param.dat"),
                                     bytes([1, 1, 1, 0xFF]))
                else:
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertIn("no DOSBox found (looked for dosbox.exe on PATH", done.stderr)
                    self.assertEqual(os.listdir(folder), ["param.dat"])
                    self.assertEqual(harness.read_file(folder, "param.dat"), FIRST_START)


if __name__ == "__main__":
    harness.main()
