"""A private X server (Xvfb) for window tests, and the window manager's close request."""

import os
import shutil
import subprocess
import time


class VirtualDisplay:
    def __init__(self, width=1280, height=1024):
        self.width, self.height = width, height
        self.number = None
        self.process = None

    @property
    def name(self):
        return ":%d" % self.number

    def __enter__(self):
        if shutil.which("Xvfb") is None:
            raise RuntimeError("Xvfb is not installed")
        # Xvfb picks a free display number itself and writes it to the pipe, so runs
        # in parallel and stale sockets of killed servers never clash.
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            line = pipe.readline().strip()
        if not line:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.number = int(line)
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=10)

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env["SDL_AUDIODRIVER"] = "dummy"
        env.update(extra)
        return env

    def find_window(self, name, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", name], env=self.env(),
                                   capture_output=True, text=True)
            ids = found.stdout.split()
            if ids:
                return int(ids[0])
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
        d.flush()
        d.close()

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env(), check=True)
