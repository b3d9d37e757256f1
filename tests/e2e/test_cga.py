"""Whole runs of frontend_cga: the intro pictures on a first start, and a normal start
through the name entry and the score table to the selection screen, with the CGA
pictures and drawing colours on the captured frames."""

import os
import struct
import sys
import unittest

import harness
from harness import pixel, run

# Glyph codes: letters from 20, digits as themselves, 0xFF ends a name.
END = 0xFF
BOX, OUTLINE, HIGHLIGHT = 2, 0, 3


def row(name, score):
    return bytes(name + [END] * (9 - len(name))) + struct.pack("<H", score)


SCORES = b"".join(row([22 + i], s) for i, s in enumerate((900, 700, 500, 300, 100)))


def normal_start(last_score, input_device):
    # firstRun 0, lastScore, inputDevice, sound off.
    return bytes([0]) + struct.pack("<H", last_score) + bytes([input_device, 0xFF])


def cga_source(name):
    """A CGA art source as rows of colour indices, read with the build's own decoder."""
    sys.path.insert(0, os.path.join(harness.SOURCE, "data", "tools"))
    from indexed_png import read_indexed_png
    return read_indexed_png(os.path.join(harness.SOURCE, "data", "cga", name + ".png")).rows


def same_area(image, source, x0, y0, w, h, sx=None, sy=None):
    """The w x h area at (x0, y0) of the frame equals that of the source at (sx, sy),
    the same place by default."""
    sx, sy = (x0, y0) if sx is None else (sx, sy)
    return all(pixel(image, x, y) == source[sy + y - y0][sx + x - x0]
               for y in range(y0, y0 + h) for x in range(x0, x0 + w))


class CgaRuns(unittest.TestCase):
    def test_first_start_shows_the_logo_then_the_title(self):
        r = run("at 30000\ntap space\n", param=bytes([1, 0, 0, 1, 0xFF]), exe="frontend_cga",
                max_time=40000)
        self.assertEqual(r.code, 0, r.stderr)
        self.assertEqual(r.param, bytes([1, 1, 1, 0xFF]))
        shown = [bytes(b for line in r.frame(n)[2] for b in line) for n, _ in r.frames()]
        logo, title = (bytes(b for line in cga_source(n) for b in line) for n in ("logo", "title"))
        self.assertIn(logo, shown)
        self.assertIn(title, shown)
        self.assertLess(shown.index(logo), shown.index(title))
        # Every frame is in the four colours of mode 4.
        self.assertTrue(all(max(frame) <= 3 for frame in shown))

    def test_name_entry_table_and_key_pad_selection(self):
        script = "\n".join([
            "at 1000", "type ab9", "shot entry.png", "tap enter",
            "at 4000", "shot table.png", "tap space",      # leaves the table
            "at 6000", "tap kp6",                          # column 1 -> 2
            "at 7000", "shot selection.png", "tap space",  # confirms
        ]) + "\n"
        r = run(script, param=normal_start(600, 1), score=SCORES, exe="frontend_cga",
                max_time=20000)
        self.assertEqual(r.code, 0, r.stderr)
        self.assertEqual(r.param, bytes([1, 2, 1, 0xFF]))
        self.assertEqual(r.score[22:33], row([20, 21, 9], 600))

        galaxy = cga_source("galaxy")
        entry = harness.load_png(r.out("entry.png"))
        # The box and its name field in colour 2, the outline in 0, over the galaxy.
        self.assertTrue(all(pixel(entry, x, y) == BOX for x in range(210, 258) for y in range(106, 130)))
        self.assertTrue(all(pixel(entry, x, y) == BOX for x in range(146, 205) for y in range(110, 122)))
        self.assertTrue(any(pixel(entry, x, y) != BOX for x in range(108, 144) for y in range(110, 122)))
        self.assertEqual([pixel(entry, 45, y) for y in range(61, 131)], [OUTLINE] * 70)
        self.assertTrue(same_area(entry, galaxy, 0, 0, 320, 60))

        table = harness.load_png(r.out("table.png"))
        self.assertTrue(same_area(table, galaxy, 0, 0, 320, 70))
        self.assertFalse(same_area(table, galaxy, 60, 70, 216, 14))  # a row of the table

        selection = harness.load_png(r.out("selection.png"))
        frames, portraits = cga_source("frames"), cga_source("portraits")
        # The frames outside the windows and captions, portrait 1 of character 1 whole,
        # and the box around portrait 2 in colour 3.
        self.assertTrue(same_area(selection, frames, 0, 116, 16, 84))
        self.assertTrue(same_area(selection, frames, 0, 0, 124, 5))
        self.assertTrue(same_area(selection, portraits, 16, 36, 80, 80, 0, 0))
        self.assertTrue(same_area(selection, portraits, 121, 37, 78, 78, 81, 1))
        box = [(x, 36) for x in range(120, 200)] + [(x, 115) for x in range(120, 200)]
        box += [(120, y) for y in range(36, 116)] + [(199, y) for y in range(36, 116)]
        self.assertTrue(all(pixel(selection, x, y) == HIGHLIGHT for x, y in box))

    def test_mouse_selection_and_a_quit(self):
        mouse = "\n".join([
            "at 1000", "tap space",  # leaves the score table
            "at 3000", "mouse 150 60", "at 3500", "button left down",
        ]) + "\n"
        r = run(mouse, param=normal_start(42, 0), score=SCORES, exe="frontend_cga", max_time=20000)
        self.assertEqual(r.code, 0, r.stderr)
        self.assertEqual(r.param, bytes([4, 2, 0, 0xFF]))
        self.assertEqual(r.score, SCORES)

        quit_ = "at 1000\ntap space\nat 3000\ntap kp8\nat 4000\ntap esc\n"
        r = run(quit_, param=normal_start(42, 1), score=SCORES, exe="frontend_cga", max_time=20000)
        self.assertEqual(r.code, 1, r.stderr)
        self.assertEqual(r.param, bytes([2, 1, 1, 0xFF]))


if __name__ == "__main__":
    harness.main()
