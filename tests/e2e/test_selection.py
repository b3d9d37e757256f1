"""Whole runs through the selection screen with each input device, and a quit."""

import struct
import unittest

import harness
from harness import run

# firstRun 0, lastScore 0 on an empty table (no high-score screen), sound off.
def start(input_device):
    return bytes([0, 0, 0, input_device, 0xFF])


# A score below a full table: the table is shown and waits for the player.
SCORES = b"".join(bytes([22 + i] + [0xFF] * 8) + struct.pack("<H", s)
                  for i, s in enumerate((900, 700, 500, 300, 100)))


def after_table(input_device):
    return bytes([0]) + struct.pack("<H", 42) + bytes([input_device, 0xFF])


# Per device: inputDevice, the script's set-up, a press and its release, what chooses
# after it, and the choice that makes. The mouse points at column 3 of character 5, the
# others move to column 2: a press the selection took for a choice would leave
# character 1, column 1.
DEVICES = {
    "key pad": (1, "", "press space", "release space",
                ["tap kp6", "after 500", "tap space"], bytes([1, 2, 1, 0xFF])),
    "stick": (1, "device joystick-a on\n", "stickbutton a 1 down", "stickbutton a 1 up",
              ["tap kp6", "after 500", "stickbutton a 1 down"], bytes([1, 2, 1, 0xFF])),
    "mouse": (0, "at 1000\nmouse 250 10\n", "button left down", "button left up",
              ["button left down", "after 100", "button left up"], bytes([5, 3, 0, 0xFF])),
}


class PressFromTheTable(unittest.TestCase):
    def run_device(self, device, exe, press_ms):
        """The table is left with a press of press_ms at 3000; the next press is at 6000."""
        input_device, setup, press, release, choose, _ = DEVICES[device]
        lines = ["at 3000", press, "after %d" % press_ms, release, "at 6000"] + choose
        return run(setup + "\n".join(lines) + "\n", param=after_table(input_device),
                   score=SCORES, exe=exe, max_time=20000, capture=False)

    def test_a_person_length_press_that_leaves_the_table_is_not_a_choice(self):
        for exe in ("frontend_ega", "frontend_cga"):
            for device in DEVICES:
                with self.subTest(exe=exe, device=device):
                    r = self.run_device(device, exe, 150)
                    self.assertEqual(r.code, 0, r.stderr)
                    self.assertEqual(r.param, DEVICES[device][5])

    def test_a_fire_held_across_the_selection_start_waits_for_a_new_press(self):
        # Released 2.5 s into the selection screen, long after its first polls.
        for device in DEVICES:
            with self.subTest(device=device):
                r = self.run_device(device, "frontend_ega", 2500)
                self.assertEqual(r.code, 0, r.stderr)
                self.assertEqual(r.param, DEVICES[device][5])


class Selection(unittest.TestCase):
    def test_key_pad_with_a_held_key_repeating(self):
        script = "\n".join([
            "at 1000", "press kp6", "after 600", "release kp6",  # column 1 -> 3
            "at 2500", "tap kp8",                                # character 1 -> 2
            "at 3500", "tap space",
        ]) + "\n"
        r = run(script, param=start(1), max_time=20000)
        self.assertEqual(r.code, 0, r.stderr)
        self.assertEqual(r.param, bytes([2, 3, 1, 0xFF]))

    def test_mouse_moves_and_a_click(self):
        # Positions are screen pixels: x 150 is the middle portrait, y 60 the band of
        # character 4.
        script = "\n".join([
            "at 1000", "mouse 300 190", "at 1500", "mouse 20 20",
            "at 2000", "mouse 150 60", "at 2500", "button left down",
        ]) + "\n"
        r = run(script, param=start(0), max_time=20000)
        self.assertEqual(r.code, 0, r.stderr)
        self.assertEqual(r.param, bytes([4, 2, 0, 0xFF]))

    def test_stick(self):
        script = "\n".join([
            "device joystick-a on",
            "at 1000", "stick a 100 0", "at 2000", "stick a 0 0",  # column 1 -> 3
            "at 2500", "stick a 0 -100", "at 2600", "stick a 0 0",  # character 1 -> 2
            "at 3500", "stickbutton a 1 down",
        ]) + "\n"
        r = run(script, param=start(1), max_time=20000)
        self.assertEqual(r.code, 0, r.stderr)
        self.assertEqual(r.param, bytes([2, 3, 1, 0xFF]))

    def test_quit_key_keeps_the_current_choice(self):
        script = "\n".join(
            ["at 1000"] + ["tap kp8", "after 500"] * 3 + ["tap kp6", "after 500", "tap esc"]) + "\n"
        r = run(script, param=start(1), max_time=20000)
        self.assertEqual(r.code, 1, r.stderr)
        self.assertEqual(r.param, bytes([4, 2, 1, 0xFF]))

    def test_no_mouse_falls_back_to_the_key_pad(self):
        script = "device mouse off\nat 1000\ntap kp6\nat 2000\ntap space\n"
        r = run(script, param=start(0), max_time=20000)
        self.assertEqual(r.code, 0, r.stderr)
        self.assertEqual(r.param, bytes([1, 2, 1, 0xFF]))

    def test_cga_build_runs_the_same_selection(self):
        script = "at 1000\ntap kp6\nat 2000\ntap kp8\nat 3000\ntap space\n"
        r = run(script, param=start(1), exe="frontend_cga", max_time=20000)
        self.assertEqual(r.code, 0, r.stderr)
        self.assertEqual(r.param, bytes([2, 2, 1, 0xFF]))


if __name__ == "__main__":
    harness.main()
