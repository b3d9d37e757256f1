"""js-dos beside our pages, measured as bench/web_page.py measures them, in the same
headless Chromium (Debian's chromium, chromium-driver and python3-selenium):

    /usr/bin/python3 bench/jsdos_page.py [--loads 5] [--wait-s 20]

It installs npm's `js-dos` and `emulators` (the versions below) into bench/.jsdos/, a
folder of its own that git ignores, builds our DOS program dos/wait.asm with MUSIC=1 (nasm):
a red picture in mode 13h, a 500 Hz timer, a halt between ticks until a key comes, as a menu
waits, and three OPL voices playing four notes a second. Two pages run it from 127.0.0.1:
- emulators: the `emulators` package alone with its DOSBox core in a worker
  (`dosboxWorker`), its frames put on a 2D canvas and its sound through Web Audio, the
  plainest page js-dos can be;
- js-dos: the `js-dos` player with its whole interface (kiosk, no cloud), the program in a
  .jsdos bundle.
Figures, each the median of --loads loads with min and max:
- first picture: from the navigation's start to the first frame from the emulator that
  shows the program's red picture (the emulator's frame callback; the frame is painted
  right after it);
- waiting CPU: utime + stime of all of Chromium's processes over --wait-s seconds, 8 s
  after the first picture, the music playing (Chromium allowed to sound without a click),
  as a share of one core;
- memory added: their PSS then, less that of the same browser showing an empty page;
- download: the files each page fetches, gzip -9 compressed, before the DOS program."""

import argparse
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import web_page  # noqa: E402  (the readings, the server and the browser of our pages' bench)

PACKAGES = ["js-dos@8.4.1", "emulators@8.4.2"]
DOSBOX_CONF = """[sdl]
autolock=false
[cpu]
core=auto
cycles=auto
[sblaster]
sbtype=sb16
oplmode=auto
[autoexec]
mount c .
c:
music.com
"""

# The first frame of the DOS program's own picture (its middle red; DOSBox's text before
# it is not black either), in performance.now() from the navigation's start.
MARK = """
function markFrame(rgb, rgba) {
  if (window.frontendFirstPictureMs !== undefined) return;
  const data = rgba || rgb, size = rgba ? 4 : 3;
  if (!data || data.length < 320 * 200 * size) return;
  const middle = (100 * 320 + 160) * size;
  if (data[middle] > 200 && data[middle + 1] < 60 && data[middle + 2] < 60)
    window.frontendFirstPictureMs = performance.now();
}
"""

PLAIN = """<!doctype html><meta charset="utf-8"><title>emulators</title>
<canvas id="c" width="320" height="200" style="width:640px;height:400px"></canvas>
<script src="emulators.js"></script>
<script>%s
emulators.pathPrefix = "./";
const canvas = document.getElementById("c"), context = canvas.getContext("2d");
fetch("music.com").then(r => r.arrayBuffer()).then(program => emulators.dosboxWorker([
  {path: "music.com", contents: new Uint8Array(program)},
  {dosboxConf: %s, jsdosConf: {version: "8"}}])).then(ci => {
  const audio = new AudioContext({sampleRate: ci.soundFrequency() || 44100});
  let next = 0;
  ci.events().onSoundPush(samples => {
    const buffer = audio.createBuffer(1, samples.length, audio.sampleRate);
    buffer.getChannelData(0).set(samples);
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    next = Math.max(next, audio.currentTime + 0.05);
    source.start(next);
    next += samples.length / audio.sampleRate;
  });
  ci.events().onFrameSize((w, h) => { canvas.width = w; canvas.height = h; });
  ci.events().onFrame((rgb, rgba) => {
    markFrame(rgb, rgba);
    const w = ci.width(), h = ci.height(), image = context.createImageData(w, h);
    if (rgba) {
      image.data.set(rgba.subarray(0, w * h * 4));
    } else {
      for (let i = 0, j = 0; i < w * h; ++i, j += 3) {
        image.data[4 * i] = rgb[j]; image.data[4 * i + 1] = rgb[j + 1];
        image.data[4 * i + 2] = rgb[j + 2]; image.data[4 * i + 3] = 255;
      }
    }
    context.putImageData(image, 0, 0);
  });
});
</script>
"""

