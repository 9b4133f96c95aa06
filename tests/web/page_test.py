#!/usr/bin/python3
"""The page in Chromium (headless, driven by chromedriver): files given as a user gives
them (the file input and a drop), the pictures it draws against the native decoder, the
MAG, PNG and BMP files it saves against the native tool's, the messages of refused files,
keyboard use, both languages, and no request after the page has loaded.

Environment: DIST (web/dist), KORUMI_TOOL, KORUMI_TEST_DATA, OUT (where the screenshot
and the scratch files go).
"""
import base64
import functools
import http.server
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

DIST = os.environ["DIST"]
TOOL = os.environ["KORUMI_TOOL"]
DATA = os.environ["KORUMI_TEST_DATA"]
OUT = os.environ["OUT"]
WORK = os.path.join(OUT, "page")

# The texts typed in the page and given to the tool.
MACHINE, USER, COMMENT = "PC98", "はなこ", "ページから「テスト」"


def tool(*args):
    run = subprocess.run([TOOL, *args], capture_output=True, env={**os.environ, "LC_ALL": "C.UTF-8"})
    if run.returncode != 0:
        raise AssertionError(run.stderr.decode())
    return run


def tool_reason(*args):
    """The reason of the tool's message "korumi: FILE: REASON"."""
    run = subprocess.run([TOOL, *args], capture_output=True, env={**os.environ, "LC_ALL": "C.UTF-8"})
    assert run.returncode != 0
    return run.stderr.decode().strip().splitlines()[0].split(": ", 2)[2]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


def after_comment(mag):
    """The bytes from the 0x1A that ends the comment on."""
    return mag[mag.index(b"\x1a", 30):]


def expected_rgba(bmp_path):
    """The pixels of a BMP the native decoder wrote, as RGBA."""
    image = Image.open(bmp_path)
    return image.convert("RGBA").tobytes(), image.size


class Server:
    """web/dist on 127.0.0.1 at a free port; every path asked for is kept."""

    def __init__(self):
        self.paths = []
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                server.paths.append(self.path)

        handler = functools.partial(Handler, directory=DIST)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def chromium(profile, language):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1280,1600", "--lang=" + language,
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.add_experimental_option("prefs", {"intl.accept_languages": language})
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


# Saves are captured where the page hands them to the browser: the Blob of each object
# URL, and the name of the download link, which is not followed.
CAPTURE = """
window.saved = [];
const make = URL.createObjectURL;
URL.createObjectURL = (blob) => { window.saved.push({ blob }); return make.call(URL, blob); };
HTMLAnchorElement.prototype.click = function () { window.saved[window.saved.length - 1].name = this.download; };
"""

SAVED_BYTES = """
const done = arguments[arguments.length - 1];
const entry = window.saved[arguments[0]];
entry.blob.arrayBuffer().then((b) => {
  let s = ""; const u = new Uint8Array(b);
  for (let i = 0; i < u.length; i++) s += String.fromCharCode(u[i]);
  done([entry.name, btoa(s)]);
});
"""

CANVAS = """
const card = [...document.querySelectorAll('.card')].find((c) => c.dataset.name === arguments[0]);
const canvas = card.querySelector('canvas');
const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
let s = ""; for (let i = 0; i < data.length; i++) s += String.fromCharCode(data[i]);
const style = getComputedStyle(canvas);
return [canvas.width, canvas.height, btoa(s), style.width, style.height, style.imageRendering];
"""

