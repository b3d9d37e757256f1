"""A key storm through the headless host: a generated script of 10,000 random presses and
releases with up to 100 keys held, during the name entry and on the selection screen."""

import random
import unittest

import runs
from runs import harness

KEYS = (list("qwertyuiopsdfghjklzxvbn1234567890") +
        ["tab", "backspace", "minus", "equals", "lshift", "rshift", "lalt", "ralt", "capslock",
         "numlock", "kp0", "kp1", "kp2", "kp3", "kp4", "kp5", "kp6", "kp7", "kp8", "kp9", "up",
         "down", "left", "right", "home", "end", "pgup", "pgdn", "insert", "delete", "kpslash"])
# Enter and Ctrl would end the name entry or stop the run; on the selection screen also
# the fire and quit keys (space, enter, ctrl, esc, q, a).
SELECTION_KEYS = [k for k in KEYS if k not in ("q", "a")]


def storm(rng, count, pool, lines):
    held = set()
    for _ in range(count):
        lines.append("after %d" % rng.randint(1, 15))
        free = [k for k in pool if k not in held]
        if not held or (free and len(held) < 100 and rng.random() < 0.6):
            key = rng.choice(free)
            held.add(key)
            lines.append("press " + key)
        else:
            key = rng.choice(sorted(held))
            held.remove(key)
            lines.append("release " + key)
    for key in sorted(held):
        lines += ["after 5", "release " + key]


class KeyStorm(unittest.TestCase, runs.FileChecks):
    def test_storm_in_name_entry_and_selection(self):
        rng = random.Random(1704)
        lines = ["at 500"]
        storm(rng, 5000, [k for k in KEYS if k != "a"], lines)
        lines += ["after 300", "tap enter", "after 2500", "tap kp8", "after 1500"]
        storm(rng, 5000, SELECTION_KEYS, lines)
        lines += ["after 500", "tap esc"]
        folder, script_path = runs.game_folder(script="\n".join(lines) + "\n")
        done = runs.run_in(folder, script_path, max_time=600000)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertNoSanitizerReport(done.stderr)
        self.assertValidChoice(runs.read(folder, "param.dat"))
        score = runs.read(folder, "score.dat")
        self.assertValidTable(score)
        self.assertEqual(score[9:11], bytes([0xE8, 0x03]))  # the storm's name is in row 1
        self.assertOnlyGameFiles(folder)


if __name__ == "__main__":
    harness.main()
