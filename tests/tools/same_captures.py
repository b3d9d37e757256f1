#!/usr/bin/env python3
"""Do two commits behave the same? Builds both (Linux, and the Windows cross-build run
under Wine), runs the same headless scripts on frontend_ega and frontend_cga of each with
--capture, and compares what every run leaves byte for byte: the exit code, param.dat,
score.dat, frames.csv and every frame, the shots, audio.wav, opl.dro, midi.mid and
speaker.csv. Each difference is one line; the exit code is 0 when there is none, 1 when
there are differences, 2 when a build or a run could not be made.

    tests/tools/same_captures.py BEFORE AFTER [--linux | --wine] [--work DIR] [--jobs N]
                                 [--case NAME]... [--list]

BEFORE and AFTER are any commits of this repository. Each is checked out in a temporary
worktree and built there: on Linux the two programs as the default preset builds them
(RelWithDebInfo); for Windows with the commit's own cmake/mingw-w64-x86_64.cmake and the
dependency prefix its scripts/build-windows.sh names in ~/.cache/orbalon-frontend (that
script is run whole first when the prefix is not there yet). The Windows programs run
under Wine as scripts/wine-run.sh runs them, in one Wine prefix made for the run. ccache
is used where it is installed. --work DIR keeps the builds and the runs' folders there
(a build found there whole is used again); by default everything is made in a
temporary folder and removed at the end, the runs of the differing cases kept.

The scripts are those of the whole-run tests in tests/e2e (intro, name entry, table,
selection with keys, mouse and stick, a stop, and each sound device: FM, MPU-401 with the
built-in synthesizer where the build has one, speaker, sound off); they are the same for
both commits, so a difference is the programs'.
"""

import argparse
import concurrent.futures
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
PROGRAMS = ("frontend_ega", "frontend_cga")
MAX_TIME_MS = 20000
END = 0xFF  # ends a name in score.dat


def row(glyphs, score):
    return bytes(glyphs + [END] * (9 - len(glyphs))) + struct.pack("<H", score)


# The table of tests/e2e/test_high_scores.py: one-letter names C..G, 900 down to 100.
SCORES = b"".join(row([22 + i], 900 - 200 * i) for i in range(5))


def first_start(sound, input_device=1):
    return bytes([1, 0, 0, input_device, sound])


def normal_start(last_score, input_device, sound):
    return bytes([0]) + struct.pack("<H", last_score) + bytes([input_device, sound])


def script(*lines):
    return "\n".join(lines) + "\n"


# name: (param.dat, script). Every case runs with SCORES as score.dat and --max-time.
CASES = {
    # tests/e2e/test_intro.py, test_sound.py: a first start with each sound setting, the
    # intro pictures and the selection, left with a stop key.
    "intro-fm": (first_start(1), script("at 9000", "shot selection.png", "tap esc")),
    "intro-mpu": (first_start(4), script("at 12000", "tap esc")),
    "intro-fm-mpu": (first_start(5), script("at 9000", "tap esc")),
    "intro-speaker": (first_start(0), script("at 9000", "tap esc")),
    "intro-off": (first_start(0xFF), script("at 9000", "tap esc")),
    # The intro left alone until the time limit.
    "intro-to-the-end": (first_start(1), ""),
    # tests/e2e/test_high_scores.py, wine_same_files.py: the name entry, the table and a
    # choice on the key pad.
    "name-entry": (normal_start(600, 1, 1), script(
        "at 1000", "type ab9", "shot entry.png", "tap enter", "at 4000", "shot table.png",
        "tap space", "at 6000", "press right", "at 6200", "release right", "at 7000",
        "tap space")),
    # A name with a Backspace, Shift and a letter past the field's end (a long name).
    "name-entry-edits": (normal_start(800, 0, 0), script(
        "at 1000", "type Ab", "tap backspace", "type cdefghijkl", "tap enter",
        "at 4000", "button left down", "after 100", "button left up", "at 6000",
        "mouse 150 60", "at 6500", "button left down")),
    # tests/e2e/test_name_entry_stops.py: the window closed while a name is typed.
    "name-entry-close": (normal_start(600, 1, 1), script("at 1000", "type cde", "at 3000",
                                                         "close")),
    # tests/e2e/test_high_scores.py: a score that earns no place; the table left.
    "table": (normal_start(42, 1, 1), script("at 3000", "shot table.png", "tap space",
                                             "at 5000", "tap space")),
    # tests/e2e/test_selection.py: the selection with each input device, and a stop.
    "keys": (first_start(0xFF), script(
        "at 8000", "press kp6", "after 600", "release kp6", "at 9500", "tap kp8",
        "at 10500", "tap space")),
    "keys-after-table": (normal_start(42, 1, 0), script(
        "at 3000", "press space", "after 150", "release space", "at 6000", "tap kp6",
        "after 500", "tap space")),
    "mouse": (normal_start(42, 0, 1), script(
        "at 3000", "button left down", "after 100", "button left up", "at 5000",
        "mouse 300 190", "at 5500", "mouse 20 20", "at 6000", "mouse 150 60", "at 6500",
        "button left down")),
    "stick": (normal_start(42, 1, 4), script(
        "device joystick-a on", "at 3000", "stickbutton a 1 down", "after 150",
        "stickbutton a 1 up", "at 5000", "stick a 100 0", "at 6000", "stick a 0 0",
        "at 6500", "stick a 0 -100", "at 6600", "stick a 0 0", "at 7500",
        "stickbutton a 2 down")),
    "no-mouse": (normal_start(42, 0, 0), script("device mouse off", "at 3000", "tap space",
                                                 "at 5000", "tap kp6", "at 6000",
                                                 "tap space")),
    "quit": (normal_start(42, 1, 1), script(
        "at 3000", "tap space", "at 5000", "tap kp8", "after 500", "tap kp8", "after 500",
        "tap kp6", "after 500", "tap esc")),
}


