"""The web pages' figures in headless Chromium (Debian's chromium, chromium-driver and
python3-selenium), the site served from 127.0.0.1:

    /usr/bin/python3 bench/web_page.py [build-web/dist] [--loads 5] [--wait-s 20]

- download: each page with its code (the page, frontend-page.js, the stylesheet, the .js
  and the .wasm), gzip -9 compressed as a server would send it;
- first picture: from the navigation's start to the first picture that is not black on
  the canvas (the page's own mark), in a fresh profile each load;
- waiting CPU: the CPU time (utime + stime from /proc) of all of Chromium's processes over
  --wait-s seconds once the first start has settled on the selection screen with its FM
  music playing (Chromium allowed to sound without a click), as a share of one core;
- memory added: the PSS of all of Chromium's processes then, less that of the same
  browser showing an empty page.
Each figure is the median of --loads loads, with min and max."""

import argparse
import gzip
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import test_pages  # noqa: E402  (the server and the browser the tests use)

GOALS = {"first picture ms": 250, "waiting CPU %": 3, "memory added MB": 60,
         "download KiB": 512}
TICKS = os.sysconf("SC_CLK_TCK")


def processes_under(root):
    """root and every process below it."""
    children = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        children.setdefault(parent, []).append(int(pid))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def summed(pids, name, value):
    """The sum over pids of value(text of /proc/PID/name); a process gone by then adds 0."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/%s" % (pid, name)) as f:
                total += value(f.read())
        except OSError:
            pass
    return total


def cpu_ticks(pids):
    # utime and stime, fields 14 and 15 (the name in brackets is field 2).
    return summed(pids, "stat",
                  lambda text: sum(int(v) for v in text.rsplit(")", 1)[1].split()[11:13]))


def pss_kib(pids):
    return summed(pids, "smaps_rollup", lambda text: sum(
        int(line.split()[1]) for line in text.splitlines() if line.startswith("Pss:")))


def one_load(server, page, wait_s, settle_s=12):
    profile = tempfile.mkdtemp(prefix="frontend-bench-")
    test_pages_options = ["--autoplay-policy=no-user-gesture-required"]
    driver = test_pages.browser(profile, extra_flags=test_pages_options)
    try:
        root = driver.service.process.pid
        driver.get("about:blank")
        time.sleep(2)
        empty = pss_kib(processes_under(root))
        driver.get(server.url + page)
        test_pages.wait_for(driver, "return window.frontendFirstPictureMs !== undefined", 60)
        first = driver.execute_script("return window.frontendFirstPictureMs")
        time.sleep(settle_s)  # our intro, then the selection screen with its music
        pids = processes_under(root)
        before, start = cpu_ticks(pids), time.monotonic()
        time.sleep(wait_s)
        cpu = (cpu_ticks(processes_under(root)) - before) / TICKS / (time.monotonic() - start)
        added = pss_kib(processes_under(root)) - empty
        return first, 100 * cpu, added / 1024
    finally:
        driver.quit()


def line(name, values, unit):
    median = statistics.median(values)
    goal = GOALS.get(name)
    verdict = "" if goal is None else ("  ok" if median <= goal else "  MISSED") + \
        " (goal %s %s)" % (goal, unit)
    print("%-20s median %8.1f %s  (min %.1f, max %.1f)%s" %
          (name, median, unit, min(values), max(values), verdict))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dist", nargs="?", default="build-web/dist")
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--wait-s", type=float, default=20)
    args = parser.parse_args()
    test_pages.DIST = os.path.abspath(args.dist)
    server = test_pages.Server()
    try:
        for page, code in (("index.html", "frontend_ega"), ("cga.html", "frontend_cga")):
            files = [page, "frontend-page.js", "frontend.css", code + ".js", code + ".wasm"]
            size = 0
            for name in files:
                with open(os.path.join(args.dist, name), "rb") as f:
                    size += len(gzip.compress(f.read(), 9))
            print("%s:" % page)
            print("%-20s %8.1f KiB gzip-compressed (%s)" % ("download KiB", size / 1024,
                                                           ", ".join(files)))
            runs = [one_load(server, page, args.wait_s) for _ in range(args.loads)]
            line("first picture ms", [r[0] for r in runs], "ms")
            line("waiting CPU %", [r[1] for r in runs], "% of a core")
            line("memory added MB", [r[2] for r in runs], "MB")
    finally:
        server.close()


if __name__ == "__main__":
    main()
