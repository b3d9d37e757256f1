"""What the reliability tests share: the e2e harness, a scripted run through both screens,
and the checks of the two files a run leaves."""

import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

# A normal start: lastScore 1000, the key pad as the input device, the FM chip allowed.
PARAM = bytes([0, 0xE8, 0x03, 1, 2])
EMPTY_ROW = bytes([0xFF] * 9 + [0, 0])


def row(glyphs, score):
    return bytes(glyphs + [0xFF] * (9 - len(glyphs))) + struct.pack("<H", score)


NAME_ROW = row([20, 22, 24, 19, 45], 1000)
SCORE = row([20, 21], 900) + row([22], 700) + row([23], 500) + row([24], 300) + row([25], 100)

# Name entry, the table, then moves on the selection screen; it never confirms or quits,
# so the run ends only when it is stopped. (time in ms, command)
SCRIPT_LINES = [
    (1500, "type Ace 7"), (2000, "tap backspace"), (2200, "type Z"), (2400, "tap enter"),
    (4500, "tap kp6"), (5200, "tap kp8"), (5600, "tap kp6"), (6000, "tap kp2"),
    (6400, "tap kp4"), (8500, "tap kp8"),
]
NAME_ROW_AFTER_MS = 2600  # Enter at 2.4 s: the name "ACE Z" is in row 1 from then on
SCRIPT_END_MS = 9500
TAP_STEP_MS = 80  # what a tap, or a typed character, adds to the script's time


def script(close_at=None):
    """The script, with a close at close_at ms (or just after a command running then).
    Returns (text, the time of the close)."""
    lines, now, closed = [], 0, None
    for at, cmd in SCRIPT_LINES + [(10 ** 9, None)]:
        if close_at is not None and closed is None and close_at < at:
            closed = max(close_at, now)
            lines += ["at %d" % closed, "close"]
            now = closed
        if cmd is None:
            break
        lines += ["at %d" % max(at, now), cmd]
        now = max(at, now) + TAP_STEP_MS * (len(cmd) - 5 if cmd.startswith("type ") else 1)
    return "\n".join(lines) + "\n", closed


SCRIPT = script()[0]


def exe(name="frontend_ega"):
    return os.path.join(os.path.abspath(harness.BUILD), name)


def game_folder(param=PARAM, score=SCORE, script=SCRIPT):
    folder = tempfile.mkdtemp(prefix="frontend-rel-")
    for name, data in (("param.dat", param), ("score.dat", score)):
        if data is not None:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    script_dir = tempfile.mkdtemp(prefix="frontend-rel-script-")
    script_path = os.path.join(script_dir, "input.script")
    with open(script_path, "w") as f:
        f.write(script)
    return folder, script_path


def command(script_path, max_time=None, extra=()):
    c = [exe(), "--headless", "--no-audio", "--script", script_path]
    if max_time is not None:
        c += ["--max-time", str(max_time)]
    return c + list(extra)


def read(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def is_typed_name(name):
    """Glyph codes 0..45, then 0xFF to the end of the 9 bytes."""
    if 0xFF not in name:
        return False
    end = name.index(0xFF)
    return all(g <= 45 for g in name[:end]) and all(g == 0xFF for g in name[end:])


class FileChecks:
    """Assertions on the files a run leaves (mixed into unittest.TestCase)."""

    def assertValidChoice(self, param, sound=PARAM[4]):
        self.assertIsNotNone(param)
        self.assertEqual(len(param), 4, param)
        self.assertIn(param[0], range(1, 6), param)
        self.assertIn(param[1], range(1, 4), param)
        self.assertEqual(param[2], 1, param)
        self.assertEqual(param[3], sound, param)

    def assertValidTable(self, score, old=SCORE, last_score=1000):
        """55 bytes, each row one that was read or the new entry with a typed name."""
        self.assertIsNotNone(score)
        self.assertEqual(len(score), 55)
        old_rows = [old[i:i + 11] for i in range(0, 55, 11)]
        new = 0
        for i in range(0, 55, 11):
            r = score[i:i + 11]
            if r in old_rows:
                continue
            new += 1
            self.assertEqual(struct.unpack("<H", r[9:])[0], last_score, r)
            self.assertTrue(is_typed_name(r[:9]), r)
        self.assertLessEqual(new, 1)
        scores = [struct.unpack("<H", score[i + 9:i + 11])[0] for i in range(0, 55, 11)]
        self.assertEqual(scores, sorted(scores, reverse=True))

    def assertOnlyGameFiles(self, folder):
        self.assertEqual(sorted(os.listdir(folder)), ["param.dat", "score.dat"])

    def assertNoSanitizerReport(self, stderr):
        for marker in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"):
            self.assertNotIn(marker, stderr or "")


def run_in(folder, script_path, max_time=None, extra=(), wrap=(), timeout=300):
    return subprocess.run(list(wrap) + command(script_path, max_time, extra), cwd=folder,
                          capture_output=True, text=True, timeout=timeout)