DROP = """
const files = arguments[0].map(([name, b64]) => {
  const s = atob(b64); const u = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) u[i] = s.charCodeAt(i);
  return new File([u], name);
});
const data = new DataTransfer();
files.forEach((f) => data.items.add(f));
const zone = document.getElementById('drop');
zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
zone.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
"""


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(WORK, exist_ok=True)
        cls.server = Server()
        cls.profile = tempfile.mkdtemp(prefix="korumi-chromium-")
        cls.driver = chromium(cls.profile, "en-US")
        cls.driver.set_script_timeout(30)
        cls.files = cls.make_inputs()
        started = time.monotonic()
        cls.driver.get(cls.server.url)
        WebDriverWait(cls.driver, 30).until(
            lambda d: d.find_element(By.ID, "status").text == "Ready.")
        cls.load_seconds = time.monotonic() - started
        cls.paths_at_load = list(cls.server.paths)
        cls.driver.execute_script(CAPTURE)
        for field, text in (("machine", MACHINE), ("user", USER), ("comment", COMMENT)):
            cls.driver.find_element(By.ID, field).send_keys(text)
        # Chosen with the file input, then dropped.
        chosen = ["rose.mag", "logo.mag", "tall.mag", "wizard_61x77_4bit.bmp"]
        dropped = ["pillow_13x9_24bit.bmp", "rose_70x46_24bit.bmp", "rose_70x46_rle8.bmp",
                   "made_23x13_16bit_565.bmp", "pillow_rgb.png", "pillow_rgba_transparent.png",
                   "cut.mag", "notes.txt"]
        cls.driver.find_element(By.ID, "files").send_keys("\n".join(cls.files[n] for n in chosen))
        cls.wait_for_cards(len(chosen))
        cls.driver.execute_script(DROP, [[n, base64.b64encode(read(cls.files[n])).decode()]
                                         for n in dropped])
        cls.wait_for_cards(len(chosen) + len(dropped))
        cls.driver.execute_script("window.scrollTo(0, 0)")
        cls.driver.save_screenshot(os.path.join(OUT, "page.png"))

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.stop()
        shutil.rmtree(cls.profile, ignore_errors=True)

    @classmethod
    def make_inputs(cls):
        files = {}
        texts = ["--machine", MACHINE, "--user", USER, "--memo", COMMENT]
        for name, source in (("rose.mag", "rose_70x46_8bit.bmp"), ("logo.mag", "logo_160x120_4bit.bmp")):
            files[name] = os.path.join(WORK, name)
            tool("tomag", "-f", *texts, "-o", files[name], os.path.join(DATA, source))
        # A 200-line picture: the tool's file with screen_mode bit 0 set.
        mag = bytearray(read(files["rose.mag"]))
        mag[mag.index(b"\x1a", 30) + 1 + 3] |= 0x01
        files["tall.mag"] = write(os.path.join(WORK, "tall.mag"), bytes(mag))
        files["cut.mag"] = write(os.path.join(WORK, "cut.mag"), bytes(mag[:len(mag) // 2]))
        files["notes.txt"] = write(os.path.join(WORK, "notes.txt"), "not a picture\n".encode())
        for name in ("wizard_61x77_4bit.bmp", "rose_70x46_24bit.bmp", "rose_70x46_rle8.bmp"):
            files[name] = os.path.join(DATA, name)
        files["made_23x13_16bit_565.bmp"] = os.path.join(DATA, "bmp_kinds",
                                                         "made_23x13_16bit_565.bmp")
        files["pillow_13x9_24bit.bmp"] = os.path.join(DATA, "variants", "pillow_13x9_24bit.bmp")
        for name in ("pillow_rgb.png", "pillow_rgba_transparent.png"):
            files[name] = os.path.join(DATA, "png", name)
        return files

    @classmethod
    def wait_for_cards(cls, count):
        WebDriverWait(cls.driver, 60).until(lambda d: len(d.find_elements(
            By.CSS_SELECTOR, ".card[data-state]")) >= count)

    def card(self, name):
        for card in self.driver.find_elements(By.CSS_SELECTOR, ".card"):
            if card.get_attribute("data-name") == name:
                return card
        self.fail("no card of " + name)

    def save(self, name, label):
        """Presses the card's button `label` and returns the name and bytes saved."""
        before = self.driver.execute_script("return window.saved.length")
        button = [b for b in self.card(name).find_elements(By.TAG_NAME, "button") if b.text == label]
        self.assertEqual(len(button), 1, label)
        button[0].click()
        WebDriverWait(self.driver, 30).until(
            lambda d: d.execute_script("return window.saved.length") > before
            and d.execute_script("return !!window.saved[arguments[0]].name", before))
        saved_name, data = self.driver.execute_async_script(SAVED_BYTES, before)
        return saved_name, base64.b64decode(data)

    def test_pictures_drawn_as_the_native_decoder_decodes_them(self):
        for name, tall in (("rose.mag", False), ("logo.mag", False), ("tall.mag", True)):
            with self.subTest(name):
                bmp = os.path.join(WORK, name + ".bmp")
                tool("tobmp", "-f", "-o", bmp, self.files[name])
                rgba, (width, height) = expected_rgba(bmp)
                w, h, pixels, css_w, css_h, rendering = self.driver.execute_script(CANVAS, name)
                self.assertEqual((w, h), (width, height))
                self.assertEqual(base64.b64decode(pixels), rgba)
                self.assertEqual(float(css_h[:-2]) / float(css_w[:-2]), (2 if tall else 1) * h / w)
                self.assertEqual(rendering, "pixelated")

    def test_header_texts_shown(self):
        facts = self.card("rose.mag").find_element(By.CLASS_NAME, "facts").text
        for text in (MACHINE, USER, COMMENT, "70 × 46"):
            self.assertIn(text, facts)

    def test_saved_png_and_bmp_are_the_tools(self):
        for name in ("rose.mag", "logo.mag", "tall.mag"):
            with self.subTest(name):
                saved_name, png = self.save(name, "Save PNG")
                self.assertEqual(saved_name, name[:-4] + ".png")
                native = os.path.join(WORK, name + ".png")
                tool("topng", "-f", "-o", native, self.files[name])
                mine, theirs = Image.open(io.BytesIO(png)), Image.open(native)
                self.assertEqual(mine.mode, "P")
                self.assertEqual(mine.getpalette(), theirs.getpalette())
                self.assertEqual(mine.tobytes(), theirs.tobytes())
                self.assertEqual(png[24], read(native)[24], "bit depth")
                self.assertEqual(mine.info.get("dpi") is None, theirs.info.get("dpi") is None)

                saved_name, bmp = self.save(name, "Save BMP")
                self.assertEqual(saved_name, name[:-4] + ".bmp")
                native = os.path.join(WORK, name + ".native.bmp")
                tool("tobmp", "-f", "-o", native, self.files[name])
                self.assertEqual(bmp, read(native))

    def test_saved_mag_is_the_tools(self):
        texts = ["--machine", MACHINE, "--user", USER, "--memo", COMMENT]
        # The BMP variants by the codec's own reader, never the browser's: RLE8 keeps the
        # file's palette, 16-bit pixels get the tool's.
        for name in ("wizard_61x77_4bit.bmp", "pillow_13x9_24bit.bmp", "rose_70x46_rle8.bmp",
                     "made_23x13_16bit_565.bmp", "pillow_rgb.png", "pillow_rgba_transparent.png"):
            with self.subTest(name):
                saved_name, mag = self.save(name, "Save MAG")
                self.assertEqual(saved_name, os.path.splitext(name)[0] + ".mag")
                native = os.path.join(WORK, name + ".mag")
                tool("tomag", "-f", "-q", *texts, "-o", native, self.files[name])
                self.assertEqual(after_comment(mag), after_comment(read(native)))
                self.assertEqual(mag, read(native), "the same typed texts")

    def test_refused_files_say_why(self):
        cases = (("cut.mag", tool_reason("tobmp", "-o", os.path.join(WORK, "x.bmp"),
                                         self.files["cut.mag"])),
                 # As many colours as the tool counts.
                 ("rose_70x46_24bit.bmp", "has %s colours" % re.search(r"has (\d+) colours", tool_reason(
                     "tomag", "-o", os.path.join(WORK, "x.mag"),
                     self.files["rose_70x46_24bit.bmp"])).group(1)),
                 ("notes.txt", "not a MAG, BMP or PNG file"))
        for name, reason in cases:
            with self.subTest(name):
                card = self.card(name)
                self.assertEqual(card.get_attribute("data-state"), "refused")
                message = card.find_element(By.CLASS_NAME, "message")
                self.assertTrue(message.is_displayed())
                self.assertIn(reason, message.text)
        transparent = self.card("pillow_rgba_transparent.png").find_element(By.CLASS_NAME, "message")
        self.assertIn("Transparent pixels", transparent.text)

    def test_keyboard_reaches_and_presses_the_controls(self):
        # A click on the title: the keyboard goes on from there, as after a user's click.
        self.driver.execute_script("window.scrollTo(0, 0)")
        self.driver.find_element(By.TAG_NAME, "h1").click()
        reached = []
        for _ in range(40):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            active = self.driver.switch_to.active_element
            reached.append((active.tag_name, active.get_attribute("id") or active.text))
            if active.tag_name == "button" and active.text == "Save PNG":
                break
        self.assertIn(("input", "files"), reached)
        self.assertIn(("input", "machine"), reached)
        self.assertEqual(reached[-1], ("button", "Save PNG"))
        outline = self.driver.execute_script(
            "return getComputedStyle(document.activeElement).outlineStyle")
        self.assertNotEqual(outline, "none")
        before = self.driver.execute_script("return window.saved.length")
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        WebDriverWait(self.driver, 30).until(
            lambda d: d.execute_script("return window.saved.length") > before)

    def test_zz_no_request_after_loading_nor_to_any_other_host(self):
        # Last (unittest runs the tests by name): the others have used the page by now.
        self.assertEqual(sorted(set(self.paths_at_load)), sorted(set(self.server.paths)))
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        self.assertTrue(urls)
        self.assertIn(self.server.url, urls)
        for url in urls:
            if url.split(":")[0] in ("http", "https", "ws", "wss", "ftp"):
                self.assertTrue(url.startswith(self.server.url), url)

    def test_japanese_when_the_browser_is_and_korumi_js_by_import(self):
        # Another browser and server: the main ones see no request after loading.
        server = Server()
        profile = tempfile.mkdtemp(prefix="korumi-chromium-ja-")
        driver = chromium(profile, "ja")
        try:
            driver.get(server.url)
            WebDriverWait(driver, 30).until(
                lambda d: d.find_element(By.ID, "status").text == "準備ができました。")
            self.assertEqual(driver.find_element(By.TAG_NAME, "html").get_attribute("lang"), "ja")
            self.assertIn("MAG", driver.find_element(By.TAG_NAME, "h1").text)
            self.assertNotEqual(driver.find_element(By.TAG_NAME, "h1").text,
                                self.driver.find_element(By.TAG_NAME, "h1").text)
            # As a module of import() the file leaves its own createKorumi on globalThis.
            driver.set_script_timeout(30)
            result = driver.execute_async_script("""
                const done = arguments[arguments.length - 1];
                const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
                const tag = globalThis.createKorumi;
                import('./korumi.js?as-module')
                    .then(() => globalThis.createKorumi !== tag ? globalThis.createKorumi() : null)
                    .then((k) => { const p = k.decodeMag(bytes); done([p.width, p.height, p.info.user]); })
                    .catch((e) => done(String(e)));
            """, base64.b64encode(read(self.files["rose.mag"])).decode())
            self.assertEqual(result, [70, 46, USER])
        finally:
            driver.quit()
            server.stop()
            shutil.rmtree(profile, ignore_errors=True)

if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    print("page loaded in %.2f s" % PageTest.load_seconds if hasattr(PageTest, "load_seconds")
          else "page not loaded")
    sys.exit(0 if result.wasSuccessful() else 1)
