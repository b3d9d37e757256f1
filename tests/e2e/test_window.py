"""The window host under Xvfb, driven by real X input (XTEST through xdotool): typed runs
against the same input headless, recorded runs replayed headless, the host keys, and the
picture in the window (place, aspect, colours, pointer) at several sizes."""

import glob
import os
import re
import struct
import subprocess
import tempfile
import time
import unittest

import numpy
from PIL import Image

import harness
from xwindow import VirtualDisplay

# The colours the BIOS loads: the 16 of the EGA modes, and mode 4's palette 1 at high
# intensity.
EGA_PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
               (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
               (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
CGA_PALETTE = [(0, 0, 0), (85, 255, 255), (255, 85, 255), (255, 255, 255)]
BUILDS = {"frontend_ega": ("ega", EGA_PALETTE), "frontend_cga": ("cga", CGA_PALETTE)}

FIRST_START = bytes([1, 0, 0, 1, 0xFF])
A, B, C, END = 20, 21, 22, 0xFF


def normal_start(last_score, input_device=1):
    return bytes([0]) + struct.pack("<H", last_score) + bytes([input_device, 0xFF])


def row(name, score):
    return bytes(name + [END] * (9 - len(name))) + struct.pack("<H", score)


SCORES = b"".join(row([n], s) for n, s in ((23, 900), (24, 700), (25, 500), (26, 300), (27, 100)))


def art(build, name):
    return numpy.array(Image.open(os.path.join(harness.SOURCE, "data", build, name + ".png")))


def indexed_png(path):
    return numpy.array(Image.open(path))


def to_indices(rgb, palette):
    """Colour indices of an RGB image; -1 where a colour is not in the palette."""
    out = numpy.full(rgb.shape[:2], -1, dtype=int)
    for i, colour in enumerate(palette):
        out[numpy.all(rgb == colour, axis=2)] = i
    return out


def nonblack_rect(image):
    """(x, y, width, height) of the pixels that are not black."""
    ys, xs = numpy.nonzero(image.any(axis=2))
    if len(xs) == 0:
        return None
    return xs.min(), ys.min(), xs.max() - xs.min() + 1, ys.max() - ys.min() + 1


def sample(image, rect):
    """The 320 x 200 picture read back at the middle of each of its pixels."""
    x, y, w, h = rect
    xs = x + ((numpy.arange(320) + 0.5) * w / 320).astype(int)
    ys = y + ((numpy.arange(200) + 0.5) * h / 200).astype(int)
    return image[numpy.ix_(ys, xs)]


def outside(image, rect):
    """The pixels of the window around the picture."""
    x, y, w, h = rect
    mask = numpy.ones(image.shape[:2], dtype=bool)
    mask[y:y + h, x:x + w] = False
    return image[mask]


def entry_box_shown(indices):
    return bool((indices[106:130, 210:258] == 9).all())


class WindowRun:
    """The program in a window of its own game folder, recording its input and capturing
    its frames."""

    def __init__(self, display, param, score=None, exe="frontend_ega", args=(), settings=""):
        self.display, self.exe = display, exe
        self.build, self.palette = BUILDS[exe]
        self.folder = tempfile.mkdtemp(prefix="frontend-window-")
        self.param_in, self.score_in = param, score
        for name, data in (("param.dat", param), ("score.dat", score)):
            if data is not None:
                with open(os.path.join(self.folder, name), "wb") as f:
                    f.write(data)
        # A settings file of the run's own, which the window may write its size into.
        self.settings = os.path.join(self.folder, "config", "orbalon-frontend", "settings")
        os.makedirs(os.path.dirname(self.settings))
        with open(self.settings, "w") as f:
            f.write(settings)
        self.script = os.path.join(self.folder, "recorded.script")
        self.capture = os.path.join(self.folder, "capture")
        command = [os.path.join(harness.BUILD, exe), "--record-input", self.script,
                   "--capture", self.capture] + list(args)
        self.process = subprocess.Popen(
            command, cwd=self.folder, stderr=subprocess.PIPE, text=True,
            env=display.env(XDG_CONFIG_HOME=os.path.dirname(os.path.dirname(self.settings))))
        self.window = display.find_window(exe, timeout=30)
        if self.window is None:
            code = self.process.poll()
            self.kill()
            raise AssertionError("no window appeared (exit code %s)" % code)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()

    def grab(self):
        return self.display.grab(self.window)

    def picture(self, rect):
        return to_indices(sample(self.grab(), rect), self.palette)

    def rect(self):
        """The picture's rectangle, found on a picture that reaches all four edges."""
        return nonblack_rect(self.grab())

    def wait_until(self, predicate, what, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if predicate():
                return
            time.sleep(0.05)
        raise AssertionError("timed out waiting for " + what)

    def leave_the_table(self):
        """On a normal start whose score does not qualify: waits for the high-score table,
        leaves it with a key and waits for the selection screen."""
        rect = (0, 0) + self.display.geometry(self.window)[2:]
        self.wait_until(lambda: (self.picture(rect) > 0).any(), "the table")
        self.wait_for_frames_to_settle()
        table = self.picture(rect)
        self.display.hold("space", 0.12)
        self.wait_until(lambda: not (self.picture(rect) == table).all(), "the selection")

    def last_frame(self):
        frames = sorted(glob.glob(os.path.join(self.capture, "frames", "*.png")))
        return indexed_png(frames[-1])

    def wait_for_frames_to_settle(self, quiet=0.6):
        """Waits until the program has shown no new frame for a while."""
        path = os.path.join(self.capture, "frames.csv")
        last, since = None, time.time()
        while time.time() - since < quiet:
            size = os.path.getsize(path) if os.path.exists(path) else 0
            if size != last:
                last, since = size, time.time()
            time.sleep(0.05)

    def finish(self, timeout=30):
        code = self.process.wait(timeout=timeout)
        return code, self.process.stderr.read()

    def file(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()

    def recorded(self):
        with open(self.script) as f:
            return f.read()


class Replay(unittest.TestCase):
    def assertSameRun(self, window, replayed, code):
        """The headless replay of a window run shows the same frames at the same times and
        leaves the same files and exit code."""
        self.assertEqual(replayed.code, code, replayed.stderr)
        self.assertEqual(replayed.param, window.file("param.dat"))
        self.assertEqual(replayed.score, window.file("score.dat"))
        with open(os.path.join(window.capture, "frames.csv")) as f:
            window_csv = f.read()
        with open(replayed.out("frames.csv")) as f:
            self.assertEqual(f.read(), window_csv)
        names = sorted(os.listdir(os.path.join(window.capture, "frames")))
        self.assertEqual(sorted(os.listdir(replayed.out("frames"))), names)
        self.assertGreater(len(names), 3)
        for name in names:
            with open(os.path.join(window.capture, "frames", name), "rb") as a, \
                    open(os.path.join(replayed.out("frames"), name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)

    def test_typed_run_matches_the_script_and_replays_exactly(self):
        with VirtualDisplay() as display, \
                WindowRun(display, normal_start(600), SCORES) as w:
            rect = (0, 0) + display.geometry(w.window)[2:]
            display.focus(w.window)
            w.wait_until(lambda: entry_box_shown(w.picture(rect)), "the name entry")
            for key in ("a", "b", "9"):
                display.hold(key, 0.1)
                time.sleep(0.1)
            display.hold("Return")
            w.wait_until(lambda: not entry_box_shown(w.picture(rect)), "the table")
            w.wait_for_frames_to_settle()
            table = w.last_frame()
            # A person's press: still held when the selection starts, and no choice.
            display.hold("space", 0.15)
            w.wait_until(lambda: not (w.picture(rect) == table).all(), "the selection")
            w.wait_for_frames_to_settle()
            display.hold("KP_Up")      # character 2
            time.sleep(0.5)
            display.hold("KP_Right")   # column 2
            time.sleep(0.5)
            display.hold("Return")
            code, stderr = w.finish()
        self.assertEqual(code, 0, stderr)
        expected_score = b"".join([row([23], 900), row([24], 700), row([A, B, 9], 600),
                                   row([25], 500), row([26], 300)])
        self.assertEqual(w.file("param.dat"), bytes([2, 2, 1, 0xFF]))
        self.assertEqual(w.file("score.dat"), expected_score)

        scripted = harness.run("\n".join([
            "at 1000", "type ab9", "tap enter", "at 4000", "tap space",
            "at 6000", "tap kp8", "after 500", "tap kp6", "after 500", "tap enter"]) + "\n",
            param=normal_start(600), score=SCORES, capture=False)
        self.assertEqual(scripted.code, 0, scripted.stderr)
        self.assertEqual((scripted.param, scripted.score), (w.file("param.dat"), expected_score))

        replayed = harness.run(w.recorded(), param=normal_start(600), score=SCORES)
        self.assertSameRun(w, replayed, 0)

    def test_mouse_and_close_replay_exactly_at_two_window_sizes(self):
        with VirtualDisplay() as display, \
                WindowRun(display, normal_start(42, input_device=0), SCORES) as w:
            display.focus(w.window)
            time.sleep(1.5)  # the table waits for a button
            # A person's click: still held when the selection starts, and no choice.
            display.xdotool("mousedown", "1")
            time.sleep(0.1)
            display.xdotool("mouseup", "1")
            w.wait_for_frames_to_settle(1.0)
            positions = []
            for size in (None, (1000, 500)):
                if size:
                    display.resize(w.window, *size)
                    time.sleep(0.5)
                x, y, width, height = w.rect()
                for px, py, expected in ((x, y, (0, 0)), (x + width - 1, y + height - 1, (319, 199)),
                                         (x + width // 2, y + height // 2, (160, 100))):
                    display.move_pointer(w.window, px, py)
                    time.sleep(0.3)
                    positions.append(expected)
            # Over the bar left of the picture: its left edge, a quarter down.
            display.move_pointer(w.window, x // 2, y + height // 4)
            time.sleep(0.3)
            positions.append((0, 50))
            display.move_pointer(w.window, x + width - 1, y)  # column 3, character 5
            time.sleep(1.0)
            display.close_window(w.window)
            code, stderr = w.finish()
        self.assertEqual(code, 1, stderr)
        self.assertEqual(w.file("param.dat"), bytes([5, 3, 0, 0xFF]))
        recorded = w.recorded()
        moves = [tuple(map(int, m)) for m in re.findall(r"^mouse (\d+) (\d+)$", recorded, re.M)]
        for expected in positions:
            self.assertIn(expected, moves)
        self.assertRegex(recorded, r"button left down\n(at \d+\n)?button left up")
        self.assertTrue(recorded.rstrip().endswith("close"), recorded[-200:])

        replayed = harness.run(recorded, param=normal_start(42, input_device=0), score=SCORES)
        self.assertSameRun(w, replayed, 1)


class HostKeys(unittest.TestCase):
    def test_host_keys_never_reach_the_program(self):
        with VirtualDisplay(manager=True) as display, \
                WindowRun(display, normal_start(600), SCORES) as w:
            screen = (0, 0, display.width, display.height)
            windowed = display.geometry(w.window)
            rect = (0, 0) + windowed[2:]
            display.focus(w.window)
            w.wait_until(lambda: entry_box_shown(w.picture(rect)), "the name entry")
            display.hold("a", 0.1)
            time.sleep(0.3)
            display.xdotool("key", "F12")
            time.sleep(0.3)
            display.hold("b", 0.1)
            for key, expected in (("F11", screen), ("F11", windowed),
                                  ("alt+Return", screen), ("alt+KP_Enter", windowed)):
                display.xdotool("key", key)
                time.sleep(0.5)
                self.assertEqual(display.geometry(w.window), expected, key)
            # Alt let go before Enter: the release of Enter is still the host's.
            for action, key in (("keydown", "alt"), ("keydown", "Return"), ("keyup", "alt"),
                                ("keyup", "Return")):
                display.xdotool(action, key)
                time.sleep(0.1)
            time.sleep(0.5)
            self.assertEqual(display.geometry(w.window), screen)
            display.hold("c", 0.1)
            time.sleep(0.3)
            display.hold("Return")
            time.sleep(1.5)
            display.close_window(w.window)
            code, stderr = w.finish()
        self.assertEqual(code, 1, stderr)
        self.assertEqual(w.file("score.dat")[22:33], row([A, B, C], 600))

        recorded = w.recorded()
        keys = re.findall(r"^(press|release) (\S+)$", recorded, re.M)
        self.assertNotIn("0x57", [k for _, k in keys])  # F11
        self.assertNotIn("0x58", [k for _, k in keys])  # F12
        self.assertNotIn("kpenter", [k for _, k in keys])
        self.assertEqual([a for a, k in keys if k == "0x1c"], ["press", "release"])
        self.assertIn(("press", "0x38"), keys)  # Alt itself is an ordinary key

        # The screenshot is the screen as it was, with the name's first letter.
        shots = glob.glob(os.path.join(w.folder, "frontend-*.png"))
        self.assertEqual(len(shots), 1, "one screenshot in the current folder")
        shot = indexed_png(shots[0])
        frames = [indexed_png(p) for p in sorted(glob.glob(os.path.join(w.capture, "frames",
                                                                        "*.png")))]
        self.assertTrue(any((shot == f).all() for f in frames))
        self.assertTrue(entry_box_shown(shot))


class Picture(unittest.TestCase):
    def test_logo_and_title_in_their_colours_at_4_to_3(self):
        for exe, (build, _) in BUILDS.items():
            with self.subTest(exe=exe), VirtualDisplay() as display, \
                    WindowRun(display, FIRST_START, exe=exe) as w:
                grabs = []

                def title_reached():
                    grabs.append(w.grab())
                    r = nonblack_rect(grabs[-1])
                    return r is not None and r[2] > 0.9 * grabs[-1].shape[1]

                w.wait_until(title_reached, "the title picture")
                time.sleep(0.3)
                image = w.grab()
                rect = nonblack_rect(image)
                x, y, width, height = rect
                self.assertAlmostEqual(width / height, 4 / 3, delta=0.01)
                window_w, window_h = image.shape[1], image.shape[0]
                self.assertLessEqual(abs(2 * x + width - window_w), 1)
                self.assertLessEqual(abs(2 * y + height - window_h), 1)
                self.assertTrue((to_indices(sample(image, rect), w.palette) ==
                                 art(build, "title")).all())
                logo = art(build, "logo")
                self.assertTrue(any((to_indices(sample(g, rect), w.palette) == logo).all()
                                    for g in grabs), "the logo in its colours")

    def test_picture_follows_the_window_and_the_options(self):
        # (options, window size or None for the start size, expected picture rectangle)
        cases = [
            ((), None, (0, 0, 1280, 960)),
            ((), (1000, 500), (167, 0, 666, 500)),
            ((), (600, 800), (0, 175, 600, 450)),
            (("--square-pixels",), None, (0, 0, 1280, 800)),
            (("--square-pixels",), (1000, 500), (100, 0, 800, 500)),
            (("--integer-scale",), (1000, 500), (180, 10, 640, 480)),
            (("--integer-scale", "--square-pixels"), (1000, 500), (180, 50, 640, 400)),
        ]
        # A display of its own for each run: one after another on the same server, a
        # new window now and then never reaches it on a loaded two-core machine.
        for args, size, expected in cases:
            with self.subTest(args=args, size=size), VirtualDisplay() as display, \
                    WindowRun(display, normal_start(0), args=args) as w:
                if size:
                    display.resize(w.window, *size)
                w.wait_for_frames_to_settle()
                time.sleep(0.3)
                image = w.grab()
                rect = nonblack_rect(image)
                self.assertEqual(tuple(int(v) for v in rect), expected)
                self.assertTrue((outside(image, rect) == 0).all(), "black bars")
                self.assertTrue((to_indices(sample(image, rect), w.palette) ==
                                 w.last_frame()).all())

    def test_fullscreen_start_and_redraw_after_expose(self):
        with VirtualDisplay(manager=True) as display, \
                WindowRun(display, normal_start(0), args=("--fullscreen",)) as w:
            self.assertEqual(display.geometry(w.window), (0, 0, display.width, display.height))
            w.wait_for_frames_to_settle()
            time.sleep(0.3)
            rect = nonblack_rect(w.grab())
            self.assertEqual(tuple(int(v) for v in rect), (0, 32, 1280, 960))
            shown = w.last_frame()
            # A window over the picture, then gone: the picture must come back.
            from Xlib import display as xdisplay
            d = xdisplay.Display(display.name)
            cover = d.screen().root.create_window(100, 100, 600, 400, 0, d.screen().root_depth,
                                                  background_pixel=d.screen().white_pixel,
                                                  override_redirect=True)
            cover.map()
            d.sync()
            time.sleep(0.3)
            self.assertFalse((to_indices(sample(w.grab(), rect), w.palette) == shown).all())
            cover.destroy()
            d.sync()
            d.close()
            time.sleep(0.5)
            self.assertTrue((to_indices(sample(w.grab(), rect), w.palette) == shown).all())

    def test_start_size_fits_the_screen(self):
        # The largest whole multiple that leaves a title bar's height (32) on the screen:
        # 4x fits 1280 x 1024 exactly across but not 1280 x 980; 3x is too wide for 800.
        for screen, size in (((1280, 1024), (1280, 960)), ((800, 600), (640, 480)),
                             ((1280, 980), (960, 720))):
            with self.subTest(screen=screen), VirtualDisplay(*screen) as display, \
                    WindowRun(display, normal_start(0)) as w:
                self.assertEqual(tuple(display.geometry(w.window)[2:]), size)

    def test_the_window_opens_at_its_kept_size_and_keeps_a_new_one(self):
        kept = "# mine\nwindow-size = 800x500\nsquare-pixels = yes # 16:10\n"
        with VirtualDisplay() as display, WindowRun(display, normal_start(0),
                                                    settings=kept) as w:
            self.assertEqual(display.geometry(w.window)[2:], (800, 500))
            w.wait_for_frames_to_settle()
            display.resize(w.window, 960, 600)
            time.sleep(0.5)
            display.close_window(w.window)
            code, err = w.finish()
            self.assertEqual(code, 1, err)
            with open(w.settings) as f:
                self.assertEqual(f.read(), kept.replace("800x500", "960x600"))
        # Closed at the size it opened with: the file is left alone.
        with VirtualDisplay() as display, WindowRun(display, normal_start(0),
                                                    settings=kept) as w:
            w.wait_for_frames_to_settle()
            display.close_window(w.window)
            code, err = w.finish()
            self.assertEqual(code, 1, err)
            with open(w.settings) as f:
                self.assertEqual(f.read(), kept)

    def test_no_pointer_over_the_window(self):
        with VirtualDisplay() as display, WindowRun(display, normal_start(0)) as w:
            x, y, width, height = display.geometry(w.window)
            display.xdotool("mousemove", "--sync", str(x + 10), str(y + height + 20))
            self.assertTrue(display.pointer_visible(), "the desktop's pointer shows")
            display.move_pointer(w.window, width // 2, height // 2)
            time.sleep(0.3)
            self.assertFalse(display.pointer_visible())


    def test_partly_redrawn_pictures_match_a_whole_redraw(self):
        # A new picture redraws only what changed; it must look exactly as the whole
        # picture drawn afresh (here after a resize away and back), at the 4:3 start size
        # (3.6 output rows a pixel) and at a size of no whole ratio.
        for size in (None, (1000, 500)):
            with self.subTest(size=size), VirtualDisplay() as display, \
                    WindowRun(display, normal_start(42), SCORES) as w:
                display.focus(w.window)
                w.leave_the_table()
                if size:
                    display.resize(w.window, *size)
                w.wait_for_frames_to_settle()
                g = display.geometry(w.window)
                before = w.grab()
                for key in ("KP_6", "KP_6", "KP_4", "KP_8"):
                    display.hold(key, 0.12)
                    w.wait_for_frames_to_settle()
                    time.sleep(0.2)
                    partly = w.grab()
                    self.assertTrue((partly != before).any(), key + " changed nothing")
                    display.resize(w.window, g[2] - 17, g[3] - 9)
                    time.sleep(0.3)
                    display.resize(w.window, g[2], g[3])
                    time.sleep(0.3)
                    whole = w.grab()
                    self.assertEqual(int((partly != whole).any(axis=2).sum()), 0, key)
                    before = whole


class Audio(unittest.TestCase):
    def test_music_plays_without_underruns(self):
        # SDL's dummy audio driver takes a period at a time at about the real rate (more
        # than one per cent off, which the rate matcher follows): the queue must never be
        # found empty while the program waits and draws (the intro, then the selection
        # screen). Unless the desktop kept the process away for longer than the queue
        # lasts, there is no gap at all and no frame left out; a gap after such a wait
        # is counted as held up.
        with VirtualDisplay() as display, \
                WindowRun(display, bytes([1, 0, 0, 1, 1]), args=("--audio-stats",)) as w:
            time.sleep(8)
            display.close_window(w.window)
            code, err = w.finish()
        self.assertEqual(code, 1, err)
        stats = re.search(r"audio: (\d+) frames queued, (\d+) underruns \((\d+) held up\), "
                          r"(\d+) frames dropped, .* longest absence (\d+) ms", err)
        self.assertIsNotNone(stats, err)
        queued, underruns, held_up, dropped, absence_ms = (int(v) for v in stats.groups())
        self.assertGreater(queued, 48000 * 5, err)
        self.assertEqual(underruns, held_up, err)
        if absence_ms <= 50:
            self.assertEqual((underruns, dropped), (0, 0), err)


class Options(unittest.TestCase):
    def test_help_and_readme_list_every_host_option(self):
        with open(os.path.join(harness.SOURCE, "hosts", "core", "HostOptions.cpp")) as f:
            options = set(re.findall(r'arg == "(--[a-z-]+)"', f.read()))
        self.assertGreater(len(options), 5)
        done = subprocess.run([os.path.join(harness.BUILD, "frontend_ega"), "--help"],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0)
        with open(os.path.join(harness.SOURCE, "README.md")) as f:
            readme_options = set(re.findall(r"^\| `(--[a-z-]+)", f.read(), re.M))
        for option in sorted(options):
            with self.subTest(option=option):
                self.assertRegex(done.stdout, r"(?m)^  " + re.escape(option) + r"\b")
                self.assertIn(option, readme_options)


if __name__ == "__main__":
    harness.main()
