"""The player's keyboard layout in a real window: the X server's own layout (setxkbmap on
the test's Xvfb) decides which letter a key types in the name entry and whether it is a
quit key on the selection screen; the recording holds the make codes the machine saw, so
it replays exactly headless."""

import contextlib
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

import harness
from xwindow import VirtualDisplay

# A normal start: lastScore 600, the key pad, sound off; the table's rows C..G.
PARAM = bytes([0, 0x58, 0x02, 1, 0xFF])


def row(name, score):
    return bytes(name + [0xFF] * (9 - len(name))) + struct.pack("<H", score)


SCORE = b"".join(row([g], s) for g, s in ((22, 900), (23, 700), (24, 500), (25, 300), (26, 100)))


def glyphs(text):
    return [20 + ord(c) - ord("a") if c.isalpha() else ord(c) - ord("0") for c in text]


def kept(name):
    """The table after a score of 600 entered with `name` (glyph codes)."""
    return row([22], 900) + row([23], 700) + row(name, 600) + row([24], 500) + row([25], 300)


# X key codes (evdev) by their place on the keyboard, named by what a US keyboard prints
# on them.
KEYCODE = {"q": 24, "w": 25, "e": 26, "o": 32, "a": 38, "y": 29, "z": 52, "x": 53, "m": 58,
           "semicolon": 47, "apostrophe": 48, "grave": 49, "equal": 21, "bracketleft": 34,
           "6": 15, "1": 10, "KP_8": 80, "Return": 36, "space": 65, "Alt_R": 108}

# (layout, the places pressed, what the layout prints on them)
NAMES = [
    (["de"], ["y", "z", "x"], "zyx"),
    (["fr"], ["q", "w", "a", "z"], "azqw"),
    # The French M sits where a US keyboard has its semicolon, and the French comma on the
    # US M: the comma types nothing. Digits stay digits.
    (["fr"], ["semicolon", "m", "1"], "m1"),
    (["us"], ["y", "z", "x"], "yzx"),
]

# Dead keys and compose sequences in the name entry: the window reads keys, not the text
# they would compose, so each key is the key it is (a dead key's place types what the US
# key there types, which the entry takes or leaves) and the letters after it stay letters.
COMPOSED = [
    # German dead circumflex (the US grave's place) and dead acute (the US equals'), twice
    # in a row too: "^e", "'e" and "^^a" type "eea".
    (["de"], ["grave", "e", "equal", "e", "grave", "grave", "a"], "eea"),
    # The French dead circumflex on the US left bracket; the French A sits on the US Q.
    (["fr"], ["bracketleft", "e", "bracketleft", "q", "w"], "eaz"),
    # US international: the apostrophe is a dead acute; a digit after it stays a digit.
    (["us", "-variant", "intl"], ["apostrophe", "e", "apostrophe", "a", "6"], "ea6"),
    # A compose key (right Alt): "Compose a e" and "Compose o o" would make an ae and a degree sign.
    (["us", "-option", "compose:ralt"], ["Alt_R", "a", "e", "Alt_R", "o", "o", "z"], "aeooz"),
]


class Xkb:
    """XTEST presses of keys by their place, on the X server's current layout."""

    def __init__(self, display):
        from Xlib import display as xdisplay
        self.d = xdisplay.Display(display.name)

    def close(self):
        self.d.close()

    def hold(self, place, seconds=0.12):
        from Xlib import X
        from Xlib.ext import xtest
        code = KEYCODE[place]
        xtest.fake_input(self.d, X.KeyPress, code)
        self.d.sync()
        time.sleep(seconds)
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()


