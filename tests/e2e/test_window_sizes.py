"""The window's size and place, with a window manager and without one: fullscreen shows
the whole picture and gives the window back where it was, the window never gets smaller
than the picture, an asked or kept size fits the screen, and the settings file gets a size
only when the player resized the window."""

import shutil
import time
import unittest

from test_window import WindowRun, nonblack_rect, normal_start
from xwindow import VirtualDisplay

KEPT = "# mine\nwindow-size = %s\n"


class WindowSizes(unittest.TestCase):
    def close_and_read(self, display, w):
        display.close_window(w.window)
        code, err = w.finish()
        self.assertEqual(code, 1, err)
        self.assertEqual(err, "")
        with open(w.settings) as f:
            return f.read()

    def assert_fullscreen(self, display, w):
        self.assertEqual(display.geometry(w.window), (0, 0, display.width, display.height))
        # The whole picture at 4:3, between bars above and below.
        self.assertEqual(tuple(int(v) for v in nonblack_rect(w.grab())), (0, 32, 1280, 960))

    def test_fullscreen_comes_back_and_keeps_no_size(self):
        for manager in (False, True):
            for args in ((), ("--fullscreen",)):
                with self.subTest(manager=manager, args=args), \
                        VirtualDisplay(manager=manager) as display, \
                        WindowRun(display, normal_start(0), args=args) as w:
                    w.wait_for_frames_to_settle()
                    display.focus(w.window)
                    if not args:
                        opened = display.geometry(w.window)
                        self.assertEqual(opened[2:], (1280, 960))
                        display.hold("F11")
                        time.sleep(0.5)
                    self.assert_fullscreen(display, w)
                    display.hold("F11")
                    time.sleep(0.5)
                    back = display.geometry(w.window)
                    self.assertEqual(back[2:], (1280, 960))
                    if not args:
                        self.assertEqual(back, opened)
                    self.assertEqual(tuple(int(v) for v in nonblack_rect(w.grab())),
                                     (0, 0, 1280, 960))
                    display.hold("F11")
                    time.sleep(0.5)
                    self.assert_fullscreen(display, w)
                    self.assertEqual(self.close_and_read(display, w), "")

    def test_sizes_fit_the_screen_and_the_picture(self):
        # (how the size is asked for, the size the window opens at)
        cases = [
            ({}, (1280, 960)),
            ({"args": ("--window-size", "4000x3000")}, (1280, 992)),
            ({"settings": KEPT % "4000x3000"}, (1280, 992)),
            ({"args": ("--window-size", "2000x500")}, (1280, 500)),
        ]
        managers = [False, True] + (["openbox"] if shutil.which("openbox") else [])
        for manager in managers:
            for asked, size in cases:
                with self.subTest(manager=manager, asked=asked), \
                        VirtualDisplay(manager=manager) as display, \
                        WindowRun(display, normal_start(0), **asked) as w:
                    x, y, width, height = display.geometry(w.window)
                    self.assertEqual((width, height), size)
                    # The whole window is on the screen, and with openbox its title
                    # bar above it (openbox puts the frame where the window asked to
                    # be: once the window's bottom rows fell below the screen).
                    self.assertGreaterEqual(x, 0)
                    self.assertGreaterEqual(y, 16 if manager == "openbox" else 0)
                    self.assertLessEqual(y + height, display.height)
                    w.wait_for_frames_to_settle()
                    # Never resized: a kept size stays as the player wrote it.
                    self.assertEqual(self.close_and_read(display, w), asked.get("settings", ""))

    def test_never_smaller_than_the_picture(self):
        for manager in (False, True):
            with self.subTest(manager=manager), VirtualDisplay(manager=manager) as display, \
                    WindowRun(display, normal_start(0)) as w:
                w.wait_for_frames_to_settle()
                display.resize(w.window, 50, 30)
                time.sleep(0.5)
                self.assertEqual(display.geometry(w.window)[2:], (320, 200))
                self.assertIn("\nwindow-size = 320x200\n", "\n" + self.close_and_read(display, w))


if __name__ == "__main__":
    import harness
    harness.main()
