"""Runs the built programs headless on a game folder of its own and reads what they leave:
the exit code, param.dat, score.dat, frames.csv and the captured frames."""

import argparse
import atexit
import contextlib
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

BUILD = None
SOURCE = None
# The Windows build runs under Wine: the command that runs one of its programs.
WINE = None


def window_wait_s():
    """How long a window may take to appear. Under Wine the first window of a fresh
    prefix also sets up Wine's display driver and font cache (half a minute and more on
    two busy cores)."""
    return 120 if WINE else 30


def parse_args():
    global BUILD, SOURCE, WINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--wine", help="run the Windows programs of BUILD with this command")
    parser.add_argument("--skip", action="append", default=[], metavar="TEST=REASON",
                        help="skip Class or Class.method, saying why")
    args, rest = parser.parse_known_args()
    BUILD, SOURCE, WINE = args.build, args.source, args.wine
    for entry in args.skip:
        name, _, reason = entry.partition("=")
        skip(name, reason)
    # Every folder the tests make goes in one of this run's own, removed at its end: a
    # suite makes a few thousand. (A run killed on its timeout leaves it.) Runs as an
    # unprivileged user reach their folders through it.
    session = tempfile.mkdtemp(prefix="frontend-tests-")
    os.chmod(session, 0o755)
    tempfile.tempdir = session
    atexit.register(remove_tree, session)
    # Every program run by the tests reads (and a window writes) a settings file of the
    # tests' own, never the player's. Runs as an unprivileged user look into it too (and
    # find no file there).
    config = tempfile.mkdtemp(prefix="frontend-config-")
    os.chmod(config, 0o755)
    os.environ["XDG_CONFIG_HOME"] = config
    # And a cache folder of their own (the SoundFonts' measured gains).
    os.environ["XDG_CACHE_HOME"] = tempfile.mkdtemp(prefix="frontend-cache-")
    # A start that fails is said on stderr, which the tests read; no message box waits
    # for a click (tests/e2e/test_desktop.py lets it show).
    os.environ["FRONTEND_NO_MESSAGE_BOX"] = "1"
    return [sys.argv[0]] + rest


def remove_tree(path):
    """Removes a folder and everything in it, the folders a test made unreadable too."""
    for top, folders, _ in os.walk(path):
        for name in folders:
            with contextlib.suppress(OSError):
                os.chmod(os.path.join(top, name), 0o700)
    shutil.rmtree(path, ignore_errors=True)


def skip(name, reason):
    """Marks a test of the running script (Class or Class.method) as skipped."""
    module = sys.modules["__main__"]
    class_name, _, method = name.partition(".")
    cls = getattr(module, class_name)
    if method:
        setattr(cls, method, unittest.skip(reason)(getattr(cls, method)))
    else:
        setattr(module, class_name, unittest.skip(reason)(cls))


def take_option(name):
    """The value of a script's own option (`name VALUE`), taken off its command line before
    main() reads the rest; None when it is not there."""
    if name not in sys.argv:
        return None
    at = sys.argv.index(name)
    value = sys.argv[at + 1]
    del sys.argv[at:at + 2]
    return value


def main():
    argv = parse_args()
    unittest.main(argv=argv, verbosity=2)


def program_file(exe):
    """The file of one of the built programs ("frontend_ega"), as another program of the
    same build starts it."""
    return os.path.join(os.path.abspath(BUILD), exe + (".exe" if WINE else ""))


def native_path(path):
    """An absolute path as the programs name it: under Wine, on its drive Z: (the root
    folder) with backslashes."""
    path = os.path.abspath(path)
    return "Z:" + path.replace("/", "\\") if WINE else path


def joined(base, *parts):
    """A path the programs make by adding `parts` to `base` with the system's separator."""
    return (base + "".join("\\" + p for p in parts)) if WINE else os.path.join(base, *parts)


def program(exe):
    """The command that starts one of the built programs ("frontend_ega")."""
    if WINE:
        return [os.path.abspath(WINE), program_file(exe)]
    return [program_file(exe)]


