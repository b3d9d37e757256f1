"""The front-end's pages in headless Chromium (Debian's chromium, chromium-driver and
python3-selenium), served from 127.0.0.1 by a server the test starts.

    python3 tests/web/test_pages.py DIST NATIVE_BUILD

DIST is build-web/dist; NATIVE_BUILD the folder with the native frontend_ega and
frontend_cga, whose headless captures the pages' must equal byte for byte."""

import base64
import functools
import http.server
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

DIST = NATIVE = None
FIRST_START = bytes([1, 0, 0, 0, 5])
PRESS_S = 0.12  # a player's key press
CLICK_S = 0.10  # and mouse click


def normal_start(last_score, sound=0xFF):
    return bytes([0]) + struct.pack("<H", last_score) + bytes([1, sound])


class Server:
    """dist/ and the test's own files beside it, on a port of 127.0.0.1."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="frontend-web-")
        for name in os.listdir(DIST):
            shutil.copy(os.path.join(DIST, name), self.root)
        handler = functools.partial(QuietHandler, directory=self.root)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def put(self, name, data):
        with open(os.path.join(self.root, name), "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)

    def close(self):
        self.httpd.shutdown()
        shutil.rmtree(self.root, ignore_errors=True)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def browser(profile, before_load=None, extra_flags=()):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1024,800", "--user-data-dir=" + profile,
                 *extra_flags):
        options.add_argument(flag)
    # Chromium starts as root only without its sandbox; players are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(executable_path=shutil.which("chromedriver") or
                                      "/usr/bin/chromedriver")
    driver = webdriver.Chrome(options=options, service=service)
    if before_load:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": before_load})
    return driver


def wait_for(driver, condition, timeout_s=60, what="the page"):
    end = time.monotonic() + timeout_s
    while time.monotonic() < end:
        value = driver.execute_script(condition)
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("%s: not within %d s: %s" % (what, timeout_s, condition))


def errors_in_console(driver):
    return [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE"]


def native_run(exe, script, files):
    """The native headless run: {relative path: bytes} of its captures and game folder."""
    folder = tempfile.mkdtemp(prefix="frontend-native-")
    game, capture = os.path.join(folder, "game"), os.path.join(folder, "capture")
    os.mkdir(game)
    for name, data in files.items():
        with open(os.path.join(game, name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "input.script"), "w") as f:
        f.write(script)
    r = subprocess.run([os.path.join(NATIVE, exe), "--headless", "--script",
                        os.path.join(folder, "input.script"), "--capture", capture, "--dir", game],
                       capture_output=True, timeout=120)
    found = {}
    for base, prefix in ((capture, "capture"), (game, "game")):
        for top, _, names in os.walk(base):
            for name in names:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    found[prefix + "/" + os.path.relpath(path, base)] = f.read()
    shutil.rmtree(folder)
    return r.returncode, found


class Pages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()
        cls.profile = tempfile.mkdtemp(prefix="frontend-chromium-")

    @classmethod
    def tearDownClass(cls):
        cls.server.close()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def open(self, page, before_load=None, profile=None):
        driver = browser(profile or tempfile.mkdtemp(prefix="frontend-chromium-", dir=self.profile),
                         before_load)
        self.addCleanup(driver.quit)
        driver.get(self.server.url + page)
        return driver

    def page_run(self, page, script, files):
        """The same run in the page's test hook: its captures and game folder."""
        self.server.put("input.script", script)
        for name, data in files.items():
            self.server.put(name, data)
        driver = self.open(page + "?script=input.script&files=" + ",".join(files))
        wait_for(driver, "return window.frontendTest && window.frontendTest.done", 180,
                 "the test run")
        code = driver.execute_script("return window.frontendTest.code")
        found = {}
        for path in driver.execute_script("return window.frontendTest.files"):
            data = base64.b64decode(driver.execute_script(
                "return window.frontendTest.read(arguments[0])", path))
            found[path.replace("/test/", "", 1)] = data
        self.assertEqual(errors_in_console(driver), [])
        return code, found

    def test_scripts_give_the_native_frames_sound_and_files(self):
        # The page has no MIDI synthesizer: the MPU-401 is off in both.
        cases = {
            # The first start: logo, title, the selection with its music (the mouse's: a
            # first start's input device), a move by the key pad and a choice by a click.
            "first start": ("device mpu off\nat 7000\ntap kp6\nat 7500\nmouse 250 10\n"
                            "at 8000\nbutton left down\nat 8100\nbutton left up\n"
                            "at 20000\nclose\n", {"param.dat": FIRST_START}),
            # A score for the table: a name typed, the table, the selection by the mouse.
            "name entry": ("device mpu off\nat 1000\ntype ab9\ntap enter\nat 4000\ntap space\nat 5500\n"
                           "mouse 250 10\nat 6000\nbutton left down\nat 6100\nbutton left up\n"
                           "at 20000\nclose\n",
                           {"param.dat": normal_start(600, sound=0)}),
        }
        for page, exe in (("index.html", "frontend_ega"), ("cga.html", "frontend_cga")):
            for name, (script, files) in cases.items():
                with self.subTest(page=page, case=name):
                    native_code, native = native_run(exe, script, files)
                    code, web = self.page_run(page, script, files)
                    self.assertEqual(code, native_code)
                    self.assertEqual(sorted(web), sorted(native))
                    self.assertGreater(len([p for p in native if p.endswith(".png")]), 5)
                    self.assertIn("capture/audio.wav", native)
                    for path in native:
                        self.assertTrue(web[path] == native[path], path + " differs")

    def press(self, driver, key):
        ActionChains(driver).key_down(key).pause(PRESS_S).key_up(key).perform()

    def click_screen(self, driver, x, y):
        """A click on screen pixel (x, y) of the picture, wherever the page put it."""
        canvas = driver.find_element(By.ID, "picture")
        r = driver.execute_script("const r = arguments[0].getBoundingClientRect();"
                                  "return [r.width, r.height];", canvas)
        dx = (x + 0.5) * r[0] / 320 - r[0] / 2
        dy = (y + 0.5) * r[1] / 200 - r[1] / 2
        (ActionChains(driver).move_to_element_with_offset(canvas, int(dx), int(dy))
         .click_and_hold().pause(CLICK_S).release().perform())

    def click_until(self, driver, x, y, state, timeout_s=40):
        """Clicks screen pixel (x, y) every second until the page is in `state` (a click
        in the intro ends it; one on the selection chooses)."""
        end = time.monotonic() + timeout_s
        while self.state(driver) != state:
            self.assertLess(time.monotonic(), end, "no %s after clicks at %d, %d" % (state, x, y))
            if self.state(driver) == "running":
                self.click_screen(driver, x, y)
            time.sleep(1)

    def state(self, driver):
        return driver.execute_script("return document.body.dataset.state")

    def wait_state(self, driver, state, timeout_s=60):
        wait_for(driver, "return document.body.dataset.state === %r" % state, timeout_s, state)

    def stored(self, driver, name):
        """A file of the page's game folder, which a page just loaded has only from its
        storage (IndexedDB); the bytes its download button saves. None when it has none."""
        data = driver.execute_script("""
            const bytes = Module.page.gameFile(arguments[0]);
            return bytes && btoa(String.fromCharCode.apply(null, bytes));""", name)
        return None if data is None else base64.b64decode(data)

    def test_a_whole_loop_by_keys_and_clicks_keeps_its_files(self):
        profile = tempfile.mkdtemp(prefix="frontend-chromium-", dir=self.profile)
        driver = self.open("index.html?score=600", profile=profile)
        self.wait_state(driver, "running")
        # The first start: the intro, then the selection (the mouse's), where a click on
        # character 5's third portrait chooses.
        time.sleep(6)
        self.click_until(driver, 250, 10, "stand-in")
        self.assertIn("Mentax", driver.find_element(By.ID, "panel").text)
        self.assertIn("Score: 600", driver.find_element(By.ID, "panel").text)
        button = driver.find_element(By.ID, "panel-button")
        ActionChains(driver).move_to_element(button).click_and_hold().pause(CLICK_S).release().perform()
        # Again: 600 points earn a place; the name typed, the table left, the selection
        # chosen by a click on character 5.
        self.wait_state(driver, "running")
        time.sleep(1.5)
        for key in "web":
            self.press(driver, key)
        self.press(driver, Keys.ENTER)
        time.sleep(2.5)
        self.press(driver, Keys.SPACE)
        time.sleep(2)
        self.click_until(driver, 250, 10, "stand-in", 20)
        self.assertIn("Mentax", driver.find_element(By.ID, "panel").text)
        self.assertEqual(errors_in_console(driver), [])
        driver.quit()
        # Chromium lets go of the profile when its last process has ended.
        end = time.monotonic() + 20
        while os.path.lexists(os.path.join(profile, "SingletonLock")) and time.monotonic() < end:
            time.sleep(0.1)

        # The files outlive the browser: a new one with the same profile reads them back.
        driver = browser(profile)
        self.addCleanup(driver.quit)
        driver.get(self.server.url + "index.html")
        self.wait_state(driver, "running")
        self.assertEqual(driver.find_element(By.ID, "message").text, "")
        score = self.stored(driver, "score.dat")
        self.assertEqual(score[:11], bytes([42, 24, 21] + [0xFF] * 6) + struct.pack("<H", 600))
        param = self.stored(driver, "param.dat")
        self.assertEqual(param[:3], bytes([0]) + struct.pack("<H", 600))
        self.assertEqual(errors_in_console(driver), [])

    def test_loaded_files_and_a_gamepad_as_stick_a(self):
        # A gamepad the page sees through the Gamepad API (headless Chromium has none).
        gamepad = ("const pad = {id: 'test pad', index: 0, connected: true, axes: [0, 0],"
                   " buttons: [{pressed: false}, {pressed: false}]};"
                   "window.testPad = pad; navigator.getGamepads = () => [pad];")
        folder = tempfile.mkdtemp(prefix="frontend-load-")
        self.addCleanup(shutil.rmtree, folder, True)
        param = os.path.join(folder, "param.dat")
        with open(param, "wb") as f:
            f.write(normal_start(0, sound=0xFF)[:3] + bytes([1, 0xFF]))  # the joystick
        driver = self.open("index.html", before_load=gamepad)
        self.wait_state(driver, "running")
        driver.find_element(By.ID, "load").send_keys(param)
        wait_for(driver, "return document.getElementById('message').textContent"
                 ".startsWith('Loaded param.dat')", 10, "the loaded file")
        # The first start ends with a click; the loaded param.dat then takes the stand-in's
        # place, and the next start is the joystick's.
        time.sleep(6)
        self.click_until(driver, 250, 10, "stand-in")
        driver.find_element(By.ID, "panel-button").click()
        self.wait_state(driver, "running")
        time.sleep(3)
        # Stick A to the right for a second moves column 1 to 3; button 2 chooses.
        driver.execute_script("testPad.axes = [1, 0]")
        time.sleep(1)
        driver.execute_script("testPad.axes = [0, 0]")
        time.sleep(1)
        driver.execute_script("testPad.buttons[1].pressed = true")
        time.sleep(CLICK_S)
        driver.execute_script("testPad.buttons[1].pressed = false")
        self.wait_state(driver, "stand-in", 10)
        self.assertIn("portrait 3", driver.find_element(By.ID, "panel").text)
        self.assertEqual(errors_in_console(driver), [])

    def test_a_refused_storage_is_one_line_and_the_run_goes_on(self):
        refuse = ("Object.defineProperty(window, 'indexedDB', {get() { throw new DOMException("
                  "'The user denied permission to access the database.', 'SecurityError'); }});")
        driver = self.open("index.html", before_load=refuse)
        self.wait_state(driver, "running")
        line = driver.find_element(By.ID, "message").text
        self.assertIn("keeps no files", line)
        self.assertIn("SecurityError", line)
        self.assertEqual(errors_in_console(driver), [])


if __name__ == "__main__":
    DIST, NATIVE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
