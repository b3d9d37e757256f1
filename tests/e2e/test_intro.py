"""A first start of the EGA build: the logo and the title pictures with their timed
waits, read back from the captured frames."""

import os
import unittest

import harness
from harness import load_png, run

# firstRun 1, lastScore 0, input device 1 (the key pad), sound setting 0xFF (off).
FIRST_START = bytes([0x01, 0x00, 0x00, 0x01, 0xFF])

FRAME_MS = 1000 * 76 * 262 / 1193182  # 16.68 ms, one frame of the 200-line display
ROUNDING_MS = 1  # frames.csv holds whole milliseconds
LOGO_WAIT_MS = 40  # waitTicks(1) after installTimer: two 20 ms ticks
TITLE_WAIT_MS = 3020  # waitTicks(150): 151 ticks after the previous wait returned
NEXT_WAIT_MS = 2020  # waitTicks(100)


def art(name):
    return load_png(os.path.join(harness.SOURCE, "data", "ega", name + ".png"))


def differing_pixels(a, b):
    return sum(1 for ra, rb in zip(a[2], b[2]) for va, vb in zip(ra, rb) if va != vb)


class Intro(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The run ends on the selection screen when the time is up.
        cls.r = run("", param=FIRST_START, max_time=6000)
        cls.frames = cls.r.frames()

    def find(self, picture):
        for n, ms in self.frames:
            if differing_pixels(self.r.frame(n), picture) == 0:
                return n, ms
        self.fail("never shown; frames at %s" % [ms for _, ms in self.frames])

    def assertWithinAFrame(self, actual_ms, expected_ms, what):
        slack = FRAME_MS + ROUNDING_MS
        self.assertLessEqual(abs(actual_ms - expected_ms), slack,
                             "%s at %d ms, expected %.1f" % (what, actual_ms, expected_ms))

    def test_logo_then_title_then_the_next_screen_on_time(self):
        self.assertEqual(self.r.code, 1, self.r.stderr)  # stopped by the time limit
        logo_n, logo_ms = self.find(art("logo"))
        title_n, title_ms = self.find(art("title"))

        # Frame 0 is the screen as the program found it, taken at the first retrace,
        # which is also where the retrace probe ends; installTimer comes after it.
        first_n, first_ms = self.frames[0]
        self.assertEqual(logo_n, first_n + 1, "the logo is the first picture shown")
        self.assertTrue(all(v == 0 for row in self.r.frame(first_n)[2] for v in row))
        self.assertGreaterEqual(logo_ms, first_ms + LOGO_WAIT_MS)

        # The intro shows nothing between its two pictures, each for its full wait.
        self.assertEqual(title_n, logo_n + 1)
        self.assertWithinAFrame(title_ms, logo_ms + TITLE_WAIT_MS, "title")
        self.assertLess(title_n + 1, len(self.frames), "nothing after the title")
        next_n, next_ms = self.frames[title_n + 1]
        self.assertWithinAFrame(next_ms, title_ms + NEXT_WAIT_MS, "next screen")
        self.assertGreater(differing_pixels(self.r.frame(next_n), art("title")), 0)


if __name__ == "__main__":
    harness.main()