class Run:
    def __init__(self, folder, completed):
        self.folder = folder
        self.code = completed.returncode
        self.stderr = completed.stderr
        self.capture = os.path.join(folder, "capture")

    def file(self, name):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    @property
    def param(self):
        return self.file("param.dat")

    @property
    def score(self):
        return self.file("score.dat")

    def frames(self):
        """[(frame number, ms)] from frames.csv."""
        path = os.path.join(self.capture, "frames.csv")
        rows = []
        with open(path) as f:
            header = f.readline().strip()
            assert header == "frame,ms", header
            for line in f:
                n, ms = line.strip().split(",")
                rows.append((int(n), int(ms)))
        return rows

    def frame(self, number):
        return load_png(os.path.join(self.capture, "frames", "%06d.png" % number))

    def last_frame(self):
        return self.frame(self.frames()[-1][0])

    def out(self, name):
        return os.path.join(self.capture, name)


@contextlib.contextmanager
def started(command, **popen_args):
    """A program running for the length of a with-block, its standard error a text pipe
    (read it with communicate()) unless popen_args say otherwise; one still running when
    the block ends is killed."""
    p = subprocess.Popen(command, **{"stderr": subprocess.PIPE, "text": True, **popen_args})
    try:
        yield p
    finally:
        if p.poll() is None:
            p.kill()
            p.communicate()


def window_closed(display, name, command, act=lambda window: None, **popen_args):
    """Runs command on display (an xwindow.VirtualDisplay) until its window, `name`, is
    closed: act(window) once the window is there (no window fails the test), then the
    window closed as a player closes it. The exit code and what the program wrote to
    standard error (text); a program still running at the end is killed."""
    with started(command, env=display.env(), stdout=subprocess.DEVNULL, errors="replace",
                 **popen_args) as p:
        window = display.find_window(name, timeout=window_wait_s())
        if window is None:
            raise AssertionError("no %s window appeared" % name)
        act(window)
        display.close_window(window)
        _, stderr = p.communicate(timeout=120)
        return p.returncode, stderr


def shell_script(folder, name, body):
    """An executable /bin/sh script in folder that runs body: its path."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, os.stat(path).st_mode | stat.S_IEXEC)
    return path


def counted_start(counter):
    """Shell lines that count a script's starts in the file `counter`, leaving the number
    of starts before this one in $n."""
    return "n=$(cat %s 2>/dev/null || echo 0)\necho $((n + 1)) > %s\n" % (counter, counter)


def game_folder(files, prefix="frontend-e2e-", mode=None):
    """A new folder holding files ({name: bytes}; None: no such file), with the folder's
    mode set when one is given."""
    folder = tempfile.mkdtemp(prefix=prefix)
    if mode is not None:
        os.chmod(folder, mode)
    for name, data in files.items():
        if data is not None:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    return folder


def read_file(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def run(script="", param=None, score=None, exe="frontend_ega", max_time=None, extra=(),
        capture=True, timeout=300):
    """Runs the program in a new folder. param and score are bytes to put there first
    (None: no file)."""
    folder = game_folder({"param.dat": param, "score.dat": score})
    script_path = os.path.join(folder, "input.script")
    with open(script_path, "w") as f:
        f.write(script)
    command = program(exe) + ["--headless", "--script", script_path]
    if capture:
        command += ["--capture", os.path.join(folder, "capture")]
    if max_time is not None:
        command += ["--max-time", str(max_time)]
    command += list(extra)
    completed = subprocess.run(command, cwd=folder, capture_output=True, text=True,
                               timeout=timeout)
    return Run(folder, completed)


def load_png(path):
    """Decodes an 8-bit indexed or RGB PNG: (width, height, rows of pixel values)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width, height, depth, ctype = 8, b"", 0, 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert depth == 8, "only 8-bit PNGs"
    channels = {3: 1, 2: 3, 0: 1, 6: 4}[ctype]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


def pixel(image, x, y):
    return image[2][y][x]


def first_frame_at_or_after(frames, ms):
    for n, t in frames:
        if t >= ms:
            return n, t
    return None