class DesktopInputMethod:
    """An IBus daemon on a session bus of its own, as a GNOME desktop runs one for the
    display (its XIM server too, XMODIFIERS naming it). It writes its address where SDL
    looks for it (under XDG_CONFIG_HOME, by the machine's id and the display), and SDL,
    with its text input on, hands every key to it first."""

    def __init__(self, display):
        self.folder = tempfile.mkdtemp(prefix="frontend-ibus-")
        self.processes = []
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE)
        self.env = {"XMODIFIERS": "@im=ibus",
                    "DBUS_SESSION_BUS_ADDRESS": bus.stdout.readline().strip()}
        address = "unix:path=" + os.path.join(self.folder, "ibus")
        self.start(["ibus-daemon", "--xim", "--panel=disable", "--emoji-extension=disable",
                    "--config=/usr/libexec/ibus-memconf", "--address=" + address],
                   env=display.env(**self.env))
        # The desktop's engine for its keyboard: its own compose table takes dead keys
        # and compose sequences. (The ibus tool also sets the X server's layout to it;
        # the run sets its own after.)
        deadline = time.monotonic() + 20
        while subprocess.run(["ibus", "engine", "xkb:us::eng"],
                             env=display.env(IBUS_ADDRESS=address, **self.env),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
            if time.monotonic() > deadline:
                self.close()
                raise AssertionError("the IBus daemon did not start")
            time.sleep(0.2)

    def start(self, command, **options):
        process = subprocess.Popen(command, stderr=subprocess.DEVNULL, text=True,
                                   start_new_session=True, **options)
        self.processes.append(process)
        return process

    def close(self):
        # The daemon's own children (its XIM server, config and engine) go with it.
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            process.wait()
            if process.stdout:
                process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class LayoutRun:
    """The front-end in a window on `layout`, recording its input."""

    def __init__(self, display, layout, env=None):
        # An X server goes back to its first keymap when its last client leaves: the
        # connection that presses the keys is made first and held.
        self.keys = Xkb(display)
        subprocess.run(["setxkbmap", "-display", display.name] + layout, check=True)
        self.folder = harness.game_folder({"param.dat": PARAM, "score.dat": SCORE})
        self.recording = os.path.join(self.folder, "recorded.script")
        self.process = subprocess.Popen(
            [*harness.program("frontend_ega"), "--no-audio", "--record-input", self.recording],
            cwd=self.folder, env=display.env(**(env or {})), stderr=subprocess.PIPE, text=True)
        self.window = display.find_window("frontend_ega", timeout=harness.window_wait_s())
        if self.window is None:
            self.keys.close()
            self.process.kill()
            raise AssertionError("no window appeared: " + self.process.communicate()[1])
        display.focus(self.window)

    def finish(self, timeout=30):
        _, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, err

    def close(self):
        self.keys.close()
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()


class KeyboardLayouts(unittest.TestCase):
    def test_the_name_is_typed_as_the_layout_prints_it(self):
        self.type_names(NAMES)

    def test_dead_keys_and_compose_sequences_type_their_keys(self):
        self.type_names(COMPOSED)

    @unittest.skipUnless(shutil.which("ibus-daemon") and shutil.which("dbus-daemon"),
                         "IBus or D-Bus is not installed")
    def test_a_desktop_input_method_takes_no_key_from_the_machine(self):
        # The same cases on a desktop with IBus running (Debian's GNOME): the host reads
        # keys, never text, so no key or letter after a dead key goes to the method.
        self.type_names(COMPOSED, input_method=True)

    def type_names(self, cases, input_method=False):
        for layout, places, typed in cases:
            with self.subTest(layout=layout, typed=typed), contextlib.ExitStack() as stack:
                display = stack.enter_context(VirtualDisplay())
                env = {}
                if input_method:
                    method = DesktopInputMethod(display)
                    stack.callback(method.close)
                    env = method.env
                run = LayoutRun(display, layout, env)
                stack.callback(run.close)
                time.sleep(1.0)  # the entry box is up
                for place in places:
                    run.keys.hold(place)
                    time.sleep(0.15)
                run.keys.hold("Return")
                time.sleep(1.0)  # the table is up
                display.close_window(run.window)
                code, err = run.finish()
                self.assertEqual(code, 1, err)
                self.assertEqual(harness.read_file(run.folder, "score.dat"),
                                 kept(glyphs(typed)))
                # Every key reached the machine, one press each (Enter's too), whether the
                # entry took it or not.
                with open(run.recording) as f:
                    presses = [line for line in f if line.split()[:1] == ["press"]]
                self.assertEqual(len(presses), len(places) + 1, presses)
                # The recording holds the make codes the machine saw: headless, on any
                # layout, it types the same name.
                with open(run.recording) as f:
                    replayed = harness.run(f.read(), param=PARAM, score=SCORE, capture=False)
                self.assertEqual(replayed.code, 1, replayed.stderr)
                self.assertEqual(replayed.score, kept(glyphs(typed)))

    def test_quit_keys_are_the_letters_a_and_q_of_the_layout(self):
        # On a Dvorak layout the US Q's place types an apostrophe and the US X's a "q".
        with VirtualDisplay() as display:
            run = LayoutRun(display, ["us", "-variant", "dvorak"])
            try:
                time.sleep(1.0)
                run.keys.hold("Return")   # an empty name
                time.sleep(1.5)
                run.keys.hold("space")    # leaves the table
                time.sleep(1.5)
                run.keys.hold("q")        # an apostrophe: no stop
                time.sleep(1.0)
                self.assertIsNone(run.process.poll(), "the apostrophe's key stopped the run")
                run.keys.hold("x")        # the Dvorak q
                code, err = run.finish()
            finally:
                run.close()
        self.assertEqual(code, 1, err)
        self.assertEqual(harness.read_file(run.folder, "param.dat"), bytes([1, 1, 1, 0xFF]))


if __name__ == "__main__":
    harness.main()
