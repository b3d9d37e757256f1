"""Whole runs through the high-score table: a score that earns a place with a typed name,
and scores that do not."""

import struct
import unittest

import harness
from harness import pixel, run

# Glyph codes: letters from 20, digits as themselves, 0xFF ends a name.
A, B = 20, 21
END = 0xFF


def row(name, score):
    return bytes(name + [END] * (9 - len(name))) + struct.pack("<H", score)


def table(*rows):
    return b"".join(row(n, s) for n, s in rows)


# Rows named C, D, E, F, G (glyphs 22..26).
SCORES = table(([22], 900), ([23], 700), ([24], 500), ([25], 300), ([26], 100))


def box_shown(image):
    """The name-entry box's plain fill right of the name field."""
    return all(pixel(image, x, y) == 9 for x in range(210, 258) for y in range(106, 130))


def normal_start(last_score, input_device=1):
    # firstRun 0, lastScore, inputDevice, sound off.
    return bytes([0]) + struct.pack("<H", last_score) + bytes([input_device, 0xFF])


class HighScores(unittest.TestCase):
    def test_qualifying_score_is_stored_with_the_typed_name(self):
        script = "\n".join([
            "at 1000", "type ab9", "shot entry.png", "tap enter",
            "at 4000", "shot table.png", "tap space",      # leaves the table
            "at 6000", "shot selection.png", "tap space",  # confirms the selection
        ]) + "\n"
        r = run(script, param=normal_start(600), score=SCORES, max_time=20000)
        self.assertEqual(r.code, 0, r.stderr)
        self.assertEqual(r.param, bytes([1, 1, 1, 0xFF]))
        self.assertEqual(r.score, table(([22], 900), ([23], 700), ([A, B, 9], 600),
                                        ([24], 500), ([25], 300)))

        # The name-entry box: its fill right of the field and its dark outline.
        entry = harness.load_png(r.out("entry.png"))
        self.assertTrue(box_shown(entry))
        self.assertEqual(pixel(entry, 45, 100), 0)
        # The field holds the three glyphs and is plain box colour after them.
        self.assertTrue(any(pixel(entry, x, y) != 9 for x in range(108, 144)
                            for y in range(110, 122)))
        self.assertTrue(all(pixel(entry, x, y) == 9 for x in range(146, 204)
                            for y in range(110, 122)))
        # Then the table over the galaxy, then the selection screen.
        shown = harness.load_png(r.out("table.png"))
        later = harness.load_png(r.out("selection.png"))
        self.assertFalse(box_shown(shown))
        self.assertNotEqual(shown[2], entry[2])
        self.assertNotEqual(later[2], shown[2])

    def test_score_below_the_table_leaves_it_unchanged(self):
        unsorted = table(([22], 100), ([23], 900), ([24], 300), ([25], 700), ([26], 500))
        for scores in (SCORES, unsorted):
            with self.subTest(sorted=scores == SCORES):
                script = "at 3000\nshot table.png\ntap space\nat 5000\ntap space\n"
                r = run(script, param=normal_start(42), score=scores, max_time=20000)
                self.assertEqual(r.code, 0, r.stderr)
                self.assertEqual(r.param, bytes([1, 1, 1, 0xFF]))
                self.assertEqual(r.score, scores)
                # No name-entry box was shown.
                shown = harness.load_png(r.out("table.png"))
                self.assertFalse(box_shown(shown))

    def test_zero_score_on_an_empty_table_goes_straight_to_the_selection(self):
        # One key press is enough: no table waits for a key first.
        r = run("at 2000\ntap space\n", param=normal_start(0), max_time=20000)
        self.assertEqual(r.code, 0, r.stderr)
        self.assertEqual(r.score, table(*[([], 0)] * 5))


if __name__ == "__main__":
    harness.main()
