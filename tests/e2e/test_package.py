"""The Debian package: scripts/package.sh builds it, it holds the installed files,
lintian finds no error in it, and installed with dpkg it gives a working launcher on the
PATH and a valid menu entry (then it is removed again)."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

import harness

PACKAGE = "orbalon-frontend"
# Debian's PATH for a user's session (/etc/login.defs), which holds /usr/games.
USER_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"
CONTENTS = [
    "./usr/games/frontend_ega", "./usr/games/frontend_cga", "./usr/games/frontend_launch",
    "./usr/games/standin_game",
    "./usr/share/applications/orbalon-frontend.desktop",
    "./usr/share/metainfo/org.example.orbalon_frontend.metainfo.xml",
    "./usr/share/man/man6/frontend_ega.6.gz", "./usr/share/man/man6/frontend_launch.6.gz",
    "./usr/share/doc/orbalon-frontend/copyright", "./usr/share/doc/orbalon-frontend/changelog.gz",
    "./usr/share/doc/orbalon-frontend/README.md", "./usr/share/doc/orbalon-frontend/FIDELITY.md",
    "./usr/share/orbalon-frontend/param.dat",
] + ["./usr/share/icons/hicolor/%dx%d/apps/orbalon-frontend.png" % (s, s)
     for s in (16, 22, 24, 32, 48, 64, 128, 256)]


def run(*command, **kwargs):
    return subprocess.run(list(command), capture_output=True, text=True, **kwargs)


def dpkg(*args):
    """dpkg, waiting while another installation holds its lock."""
    for _ in range(120):
        done = run("dpkg", *args, timeout=600)
        if done.returncode == 0 or "lock" not in done.stderr:
            return done
        time.sleep(5)
    return done


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="frontend-deb-")
        built = run(os.path.join(harness.SOURCE, "scripts", "package.sh"),
                    os.path.join(harness.BUILD, "package-build"), cls.out, timeout=1500)
        assert built.returncode == 0, built.stdout[-3000:] + built.stderr[-3000:]
        debs = [f for f in os.listdir(cls.out) if f.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.out, debs[0])

    def test_the_package_holds_the_installed_files(self):
        listed = run("dpkg-deb", "--contents", self.deb, timeout=60)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        paths = [line.split()[5] for line in listed.stdout.splitlines()]
        self.assertEqual([p for p in CONTENTS if p not in paths], [])
        fields = run("dpkg-deb", "--field", self.deb, "Depends", "Recommends", "Section",
                     timeout=60).stdout
        for library in ("libsdl2", "libfluidsynth", "libadplug", "libasound2", "libpng"):
            self.assertIn(library, fields)
        self.assertIn("Recommends: timgm6mb-soundfont", fields)
        self.assertIn("Section: games", fields)

    def test_lintian_finds_no_error(self):
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed (scripts/install-deps.sh installs it)")
        checked = run("lintian", self.deb, timeout=600)
        errors = [line for line in checked.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], checked.stdout)

    def test_installed_with_dpkg_it_plays_and_is_in_the_menu(self):
        if os.geteuid() != 0:
            self.skipTest("installing a package needs root")
        if run("dpkg-query", "-W", PACKAGE, timeout=60).returncode == 0:
            self.skipTest(PACKAGE + " is installed on this machine already; left as it is")
        installed = dpkg("-i", self.deb)
        try:
            self.assertEqual(installed.returncode, 0, installed.stderr)
            env = dict(os.environ, PATH=USER_PATH)
            launcher = shutil.which("frontend_launch", path=USER_PATH)
            self.assertEqual(launcher, "/usr/games/frontend_launch")
            # A first start in the player's own folder: a click chooses, the stand-in
            # plays, and the next start is closed in its name entry.
            home = tempfile.mkdtemp(prefix="frontend-home-")
            script = os.path.join(home, "s")
            with open(script, "w") as f:
                f.write("at 7000\nmouse 160 100\nbutton left down\nafter 100\nbutton left up\n")
            env.update(HOME=home)
            env.pop("XDG_DATA_HOME", None)
            args = []
            for a in ("--headless", "--script", script, "--max-time", "15000"):
                args += ["--frontend-arg", a]
            played = run("frontend_launch", *args, "--", "standin_game", "--score", "120",
                         cwd="/", env=env, timeout=120)
            self.assertEqual(played.returncode, 0, played.stderr)
            self.assertIn("Stand-in game: Zunari (character 3), portrait 2", played.stdout)
            self.assertTrue(os.path.isfile(
                os.path.join(home, ".local/share/orbalon-frontend/score.dat")))
            desktop = run("desktop-file-validate",
                          "/usr/share/applications/orbalon-frontend.desktop", timeout=60)
            self.assertEqual((desktop.returncode, desktop.stdout), (0, ""), desktop.stderr)
            metainfo = run("appstreamcli", "validate", "--no-net",
                           "/usr/share/metainfo/org.example.orbalon_frontend.metainfo.xml",
                           timeout=60)
            self.assertEqual(metainfo.returncode, 0, metainfo.stdout)
            self.assertEqual(run("man", "-w", "6", "frontend_launch", timeout=60).stdout.strip(),
                             "/usr/share/man/man6/frontend_launch.6.gz")
        finally:
            removed = dpkg("-r", PACKAGE)
            self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertFalse(os.path.exists("/usr/games/frontend_launch"))


if __name__ == "__main__":
    harness.main()
