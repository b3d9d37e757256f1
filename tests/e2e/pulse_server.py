"""A PulseAudio server of our own, for the tests and the benchmarks: a null sink (what is
played is consumed at the real rate) and its socket in a new folder, away from the
desktop's server."""

import os
import shutil
import subprocess
import tempfile
import time


def start(prefix):
    """The server's folder and process once its socket is there (PULSE_SERVER
    unix:FOLDER/native); None, with nothing left behind, when it did not start within
    10 s."""
    folder = tempfile.mkdtemp(prefix=prefix)
    env = dict(os.environ, XDG_RUNTIME_DIR=folder, HOME=folder)
    process = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
         "--use-pid-file=no", "--system=false", "-L", "module-null-sink",
         "-L", "module-native-protocol-unix socket=%s/native" % folder],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 10
    while not os.path.exists(os.path.join(folder, "native")):
        if time.time() > deadline or process.poll() is not None:
            stop(folder, process)
            return None
        time.sleep(0.05)
    return folder, process


def stop(folder, process):
    if process.poll() is None:
        process.terminate()
        process.wait(timeout=10)
    shutil.rmtree(folder, ignore_errors=True)
