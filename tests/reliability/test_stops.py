"""Runs stopped at random moments: an orderly stop (the host's time limit, a close
command, SIGTERM) always ends in the normal shut-down with both files valid; a SIGKILL
leaves each file either as it was or as the program wrote it, never cut short."""

import concurrent.futures
import os
import random
import signal
import subprocess
import time
import unittest

import runs
from runs import harness

RUNS = 50
# The runs are independent processes, each in a game folder of its own: a few at a time.
WORKERS = max(2, min(4, os.cpu_count() or 2))


def in_pool(job, cases):
    """job(case) for every case, WORKERS at a time; the results in the cases' order."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=WORKERS) as pool:
        return list(pool.map(job, cases))
def wait_for_handler(pid, signum, timeout_s=30):
    """Until the process catches signum (its SigCgt mask in /proc), so that a signal sent
    after this cannot meet the system's default action."""
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/status") as f:
                caught = next(int(line.split()[1], 16) for line in f if line.startswith("SigCgt:"))
        except (FileNotFoundError, StopIteration):
            caught = 0
        if caught & (1 << (signum - 1)):
            return
        time.sleep(0.001)
    raise AssertionError(f"process {pid} never set a handler for signal {signum}")


# The name while the script types it: "", A, AC, ACE, "ACE ", "ACE 7", a Backspace, "ACE Z".
TYPED_SO_FAR = [[], [20], [20, 22], [20, 22, 24], [20, 22, 24, 19], [20, 22, 24, 19, 7],
                [20, 22, 24, 19, 45]]


class OrderlyStops(unittest.TestCase, runs.FileChecks):
    def check_stopped_run(self, folder, done):
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertNoSanitizerReport(done.stderr)
        self.assertValidChoice(runs.read(folder, "param.dat"))
        self.assertValidTable(runs.read(folder, "score.dat"))
        self.assertOnlyGameFiles(folder)

    def test_stops_at_random_virtual_times(self):
        rng = random.Random(1701)
        # Anywhere from the start-up to well after the last scripted key; the table gets
        # its new row only when the stop comes after the name entry.
        cases = [(rng.randrange(0, runs.SCRIPT_END_MS + 3000), i % 2 == 1) for i in range(RUNS)]

        def stopped_run(case):
            stop_ms, by_close = case
            if by_close:
                text, stop_ms = runs.script(close_at=stop_ms)
            else:
                text = runs.SCRIPT
            folder, script_path = runs.game_folder(script=text)
            done = runs.run_in(folder, script_path, max_time=None if by_close else stop_ms)
            return stop_ms, by_close, folder, done

        for stop_ms, by_close, folder, done in in_pool(stopped_run, cases):
            with self.subTest(stop_ms=stop_ms, by_close=by_close):
                self.check_stopped_run(folder, done)
                score = runs.read(folder, "score.dat")
                if stop_ms > runs.NAME_ROW_AFTER_MS:
                    self.assertEqual(score[:11], runs.NAME_ROW)
                elif score != runs.SCORE or stop_ms >= 1500:
                    # A stop during the name entry keeps the score with the name typed so
                    # far (nothing before the typing starts at 1.5 s); one before the
                    # entry leaves the table as it was.
                    self.assertEqual(score[9:11], runs.NAME_ROW[9:11])
                    typed = list(score[:score.index(0xFF)])
                    self.assertIn(typed, TYPED_SO_FAR if stop_ms >= 1500 else [[]])
                    self.assertEqual(score[11:], runs.SCORE[:44])

    def test_sigterm_at_random_real_times(self):
        rng = random.Random(1702)
        # The program takes the signal once it has set up its handler, a few milliseconds
        # after the start (more on a loaded machine, or under a sanitizer): the delays
        # count from the moment the system says the handler is there.
        delays = [rng.uniform(0.0, 0.55) for _ in range(RUNS)]

        def terminated_run(delay):
            folder, script_path = runs.game_folder()
            p = subprocess.Popen(runs.command(script_path, max_time=100000000), cwd=folder,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            wait_for_handler(p.pid, signal.SIGTERM)
            time.sleep(delay)
            p.send_signal(signal.SIGTERM)
            _, stderr = p.communicate(timeout=60)
            return folder, subprocess.CompletedProcess([], p.returncode, "", stderr)

        for delay, (folder, done) in zip(delays, in_pool(terminated_run, delays)):
            with self.subTest(delay=round(delay, 3)):
                self.check_stopped_run(folder, done)


class Kills(unittest.TestCase, runs.FileChecks):
    def test_sigkill_leaves_old_or_new_files_whole(self):
        # A run that quits by itself; the kills are spread over its whole life, its
        # shut-down included.
        script = "at 1000\ntap esc\n"
        param = bytes([1, 0, 0, 1, 2])  # a first start: the intro, then the selection

        # The run's life as long as it lasts beside the other runs of the pool.
        def whole_run(_):
            folder, script_path = runs.game_folder(param=param, script=script)
            started = time.monotonic()
            done = runs.run_in(folder, script_path)
            return folder, done, time.monotonic() - started

        whole = in_pool(whole_run, range(WORKERS))
        life = max(seconds for _, _, seconds in whole)
        folder, done, _ = whole[0]
        self.assertEqual(done.returncode, 1, done.stderr)
        new_param = runs.read(folder, "param.dat")
        self.assertEqual(new_param, bytes([1, 1, 1, 2]))

        rng = random.Random(1703)
        delays = [rng.uniform(0, life * 1.3) for _ in range(RUNS)]

        def killed_run(delay):
            folder, script_path = runs.game_folder(param=param, script=script)
            p = subprocess.Popen(runs.command(script_path), cwd=folder,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(delay)
            p.kill()
            p.wait(timeout=60)
            return folder

        outcomes = {"old": 0, "new": 0}
        for delay, folder in zip(delays, in_pool(killed_run, delays)):
            with self.subTest(delay=round(delay, 4)):
                got_param = runs.read(folder, "param.dat")
                got_score = runs.read(folder, "score.dat")
                self.assertIn(got_param, (param, new_param))
                self.assertEqual(got_score, runs.SCORE)  # no entry: the same bytes again
                outcomes["old" if got_param == param else "new"] += 1
                # A kill between the write and the rename may leave the program's own
                # temporary file (the next run that writes the file clears it), never
                # anything in the game files' names.
                for name in os.listdir(folder):
                    if name not in ("param.dat", "score.dat"):
                        self.assertRegex(name, r"^\.(param|score)\.dat\.new-\d+$")
        self.assertGreater(outcomes["old"], 0)


if __name__ == "__main__":
    harness.main()
