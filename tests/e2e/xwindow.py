"""A private X server (Xvfb) for window tests: real input through XTEST (xdotool), the
window's image and pointer through Xlib, the window manager's close request, and a
minimal window manager that grants fullscreen requests."""

import os
import re
import shutil
import subprocess
import threading
import time


class VirtualDisplay:
    def __init__(self, width=1280, height=1024, manager=False):
        """manager: False for none, True for the minimal one below, "openbox" for a
        desktop's window manager with title bars (where it is installed)."""
        self.width, self.height = width, height
        self.number = None
        self.process = None
        self.manager = OpenboxManager() if manager == "openbox" else \
            FullscreenManager() if manager else None

    @property
    def name(self):
        return ":%d" % self.number

    def __enter__(self):
        if shutil.which("Xvfb") is None:
            raise RuntimeError("Xvfb is not installed")
        # Xvfb picks a free display number itself and writes it to the pipe, so runs
        # in parallel and stale sockets of killed servers never clash. Without -noreset
        # the server starts over whenever its last client hangs up (a test's xwininfo
        # between two looks), and a program that connects just then finds no server.
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp", "-noreset"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            line = pipe.readline().strip()
        if not line:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.number = int(line)
        if self.manager is not None:
            self.manager.start(self.name)
        return self

    def __exit__(self, *exc):
        if self.manager is not None:
            self.manager.stop()
        self.process.terminate()
        self.process.wait(timeout=10)

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env["SDL_AUDIODRIVER"] = "dummy"
        env.update(extra)
        return env

    def find_window(self, name, timeout=10):
        """The first viewable window whose name contains name (a window made and thrown
        away before the real one is never mapped)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                   env=self.env(), capture_output=True, text=True)
            ids = found.stdout.split()
            if ids:
                return int(ids[0])
            time.sleep(0.1)
        return None

    def find_titled(self, title, timeout=30):
        """A top-level window named exactly title, mapped or not (xdotool's search does not
        count SDL's message box among the visible windows)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            tree = subprocess.run(["xwininfo", "-root", "-children"], env=self.env(),
                                  capture_output=True, text=True).stdout
            found = re.search(r'^\s*(0x[0-9a-f]+) "%s":' % re.escape(title), tree, re.M)
            if found:
                return int(found.group(1), 16)
            time.sleep(0.1)
        return None

    def close_window(self, window):
        """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
        from Xlib import X, display, protocol
        d = display.Display(self.name)
        w = d.create_resource_object("window", window)
        delete = d.intern_atom("WM_DELETE_WINDOW")
        protocols = d.intern_atom("WM_PROTOCOLS")
        event = protocol.event.ClientMessage(window=w, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        # A round trip, not a flush: a client that hangs up at once can lose what it sent
        # last on a busy server.
        d.sync()
        d.close()

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env(), check=True)

    def _xlib(self):
        from Xlib import display
        return display.Display(self.name)

    def geometry(self, window):
        """(x, y, width, height) of the window on the screen."""
        d = self._xlib()
        try:
            w = d.create_resource_object("window", window)
            g = w.get_geometry()
            origin = w.translate_coords(d.screen().root, 0, 0)
            return -origin.x, -origin.y, g.width, g.height
        finally:
            d.close()

    def grab(self, window):
        """The window's image as a numpy array of rows of (r, g, b)."""
        import numpy
        from Xlib import X
        d = self._xlib()
        try:
            w = d.create_resource_object("window", window)
            g = w.get_geometry()
            image = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
            pixels = numpy.frombuffer(image.data, dtype=numpy.uint8)
            pixels = pixels.reshape(g.height, -1, 4)[:, :g.width]
            return pixels[:, :, 2::-1].copy()  # BGRX to RGB
        finally:
            d.close()

    def pointer_visible(self):
        """Whether the pointer shows any pixel where it is now (XFixes)."""
        d = self._xlib()
        try:
            if not d.has_extension("XFIXES"):
                raise RuntimeError("no XFIXES on the X server")
            d.xfixes_query_version()
            cursor = d.xfixes_get_cursor_image(d.screen().root)
            return any(pixel >> 24 for pixel in cursor.cursor_image)
        finally:
            d.close()

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", str(window))

    def hold(self, key, seconds=0.15):
        """A key held down for a while, as a player presses it."""
        self.xdotool("keydown", key)
        time.sleep(seconds)
        self.xdotool("keyup", key)

    def move_pointer(self, window, x, y):
        self.xdotool("mousemove", "--sync", "--window", str(window), str(x), str(y))

    def resize(self, window, width, height):
        self.xdotool("windowsize", "--sync", str(window), str(width), str(height))


