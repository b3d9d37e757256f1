"""Whole runs on odd game folders: DOS names in any case, FIFOs for the two files, a second
front-end in a folder that is in use, and the file modes a save respects, checked as an
unprivileged user (root writes any file)."""

import os
import shutil
import stat
import struct
import subprocess
import tempfile
import time
import unittest

import harness

NOBODY = 65534
# A normal start: lastScore 600, the key pad, sound off.
PARAM = bytes([0, 0x58, 0x02, 1, 0xFF])
SCORE = b"".join(bytes([g] + [0xFF] * 8) + struct.pack("<H", s)
                 for g, s in ((22, 900), (23, 700), (24, 500), (25, 300), (26, 100)))
# "ab" with 600 in row 3.
NEW_SCORE = SCORE[:22] + bytes([20, 21] + [0xFF] * 7) + struct.pack("<H", 600) + SCORE[22:44]
TYPE_AND_CONFIRM = "at 1000\ntype ab\ntap enter\nat 4000\ntap space\nat 6000\ntap space\n"
CLOSE = "at 3000\nclose\n"


def exe():
    return harness.program("frontend_ega")


def script_file(text):
    where = tempfile.mkdtemp(prefix="frontend-e2e-script-")
    os.chmod(where, 0o755)
    path = os.path.join(where, "input.script")
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o644)
    return path


def run_in(folder, script, as_user=False, extra=(), timeout=120):
    command = [*exe(), "--headless", "--script", script_file(script), "--dir", folder]
    if as_user and os.geteuid() == 0:
        command = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                   "--clear-groups"] + command
    return subprocess.run(command + list(extra), capture_output=True, text=True,
                          timeout=timeout)


class GameFiles(unittest.TestCase):
    def test_dos_names_match_in_any_case(self):
        for param_name, score_name in (("PARAM.DAT", "SCORE.DAT"), ("Param.Dat", "score.DAT")):
            with self.subTest(param=param_name):
                folder = harness.game_folder({param_name: PARAM, score_name: SCORE}, mode=0o755)
                done = run_in(folder, TYPE_AND_CONFIRM)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(sorted(os.listdir(folder)), sorted([param_name, score_name]))
                self.assertEqual(harness.read_file(folder, param_name), bytes([1, 1, 1, 0xFF]))
                self.assertEqual(harness.read_file(folder, score_name), NEW_SCORE)

    def test_fifos_read_as_files_that_cannot_be_opened(self):
        # A FIFO as param.dat: a stop at once, as for a missing file, whose record cannot
        # be saved (exit code 2); as score.dat: the default table, not saved either.
        # Neither blocks, and neither FIFO is replaced.
        for fifo, files, script, kept, code in (
                ("param.dat", {"score.dat": SCORE}, "", "score.dat", 2),
                ("score.dat", {"param.dat": PARAM}, CLOSE, None, 1)):
            with self.subTest(fifo=fifo):
                folder = harness.game_folder(files, mode=0o755)
                os.mkfifo(os.path.join(folder, fifo))
                done = run_in(folder, script, timeout=30)
                self.assertEqual(done.returncode, code, done.stderr)
                # (Under Wine a FIFO is a file that cannot be opened.)
                self.assertRegex(done.stderr, r"cannot save .*%s: %s" % (
                    fifo, "Access denied" if harness.WINE else "it is not a regular file"))
                self.assertTrue(stat.S_ISFIFO(os.lstat(os.path.join(folder, fifo)).st_mode))
                if kept:
                    self.assertEqual(harness.read_file(folder, kept), SCORE)
                else:
                    self.assertEqual(harness.read_file(folder, "param.dat"), bytes([1, 1, 1, 0xFF]))

    def test_one_front_end_per_folder(self):
        folder = harness.game_folder({"param.dat": PARAM, "score.dat": SCORE}, mode=0o755)
        first = subprocess.Popen([*exe(), "--headless", "--max-time", "100000000", "--dir", folder],
                                 stderr=subprocess.PIPE, text=True)
        try:
            # Until it holds the folder: a Windows program under Wine takes longer to start.
            time.sleep(3.0 if harness.WINE else 0.5)
            self.assertIsNone(first.poll())
            # The same folder by another path is the same folder.
            link = os.path.join(tempfile.mkdtemp(prefix="frontend-e2e-"), "game")
            os.symlink(folder, link)
            for path in (folder, link):
                second = run_in(path, CLOSE)
                self.assertEqual(second.returncode, 2, second.stderr)
                self.assertIn("in use", second.stderr)
                self.assertIn(harness.native_path(path), second.stderr)
                self.assertEqual(second.stderr.count("\n"), 1, second.stderr)
                self.assertEqual(harness.read_file(folder, "param.dat"), PARAM)
                self.assertEqual(harness.read_file(folder, "score.dat"), SCORE)
            # A killed front-end leaves no lock behind.
            first.kill()
            first.wait(timeout=30)
            after = run_in(folder, CLOSE)
            self.assertEqual(after.returncode, 1, after.stderr)
            self.assertEqual(harness.read_file(folder, "param.dat"), bytes([1, 1, 1, 0xFF]))
            self.assertEqual(sorted(os.listdir(folder)), ["param.dat", "score.dat"])
        finally:
            if first.poll() is None:
                first.kill()
            first.communicate()


@unittest.skipIf(os.geteuid() == 0 and shutil.which("setpriv") is None, "setpriv is missing")
class FileModesAsAUser(unittest.TestCase):
    """As the user nobody when the tests run as root, so that file modes count."""

    def user_folder(self, folder_mode, modes):
        folder = harness.game_folder({"param.dat": PARAM, "score.dat": SCORE}, mode=0o755)
        for name, mode in modes.items():
            os.chmod(os.path.join(folder, name), mode)
        if os.geteuid() == 0:
            for name in [""] + list(modes):
                os.chown(os.path.join(folder, name), NOBODY, NOBODY)
        os.chmod(folder, folder_mode)
        self.addCleanup(os.chmod, folder, 0o755)
        return folder

    def test_a_read_only_score_file_is_left_alone(self):
        folder = self.user_folder(0o755, {"param.dat": 0o644, "score.dat": 0o444})
        done = run_in(folder, TYPE_AND_CONFIRM, as_user=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(harness.read_file(folder, "param.dat"), bytes([1, 1, 1, 0xFF]))
        self.assertEqual(harness.read_file(folder, "score.dat"), SCORE)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(folder, "score.dat")).st_mode), 0o444)
        self.assertEqual(sorted(os.listdir(folder)), ["param.dat", "score.dat"])

    def test_writable_files_in_a_folder_that_takes_no_new_file_are_rewritten(self):
        folder = self.user_folder(0o555, {"param.dat": 0o664, "score.dat": 0o664})
        done = run_in(folder, TYPE_AND_CONFIRM, as_user=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(harness.read_file(folder, "param.dat"), bytes([1, 1, 1, 0xFF]))
        self.assertEqual(harness.read_file(folder, "score.dat"), NEW_SCORE)
        for name in ("param.dat", "score.dat"):
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode), 0o664)
        self.assertEqual(sorted(os.listdir(folder)), ["param.dat", "score.dat"])


if __name__ == "__main__":
    harness.main()