def say(message):
    print("same_captures: " + message, file=sys.stderr, flush=True)


class Failure(Exception):
    pass


def run_logged(command, log, **kwargs):
    with open(log, "w") as f:
        done = subprocess.run(command, stdout=f, stderr=subprocess.STDOUT, **kwargs)
    if done.returncode != 0:
        with open(log) as f:
            tail = f.readlines()[-20:]
        sys.stderr.write("".join(tail))
        raise Failure("%s failed (exit %d; the log: %s)" % (command[0], done.returncode, log))


def git(*args):
    return subprocess.run(["git", "-C", REPO] + list(args), check=True, capture_output=True,
                          text=True).stdout.strip()


class Build:
    """One commit's programs for one system, built in WORK/<system>-<commit>."""

    def __init__(self, work, commit, system, jobs):
        self.commit = commit
        self.system = system
        self.jobs = jobs
        self.work = work
        self.dir = os.path.join(work, "%s-%s" % (system, commit[:12]))
        self.suffix = ".exe" if system == "windows" else ""

    def program(self, exe):
        return os.path.join(self.dir, exe + self.suffix)

    def built(self):
        return os.path.exists(os.path.join(self.dir, "built"))

    def source(self):
        src = os.path.join(self.work, "src-" + self.commit[:12])
        if not os.path.exists(os.path.join(src, ".git")):
            git("worktree", "add", "--detach", "--force", src, self.commit)
        return src

    def make(self):
        if self.built():
            say("%s build of %s in %s used again" % (self.system, self.commit[:12], self.dir))
            return
        src = self.source()
        os.makedirs(self.dir, exist_ok=True)
        log = os.path.join(self.dir, "build.log")
        env = dict(os.environ)
        flags = []
        if shutil.which("ccache"):
            flags.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
            # The worktrees' own folders do not keep the cache from matching.
            env.update(CCACHE_BASEDIR=self.work, CCACHE_NOHASHDIR="1")
        say("building %s for %s in %s" % (self.commit[:12], self.system, self.dir))
        tree = os.path.join(self.dir, "tree")
        if self.system == "linux":
            flags += ["-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DFRONTEND_WERROR=ON"]
        else:
            deps = windows_prefix(src)
            if not os.path.exists(os.path.join(deps, "stamp")):
                say("no Windows dependencies in %s: running that commit's "
                    "scripts/build-windows.sh for them" % deps)
                run_logged([os.path.join(src, "scripts", "build-windows.sh")],
                           os.path.join(self.dir, "build-windows.log"),
                           env=dict(env, FRONTEND_JOBS=str(self.jobs)))
            env["FRONTEND_WINDOWS_PREFIX"] = deps
            flags += ["-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(src, "cmake",
                                                                "mingw-w64-x86_64.cmake"),
                      "-DFRONTEND_WINDOWS_PREFIX=" + deps,
                      "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DFRONTEND_WERROR=ON"]
        run_logged(["cmake", "-S", src, "-B", tree] + flags, log, env=env)
        run_logged(["cmake", "--build", tree, "-j", str(self.jobs), "--target"] +
                   list(PROGRAMS), log + ".build", env=env)
        for exe in PROGRAMS:
            shutil.copy2(os.path.join(tree, exe + self.suffix), self.program(exe))
        open(os.path.join(self.dir, "built"), "w").close()


