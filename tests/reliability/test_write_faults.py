"""Files that cannot be written: a read-only game folder and a full disk keep the old files
whole, and the run ends with the exit code it would have had otherwise, also after a name
was typed and a choice made."""

import os
import shutil
import subprocess
import unittest

import runs
from runs import harness

# Name entry, then column 2 and a confirm: exit code 0.
# (The first key-pad key leaves the table, the second moves to column 2.)
CONFIRM = (runs.script()[0].split("at 4500")[0] +
           "at 4500\ntap kp6\nat 5500\ntap kp6\nat 6500\ntap space\n")
QUIT_EARLY = "at 1000\nclose\n"


def read_only(folder):
    """A command prefix that runs the program with the folder read-only, or None."""
    if os.geteuid() != 0:
        os.chmod(folder, 0o555)
        return []
    # Root writes anywhere: make the folder a read-only mount of its own.
    if shutil.which("unshare") is None:
        return None
    if subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
        return None
    # The cd matters: a working directory entered before the mount still reaches the
    # writable folder underneath it.
    return ["unshare", "-m", "sh", "-c", 'mount --bind -o ro "$0" "$0" && cd "$0" && exec "$@"',
            folder]


class WriteFaults(unittest.TestCase, runs.FileChecks):
    def check_kept(self, folder, done, code):
        # Whatever was chosen, a choice that did not reach param.dat is exit code 2, with
        # a line for each file that could not be saved.
        del code
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertEqual([l.split(": ")[1] for l in done.stderr.splitlines()],
                         ["cannot save " + os.path.join(folder, name)
                          for name in ("param.dat", "score.dat")], done.stderr)
        self.assertNoSanitizerReport(done.stderr)
        self.assertEqual(runs.read(folder, "param.dat"), runs.PARAM)
        self.assertEqual(runs.read(folder, "score.dat"), runs.SCORE)
        self.assertOnlyGameFiles(folder)

    def test_read_only_folder(self):
        for script, code in ((QUIT_EARLY, 1), (CONFIRM, 0)):
            with self.subTest(code=code):
                folder, script_path = runs.game_folder(script=script)
                wrap = read_only(folder)
                if wrap is None:
                    self.skipTest("no way to make a read-only folder here")
                done = runs.run_in(folder, script_path, wrap=wrap)
                os.chmod(folder, 0o755)
                self.check_kept(folder, done, code)

    def test_full_disk(self):
        if shutil.which("prlimit") is None:
            self.skipTest("prlimit is not available")
        for script, code in ((QUIT_EARLY, 1), (CONFIRM, 0)):
            with self.subTest(code=code):
                folder, script_path = runs.game_folder(script=script)
                done = runs.run_in(folder, script_path, wrap=["prlimit", "--fsize=2"])
                self.check_kept(folder, done, code)

    def test_disk_full_after_the_first_file(self):
        # Room for the 4 bytes of param.dat, not for the 55 of score.dat: the first file
        # is replaced, the second kept and said; the exit code is the choice's.
        folder, script_path = runs.game_folder(script=CONFIRM)
        done = runs.run_in(folder, script_path, wrap=["prlimit", "--fsize=20"])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr.splitlines(),
                         ["frontend_ega: cannot save %s: File too large"
                          % os.path.join(folder, "score.dat")])
        self.assertEqual(runs.read(folder, "param.dat"), bytes([1, 2, 1, runs.PARAM[4]]))
        self.assertEqual(runs.read(folder, "score.dat"), runs.SCORE)
        self.assertOnlyGameFiles(folder)


if __name__ == "__main__":
    harness.main()