class OpenboxManager:
    """Openbox, a window manager with frames and title bars, as a desktop has: it puts a
    window's frame where the window asked to be."""

    def start(self, display_name):
        env = dict(os.environ, DISPLAY=display_name)
        self._process = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Running once it names itself on the root window.
        deadline = time.time() + 10
        while time.time() < deadline:
            root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                  capture_output=True, text=True).stdout
            if "window id" in root:
                return
            time.sleep(0.05)
        raise RuntimeError("openbox did not start")

    def stop(self):
        self._process.terminate()
        self._process.wait(timeout=10)


class FullscreenManager:
    """Just enough of a window manager for fullscreen: it grants the _NET_WM_STATE
    fullscreen requests of clients (and the state a window asks for before it is
    mapped) by covering the screen, and gives the old place back on removal."""

    def __init__(self):
        self._thread = None
        self._running = False

    def start(self, display_name):
        from Xlib import X, Xatom, display
        self._display = display.Display(display_name)
        d = self._display
        self._root = d.screen().root
        self._state = d.intern_atom("_NET_WM_STATE")
        self._fullscreen = d.intern_atom("_NET_WM_STATE_FULLSCREEN")
        check = self._root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        supporting = d.intern_atom("_NET_SUPPORTING_WM_CHECK")
        for w in (self._root, check):
            w.change_property(supporting, Xatom.WINDOW, 32, [check.id])
        check.change_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"), 8,
                              b"fullscreen-manager")
        self._root.change_property(d.intern_atom("_NET_SUPPORTED"), Xatom.ATOM, 32,
                                   [self._state, self._fullscreen])
        self._root.change_attributes(event_mask=X.SubstructureNotifyMask)
        d.sync()
        self._saved = {}
        self._running = True
        self._thread = threading.Thread(target=self._loop, daemon=True)
        self._thread.start()

    def stop(self):
        self._running = False
        if self._thread is not None:
            self._thread.join(timeout=5)

    def _loop(self):
        from Xlib import X
        d = self._display
        while self._running:
            if not d.pending_events():
                time.sleep(0.01)
                continue
            event = d.next_event()
            try:
                if event.type == X.MapNotify:
                    state = event.window.get_full_property(self._state, 0)
                    if state is not None and self._fullscreen in state.value:
                        self._set(event.window, True)
                elif event.type == X.ClientMessage and event.client_type == self._state:
                    action, first, second = event.data[1][:3]
                    if self._fullscreen in (first, second):
                        on = {0: False, 1: True}.get(action, event.window.id not in self._saved)
                        self._set(event.window, on)
            except Exception:  # the window went away meanwhile
                pass

    def _set(self, window, on):
        from Xlib import Xatom
        screen = self._display.screen()
        if on and window.id not in self._saved:
            g = window.get_geometry()
            origin = window.translate_coords(self._root, 0, 0)
            self._saved[window.id] = (-origin.x, -origin.y, g.width, g.height)
            window.configure(x=0, y=0, width=screen.width_in_pixels,
                             height=screen.height_in_pixels)
            window.change_property(self._state, Xatom.ATOM, 32, [self._fullscreen])
        elif not on and window.id in self._saved:
            x, y, width, height = self._saved.pop(window.id)
            window.configure(x=x, y=y, width=width, height=height)
            window.change_property(self._state, Xatom.ATOM, 32, [])
        self._display.sync()