def windows_prefix(src):
    """The dependency prefix the commit's scripts/build-windows.sh builds and uses: its
    lines from its second part up to the one that names the prefix, run on their own."""
    script = os.path.join(src, "scripts", "build-windows.sh")
    with open(script) as f:
        lines = f.read().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("# --- 2."))
    end = next(i for i, line in enumerate(lines) if line.startswith("deps="))
    body = "\n".join(['set -euo pipefail', 'here="%s"' % src,
                      'toolchain="$here/cmake/mingw-w64-x86_64.cmake"'] +
                     lines[start:end + 1] + ['echo "$deps"'])
    return subprocess.run(["bash", "-c", body, script], check=True, capture_output=True,
                          text=True).stdout.strip()


def remove_worktrees(work):
    for name in os.listdir(work):
        if name.startswith("src-"):
            git("worktree", "remove", "--force", os.path.join(work, name))


class Runner:
    def __init__(self, work):
        self.work = work
        self.home = tempfile.mkdtemp(prefix="home-", dir=work)
        self.wine_prefix = os.path.join(work, "wine")

    def env(self):
        env = dict(os.environ)
        # Settings, measured SoundFont gains and SoundFonts of the user's are not read.
        for name in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
            env[name] = os.path.join(self.home, name.lower())
        env["FRONTEND_NO_MESSAGE_BOX"] = "1"
        env["FRONTEND_WINEPREFIX"] = self.wine_prefix
        return env

    def run(self, build, exe, case, folder):
        param, text = CASES[case]
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name, data in (("param.dat", param), ("score.dat", SCORES),
                           ("input.script", text.encode())):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        command = [build.program(exe)]
        if build.system == "windows":
            command = [os.path.join(REPO, "scripts", "wine-run.sh")] + command
        command += ["--headless", "--script", "input.script", "--capture", "capture",
                    "--max-time", str(MAX_TIME_MS)]
        done = subprocess.run(command, cwd=folder, env=self.env(), capture_output=True,
                              timeout=600)
        with open(os.path.join(folder, "exit-code"), "w") as f:
            f.write("%d\n" % done.returncode)
        with open(os.path.join(folder, "stderr"), "wb") as f:
            f.write(done.stderr)


def files_of(folder):
    names = []
    for root, _, files in os.walk(folder):
        for f in files:
            if f != "input.script":
                names.append(os.path.relpath(os.path.join(root, f), folder))
    return sorted(names)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def first_difference(a, b):
    n = min(len(a), len(b))
    for i in range(n):
        if a[i] != b[i]:
            return i
    return n


def wav_data(data):
    """The sample bytes of a wave file (its data chunk), or None."""
    at = 12
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"data":
            return data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    return None


def describe_wav(a, b):
    """How two captures of 16-bit stereo 48 kHz sound differ, in seconds of sound."""
    da, db = wav_data(a), wav_data(b)
    if da is None or db is None:
        return None
    seconds = lambda n: n / 4 / 48000  # noqa: E731
    line = "%.3f s and %.3f s of sound" % (seconds(len(da)), seconds(len(db)))
    at = first_difference(da, db)
    if da == db:
        return line + ", the same samples (the header differs)"
    if at == min(len(da), len(db)):
        return line + ", the same samples for the shorter's whole length"
    return line + ", first difference at %.4f s" % seconds(at)


def describe(name, a, b):
    """One line on how file name differs between before (a) and after (b)."""
    if name in ("exit-code",):
        return "exit code %s before, %s after" % (a.decode().strip(), b.decode().strip())
    if name == "stderr" or name.endswith(".csv"):
        la, lb = a.decode(errors="replace").splitlines(), b.decode(errors="replace").splitlines()
        i = first_difference(la, lb)
        line_a = la[i] if i < len(la) else "(none)"
        line_b = lb[i] if i < len(lb) else "(none)"
        return "%s: %d and %d lines; line %d %r before, %r after" % (
            name, len(la), len(lb), i + 1, line_a[:80], line_b[:80])
    at = first_difference(a, b)
    line = "%s: %d and %d bytes, first difference at byte %d" % (name, len(a), len(b), at)
    if name.endswith(".wav"):
        sound = describe_wav(a, b)
        if sound:
            line = "%s: %s" % (name, sound)
    return line


