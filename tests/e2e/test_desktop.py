"""The programs as a desktop shows them (Linux, under Xvfb): the window names the menu
entry it belongs to and carries our icon, every program says its version, and a start
that fails where nobody reads stderr (started from the menu) shows its line in a box."""

import fcntl
import os
import pty
import re
import subprocess
import tempfile
import unittest

import harness
from xwindow import VirtualDisplay

APP_ID = "invalid.orbalon.frontend"
FIRST_START = bytes([1, 0, 0, 1, 0xFF])
PROGRAMS = ("frontend_ega", "frontend_cga", "frontend_launch", "standin_game")


def project_version():
    with open(os.path.join(harness.SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(frontend VERSION ([0-9.]+)", f.read()).group(1)


def folder_with(param):
    folder = tempfile.mkdtemp(prefix="frontend-desktop-")
    with open(os.path.join(folder, "param.dat"), "wb") as f:
        f.write(param)
    return folder


def find_box(screen):
    """The message box the programs show a failure in."""
    return screen.find_titled("Orbalon front-end")


def press_return(screen, window):
    """Return in the box, its default button: as a player closes it."""
    subprocess.run(["xdotool", "key", "--window", str(window), "Return"], env=screen.env(),
                   capture_output=True, check=True)


def without_box_opt_out(env):
    env = dict(env)
    env.pop("FRONTEND_NO_MESSAGE_BOX", None)
    return env


class Version(unittest.TestCase):
    def test_every_program_says_the_version_of_the_build(self):
        version = project_version()
        for exe in PROGRAMS:
            done = subprocess.run(harness.program(exe) + ["--version"], capture_output=True,
                                  text=True, timeout=60)
            self.assertEqual((done.returncode, done.stdout, done.stderr),
                             (0, "%s %s\n" % (exe, version), ""), exe)


class Window(unittest.TestCase):
    def test_the_window_names_its_menu_entry_and_shows_our_icon(self):
        from Xlib import Xatom, display as xdisplay
        from PIL import Image
        icon_png = os.path.join(harness.BUILD, "packaging", "icons", "64x64", APP_ID + ".png")
        icon_image = Image.open(icon_png).convert("RGBA")
        width, height = icon_image.size
        argb = [a << 24 | r << 16 | g << 8 | b for r, g, b, a in icon_image.getdata()]
        with VirtualDisplay() as screen:
            for exe in ("frontend_ega", "frontend_cga"):
                folder = folder_with(FIRST_START)
                process = subprocess.Popen(harness.program(exe), cwd=folder, env=screen.env(),
                                           stderr=subprocess.PIPE)
                try:
                    window = screen.find_window(exe, timeout=30)
                    self.assertIsNotNone(window, exe)
                    d = xdisplay.Display(screen.name)
                    w = d.create_resource_object("window", window)
                    self.assertEqual(w.get_wm_class(), (APP_ID, APP_ID))
                    icon = w.get_full_property(d.intern_atom("_NET_WM_ICON"), Xatom.CARDINAL)
                    d.close()
                    self.assertIsNotNone(icon, exe + ": no _NET_WM_ICON")
                    values = list(icon.value)
                    self.assertEqual(values[:2], [width, height])
                    # ARGB in each 32-bit value, rows from the top: the menu entry's icon.
                    self.assertEqual(values[2:2 + width * height], argb, exe)
                finally:
                    process.kill()
                    process.wait()
                    process.stderr.close()

    def test_the_desktop_file_names_the_window_class(self):
        path = os.path.join(harness.BUILD, "packaging", APP_ID + ".desktop")
        with open(path) as f:
            entry = f.read()
        self.assertIn("\nStartupWMClass=%s\n" % APP_ID, entry)
        self.assertIn("\nIcon=%s\n" % APP_ID, entry)


class FailureBox(unittest.TestCase):
    """A second front-end in a game folder that is in use: the one line, and the box."""

    def setUp(self):
        self.folder = folder_with(FIRST_START)
        self.lock = os.open(self.folder, os.O_RDONLY)
        fcntl.flock(self.lock, fcntl.LOCK_EX)  # as a running front-end holds it
        self.line = 'frontend_ega: the game folder "%s" is in use by another front-end' % \
            os.path.realpath(self.folder)

    def tearDown(self):
        os.close(self.lock)

    def test_with_stderr_in_a_file_the_line_shows_in_a_box_too(self):
        with VirtualDisplay() as screen:
            errors = os.path.join(self.folder, "errors.txt")
            with open(errors, "w") as err:
                process = subprocess.Popen(harness.program("frontend_ega"), cwd=self.folder,
                                           env=without_box_opt_out(screen.env()),
                                           stderr=err)
            try:
                box = find_box(screen)
                self.assertIsNotNone(box, "no message box")
                self.assertIsNone(process.poll(), "the program did not wait for the box")
                shot = screen.grab(box)
                from PIL import Image
                Image.fromarray(shot).save(os.path.join(self.folder, "box.png"))
                # The box is as wide as its one line of text needs.
                self.assertGreater(shot.shape[1], 8 * len(self.line) // 2)
                press_return(screen, box)
                self.assertEqual(process.wait(timeout=30), 2)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            with open(errors) as f:
                self.assertEqual(f.read(), self.line + "\n")

    def test_with_stderr_on_a_terminal_there_is_no_box(self):
        with VirtualDisplay() as screen:
            leader, follower = pty.openpty()
            done = subprocess.run(harness.program("frontend_ega"), cwd=self.folder,
                                  env=without_box_opt_out(screen.env()), stderr=follower,
                                  timeout=60)
            os.close(follower)
            said = os.read(leader, 4096).decode()
            os.close(leader)
            self.assertEqual(done.returncode, 2)
            self.assertEqual(said.replace("\r\n", "\n"), self.line + "\n")

    def test_the_launchers_own_failure_shows_in_a_box(self):
        with VirtualDisplay() as screen:
            missing = os.path.join(self.folder, "no_such_frontend")
            process = subprocess.Popen(
                harness.program("frontend_launch") + ["--frontend", missing], cwd=self.folder,
                env=without_box_opt_out(screen.env()), stderr=subprocess.PIPE, text=True)
            try:
                box = find_box(screen)
                if box is None and process.poll() is not None:
                    self.fail("no message box; the launcher ended with %d: %s" %
                              (process.returncode, process.stderr.read()))
                self.assertIsNotNone(box, "no message box")
                press_return(screen, box)
                code = process.wait(timeout=30)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            self.assertEqual(code, 3)
            self.assertRegex(process.stderr.read(),
                             r'^frontend_launch: cannot run the front-end "%s": .+\n$' %
                             re.escape(missing))
            process.stderr.close()


if __name__ == "__main__":
    harness.main()
