"""The Debian package: scripts/package.sh builds it, it holds the installed files,
lintian has nothing to say of it even at its pedantic level, a second build from a copy
of the source in other folders gives the same bytes, and installed with dpkg it gives a
working launcher on the PATH and a valid menu entry (then it is removed again)."""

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
    "./usr/share/applications/invalid.orbalon.frontend.desktop",
    "./usr/share/metainfo/invalid.orbalon.frontend.metainfo.xml",
    "./usr/share/man/man6/frontend_ega.6.gz", "./usr/share/man/man6/frontend_launch.6.gz",
    "./usr/share/man/man5/orbalon-frontend-settings.5.gz",
    "./usr/share/doc/orbalon-frontend/copyright", "./usr/share/doc/orbalon-frontend/changelog.gz",
    "./usr/share/doc/orbalon-frontend/README.md.gz", "./usr/share/doc/orbalon-frontend/FIDELITY.md.gz",
    "./usr/share/games/orbalon-frontend/param.dat",
] + ["./usr/share/icons/hicolor/%dx%d/apps/invalid.orbalon.frontend.png" % (s, s)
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

    def test_lintian_has_nothing_to_say(self):
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed (scripts/install-deps.sh installs it)")
        checked = run("lintian", "-I", "--pedantic", self.deb, timeout=600)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(checked.stdout, "")

    def test_a_build_elsewhere_gives_the_same_bytes(self):
        # The source as it is (uncommitted changes too; its .git, for the commit's date)
        # copied to another folder, built in another build folder.
        elsewhere = tempfile.mkdtemp(prefix="frontend-deb-again-")
        source = os.path.join(elsewhere, "source")
        listed = run("git", "-C", harness.SOURCE, "ls-files", "-z", "--cached", "--others",
                     "--exclude-standard", timeout=60)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        for name in [".git"] + [n for n in listed.stdout.split("\0") if n]:
            origin = os.path.join(harness.SOURCE, name)
            if not os.path.lexists(origin):
                continue  # deleted in the working tree
            target = os.path.join(source, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            (shutil.copytree if os.path.isdir(origin) else shutil.copy2)(origin, target)
        out = os.path.join(elsewhere, "dist")
        built = run(os.path.join(source, "scripts", "package.sh"),
                    os.path.join(elsewhere, "build"), out, timeout=1500)
        self.assertEqual(built.returncode, 0, built.stdout[-3000:] + built.stderr[-3000:])
        again = os.path.join(out, os.path.basename(self.deb))
        with open(self.deb, "rb") as f, open(again, "rb") as g:
            same = f.read() == g.read()
        if not same:
            contents = [run("dpkg-deb", "--contents", deb, timeout=60).stdout
                        for deb in (self.deb, again)]
            self.assertEqual(contents[0], contents[1])
            self.fail("the two packages hold the same files with other bytes")
        shutil.rmtree(elsewhere)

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
                          "/usr/share/applications/invalid.orbalon.frontend.desktop", timeout=60)
            self.assertEqual((desktop.returncode, desktop.stdout), (0, ""), desktop.stderr)
            metainfo = run("appstreamcli", "validate", "--no-net",
                           "/usr/share/metainfo/invalid.orbalon.frontend.metainfo.xml",
                           timeout=60)
            self.assertEqual(metainfo.returncode, 0, metainfo.stdout)
            self.assertEqual(run("man", "-w", "6", "frontend_launch", timeout=60).stdout.strip(),
                             "/usr/share/man/man6/frontend_launch.6.gz")
            self.assertEqual(run("man", "-w", "5", "orbalon-frontend-settings",
                                 timeout=60).stdout.strip(),
                             "/usr/share/man/man5/orbalon-frontend-settings.5.gz")
        finally:
            removed = dpkg("-r", PACKAGE)
            self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertFalse(os.path.exists("/usr/games/frontend_launch"))


if __name__ == "__main__":
    harness.main()