def compare(before, after):
    """The lines that say how two runs' folders differ."""
    lines = []
    names_a, names_b = files_of(before), files_of(after)
    frames_differ, frames_total = [], 0
    for name in sorted(set(names_a) | set(names_b)):
        if name not in names_b:
            lines.append("%s only before" % name)
            continue
        if name not in names_a:
            lines.append("%s only after" % name)
            continue
        a, b = read(os.path.join(before, name)), read(os.path.join(after, name))
        is_frame = name.startswith(os.path.join("capture", "frames") + os.sep)
        frames_total += is_frame
        if a == b:
            continue
        if is_frame:
            frames_differ.append(os.path.basename(name))
        else:
            lines.append(describe(name, a, b))
    if frames_differ:
        lines.append("capture/frames: %d of the %d frames both have differ (%s)" % (
            len(frames_differ), frames_total, ", ".join(frames_differ[:5]) +
            (", ..." if len(frames_differ) > 5 else "")))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("before", nargs="?")
    parser.add_argument("after", nargs="?")
    systems = parser.add_mutually_exclusive_group()
    systems.add_argument("--linux", action="store_true", help="the Linux builds only")
    systems.add_argument("--wine", action="store_true", help="the Windows builds only")
    parser.add_argument("--work", help="keep builds and runs in this folder")
    parser.add_argument("--jobs", type=int, default=3, help="build jobs and runs at once")
    parser.add_argument("--case", action="append", choices=sorted(CASES),
                        help="run this case only (again for more)")
    parser.add_argument("--list", action="store_true", help="list the cases and exit")
    args = parser.parse_args()
    if args.list:
        for name, (param, text) in CASES.items():
            print("%-18s param.dat %s; %s" % (name, param.hex(" "),
                                             "; ".join(text.splitlines()) or "(no input)"))
        return 0
    if not args.before or not args.after:
        parser.error("BEFORE and AFTER are needed")
    systems = ["linux"] if args.linux else ["windows"] if args.wine else ["linux", "windows"]
    cases = args.case or list(CASES)
    try:
        commits = [git("rev-parse", "--verify", c + "^{commit}") for c in (args.before,
                                                                          args.after)]
    except subprocess.CalledProcessError as e:
        print("same_captures: not a commit: %s" % e.stderr.strip(), file=sys.stderr)
        return 2
    keep = args.work is not None
    work = os.path.abspath(args.work) if keep else tempfile.mkdtemp(prefix="same-captures-")
    os.makedirs(work, exist_ok=True)
    runner = Runner(work)
    differences, outcome = 0, 0
    try:
        for system in systems:
            builds = [Build(work, c, system, args.jobs) for c in commits]
            for b in builds:
                b.make()
            jobs = []
            for side, b in zip(("before", "after"), builds):
                for case in cases:
                    for exe in PROGRAMS:
                        folder = os.path.join(work, "runs", system, case, exe, side)
                        jobs.append((b, exe, case, folder))
            say("%d %s runs" % (len(jobs), system))
            with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
                list(pool.map(lambda job: runner.run(*job), jobs))
            for case in cases:
                for exe in PROGRAMS:
                    folder = os.path.join(work, "runs", system, case, exe)
                    lines = compare(os.path.join(folder, "before"),
                                    os.path.join(folder, "after"))
                    for line in lines:
                        print("%s %s %s: %s" % (system, case, exe, line), flush=True)
                    differences += len(lines)
                    if not lines and not keep:
                        shutil.rmtree(folder)
            say("%s: %d runs on each side, %s" % (
                system, len(cases) * len(PROGRAMS),
                "%d differences so far" % differences if differences else "the same bytes"))
        outcome = 1 if differences else 0
    except (Failure, subprocess.SubprocessError, OSError) as e:
        say(str(e))
        outcome = 2
    finally:
        remove_worktrees(work)
        if not keep:
            shutil.rmtree(runner.home, ignore_errors=True)
            shutil.rmtree(runner.wine_prefix, ignore_errors=True)
            for name in os.listdir(work):
                if name != "runs":
                    shutil.rmtree(os.path.join(work, name), ignore_errors=True)
            if differences:
                say("the differing runs are kept in %s" % os.path.join(work, "runs"))
            else:
                shutil.rmtree(work, ignore_errors=True)
    return outcome


if __name__ == "__main__":
    sys.exit(main())