FULL = """<!doctype html><meta charset="utf-8"><title>js-dos</title>
<link rel="stylesheet" href="js-dos.css">
<div id="dos" style="width:640px;height:480px"></div>
<script src="js-dos.js"></script>
<script>%s
Dos(document.getElementById("dos"), {
  url: "music.jsdos", pathPrefix: "./", autoStart: true, kiosk: true, noCloud: true,
  onEvent: (event, ci) => { if (event === "ci-ready") ci.events().onFrame(markFrame); },
});
</script>
"""


def install(folder):
    """The two packages in folder/node_modules, installed once."""
    modules = os.path.join(folder, "node_modules")
    stamp = os.path.join(folder, "installed")
    if os.path.exists(stamp) and open(stamp).read() == " ".join(PACKAGES):
        return modules
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["npm", "install", "--prefix", folder, "--no-save", "--no-audit",
                    "--no-fund", "--ignore-scripts", *PACKAGES], check=True,
                   stdout=subprocess.DEVNULL)
    with open(stamp, "w") as f:
        f.write(" ".join(PACKAGES))
    return modules


def make_site(modules, site):
    """Both pages and what they load, flat in site/; the files each page fetches."""
    program = os.path.join(site, "music.com")
    subprocess.run(["nasm", "-f", "bin", "-DMUSIC=1", "-o", program,
                    os.path.join(HERE, "dos", "wait.asm")], check=True)
    with zipfile.ZipFile(os.path.join(site, "music.jsdos"), "w") as bundle:
        bundle.writestr(".jsdos/dosbox.conf", DOSBOX_CONF)
        bundle.write(program, "music.com")
    cores = os.path.join(modules, "js-dos", "dist", "emulators")
    for name in os.listdir(cores):
        if os.path.isfile(os.path.join(cores, name)) and not name.endswith((".map", ".symbols")):
            shutil.copy(os.path.join(cores, name), site)
    for name in ("js-dos.js", "js-dos.css"):
        shutil.copy(os.path.join(modules, "js-dos", "dist", name), site)
    with open(os.path.join(site, "emulators.html"), "w") as f:
        f.write(PLAIN % (MARK, json.dumps(DOSBOX_CONF)))
    with open(os.path.join(site, "js-dos.html"), "w") as f:
        f.write(FULL % MARK)
    return {"emulators.html": ["emulators.html", "emulators.js", "wdosbox.js", "wdosbox.wasm"],
            "js-dos.html": ["js-dos.html", "js-dos.js", "js-dos.css", "emulators.js",
                            "wdosbox.js", "wdosbox.wasm", "wlibzip.js", "wlibzip.wasm"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--loads", type=int, default=5)
    parser.add_argument("--wait-s", type=float, default=20)
    args = parser.parse_args()
    for tool in ("npm", "nasm"):
        if shutil.which(tool) is None:
            sys.exit("jsdos_page.py: needs %s" % tool)
    modules = install(os.path.join(HERE, ".jsdos"))
    site = tempfile.mkdtemp(prefix="frontend-jsdos-")
    try:
        pages = make_site(modules, site)
        web_page.test_pages.DIST = site
        server = web_page.test_pages.Server()
        try:
            for page, files in pages.items():
                size = sum(len(gzip.compress(open(os.path.join(site, n), "rb").read(), 9))
                           for n in files)
                print("%s:" % page)
                print("%-20s %8.1f KiB gzip-compressed (%s)" % ("download KiB", size / 1024,
                                                               ", ".join(files)))
                runs = [web_page.one_load(server, page, args.wait_s, settle_s=8)
                        for _ in range(args.loads)]
                web_page.line("first picture ms", [r[0] for r in runs], "ms")
                web_page.line("waiting CPU %", [r[1] for r in runs], "% of a core")
                web_page.line("memory added MB", [r[2] for r in runs], "MB")
        finally:
            server.close()
    finally:
        shutil.rmtree(site, ignore_errors=True)


if __name__ == "__main__":
    main()
