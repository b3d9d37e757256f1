"""The Windows build under Wine and the Linux build, run on the same scripts, leave the
same files byte for byte: param.dat, score.dat, the sound captures and every frame."""

import filecmp
import os
import struct
import subprocess
import tempfile
import unittest

import harness

# Glyph codes: letters from 20; 0xFF ends a name.
END = 0xFF


def row(name, score):
    return bytes(name + [END] * (9 - len(name))) + struct.pack("<H", score)


SCORES = b"".join(row([22 + i], 900 - 200 * i) for i in range(5))
# The name entry (a score of 600 on the key pad, FM music), the table and a choice;
# the exit code.
ENTRY = (bytes([0]) + struct.pack("<H", 600) + bytes([1, 1]),
         "\n".join(["at 1000", "type ab9", "tap enter", "at 4000", "tap space",
                    "at 6000", "press right", "at 6200", "release right", "at 7000",
                    "tap space"]) + "\n", 0)
# A first start (the intro pictures, PC-speaker music), then a stop with Esc.
INTRO = (bytes([1, 0, 0, 1, 0]), "at 9000\ntap esc\n", 1)


class SameFiles(unittest.TestCase):
    LINUX = None

    def run_both(self, exe, param, script):
        """Runs the Linux program and the Windows one on the same folder contents."""
        outcomes = []
        # The Windows build has no SoundFont synthesizer: the Linux run is given a SoundFont
        # that is not there, so that its MPU-401 is absent too.
        no_soundfont = ["--soundfont", os.path.join(tempfile.gettempdir(), "no-such.sf2")]
        for command in ([os.path.join(self.LINUX, exe)] + no_soundfont, harness.program(exe)):
            folder = tempfile.mkdtemp(prefix="frontend-same-")
            with open(os.path.join(folder, "param.dat"), "wb") as f:
                f.write(param)
            with open(os.path.join(folder, "score.dat"), "wb") as f:
                f.write(SCORES)
            with open(os.path.join(folder, "input.script"), "w") as f:
                f.write(script)
            done = subprocess.run(command + ["--headless", "--script", "input.script",
                                             "--capture", "capture", "--max-time", "20000"],
                                  cwd=folder, capture_output=True, text=True, timeout=300)
            outcomes.append((folder, done))
        return outcomes

    def assert_same(self, exe, param, script, code):
        (linux, ran_linux), (windows, ran_windows) = self.run_both(exe, param, script)
        self.assertEqual(ran_linux.returncode, code, ran_linux.stderr)
        self.assertEqual(ran_windows.returncode, code, ran_windows.stderr)
        names = ["param.dat", "score.dat"]
        for root, _, files in os.walk(os.path.join(linux, "capture")):
            names += [os.path.relpath(os.path.join(root, f), linux) for f in files]
        windows_names = ["param.dat", "score.dat"]
        for root, _, files in os.walk(os.path.join(windows, "capture")):
            windows_names += [os.path.relpath(os.path.join(root, f), windows) for f in files]
        self.assertEqual(sorted(names), sorted(windows_names))
        for name in ("capture/audio.wav", "capture/opl.dro", "capture/frames.csv"):
            self.assertIn(name, names)
        self.assertGreater(len([n for n in names if n.endswith(".png")]), 3)
        for name in names:
            with self.subTest(file=name):
                self.assertTrue(filecmp.cmp(os.path.join(linux, name),
                                            os.path.join(windows, name), shallow=False))

    def test_the_name_entry_and_a_choice(self):
        for exe in ("frontend_ega", "frontend_cga"):
            with self.subTest(exe=exe):
                self.assert_same(exe, *ENTRY)

    def test_a_first_start_and_a_stop(self):
        for exe in ("frontend_ega", "frontend_cga"):
            with self.subTest(exe=exe):
                self.assert_same(exe, *INTRO)


if __name__ == "__main__":
    # --linux-build: the Linux build tree to compare with (the Windows one is --build).
    value = harness.take_option("--linux-build")
    if value is not None:
        SameFiles.LINUX = os.path.abspath(value)
    harness.main()
