#!/usr/bin/python3
"""The page in Chromium (headless, driven by chromedriver): files given as a user gives
them (the file input and a drop), the pictures it draws against the native decoder, the
MAG, PNG and BMP files it saves against the native tool's (a table of PNG files of every
kind, with and without a background, each giving the tool's MAG file or refusal), the
messages of refused files, keyboard use, both languages, and no request after the page
has loaded.

Environment: DIST (the built page: web/dist of the build directory), KORUMI_TOOL,
KORUMI_TEST_DATA, OUT (where the screenshot and the scratch files go).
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
import struct
import zlib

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


# ---- PNG files written here, chunk by chunk (zlib compresses the rows).

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_file(width, height, depth, colour_type, rows, before_idat=(), cut=None):
    """rows: one list of samples a row (channels of each pixel in turn), packed here at
    `depth` (16-bit samples big-endian); before_idat: (type, data) chunks after IHDR."""
    raw = b""
    for row in rows:
        if depth == 16:
            packed = b"".join(struct.pack(">H", v) for v in row)
        elif depth == 8:
            packed = bytes(row)
        else:
            bits = "".join(format(v, "0%db" % depth) for v in row)
            bits += "0" * (-len(bits) % 8)
            packed = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
        raw += b"\0" + packed
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth,
                                                                   colour_type, 0, 0, 0))
    out += b"".join(png_chunk(kind, data) for kind, data in before_idat)
    out += png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b"")
    return out[:cut] if cut else out


def phys(across, down, unit):
    return (b"pHYs", struct.pack(">IIB", across, down, unit))


def plte(*colours):
    return (b"PLTE", bytes(level for colour in colours for level in colour))


def icc_profile():
    """An RGB display profile (ICC 2.1) whose primaries are sRGB's turned round (red where
    blue was, ...) with linear curves: a decoder that honours it changes every colour."""
    def s15(v):
        return struct.pack(">i", round(v * 65536))

    def xyz(x, y, z):
        return b"XYZ " + bytes(4) + s15(x) + s15(y) + s15(z)

    curve = b"curv" + bytes(4) + struct.pack(">IH", 1, 0x0100) + bytes(2)
    tags = [(b"wtpt", xyz(0.9642, 1.0, 0.8249)), (b"rXYZ", xyz(0.1431, 0.0606, 0.7141)),
            (b"gXYZ", xyz(0.4361, 0.2225, 0.0139)), (b"bXYZ", xyz(0.3851, 0.7169, 0.0971)),
            (b"rTRC", curve), (b"gTRC", curve), (b"bTRC", curve)]
    at = 128 + 4 + 12 * len(tags)
    table, data = b"", b""
    for sig, body in tags:
        table += sig + struct.pack(">II", at + len(data), len(body))
        data += body
    body = struct.pack(">I", len(tags)) + table + data
    header = struct.pack(">I", 128 + len(body)) + bytes(4) + struct.pack(">I", 0x02100000)
    header += b"mntrRGB XYZ " + bytes(12) + b"acsp" + bytes(24) + struct.pack(">I", 0)
    header += s15(0.9642) + s15(1.0) + s15(0.8249)
    return header + bytes(128 - len(header)) + body


def zero_png(width, height, colour_type):
    """A picture of one colour, zero samples of 8 bits, compressed a row at a time at zlib's
    level 9: a few hundred kilobytes however many pixels it claims."""
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour_type]
    deflate = zlib.compressobj(9)
    row = bytes(1 + width * channels)
    idat = b"".join(deflate.compress(row) for _ in range(height)) + deflate.flush()
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", idat)
            + png_chunk(b"IEND", b""))


def png_fixtures():
    """name -> bytes: the kinds of PNG file the layer takes and refuses."""
    ramp = [((i * 5 + 3) % 256, 255 - i, (i * 77) % 256) for i in range(256)]
    w, h = 13, 5

    def grid(f, channels=1):
        return [[f(x, y, c) for x in range(w) for c in range(channels)] for y in range(h)]

    files = {}
    for depth, entries in ((1, 2), (2, 4), (4, 16), (8, 200)):
        files["palette_%d.png" % depth] = png_file(
            w, h, depth, 3, grid(lambda x, y, c: (x * 7 + y * 3) % entries), [plte(*ramp[:entries])])
    files["palette_duplicates.png"] = png_file(
        w, h, 4, 3, grid(lambda x, y, c: (x + y) % 6),
        [plte((1, 2, 3), (9, 9, 9), (1, 2, 3), (7, 7, 7), (9, 9, 9), (9, 9, 9))])
    trns = (b"tRNS", bytes([0, 77, 128, 254, 0]))
    files["palette_trns.png"] = png_file(w, h, 8, 3, grid(lambda x, y, c: (x + 2 * y) % 7),
                                         [plte(*ramp[100:107]), trns])
    files["palette_phys.png"] = png_file(w, h, 4, 3, grid(lambda x, y, c: (x * y) % 16),
                                         [plte(*ramp[:16]), phys(2, 1, 0)])
    for depth in (1, 2, 4, 8):
        top = (1 << depth) - 1
        files["grey_%d.png" % depth] = png_file(w, h, depth, 0, grid(lambda x, y, c: (x * 3 + y) % (top + 1)))
    files["grey_16.png"] = png_file(w, h, 16, 0, grid(lambda x, y, c: (x % 4) * 20000 + y * 37))
    files["grey_key.png"] = png_file(w, h, 8, 0, grid(lambda x, y, c: (x % 5) * 40),
                                     [(b"tRNS", struct.pack(">H", 80))])
    files["grey_alpha.png"] = png_file(w, h, 8, 4, grid(lambda x, y, c: 255 if c else x * 19, 2))
    files["grey_alpha_16_partial.png"] = png_file(
        w, h, 16, 4, grid(lambda x, y, c: [0, 0x1234, 0x80ff, 0xfe00, 0xffff][x % 5] if c else x * 5000, 2))
    rgb = lambda x, y, c: ((x * 13 + y * 7) % 10) * (c + 3) * 7 % 256
    files["rgb.png"] = png_file(w, h, 8, 2, grid(rgb, 3))
    files["rgb_16.png"] = png_file(w, h, 16, 2, grid(lambda x, y, c: rgb(x, y, c) * 256 + (x * 31 + c) % 256, 3))
    files["rgb_300_colours.png"] = png_file(20, 15, 8, 2, [[v for x in range(20) for v in (x, y, 7)]
                                                          for y in range(15)])
    files["rgb_gama.png"] = png_file(w, h, 8, 2, grid(rgb, 3), [(b"gAMA", struct.pack(">I", 30000))])
    files["rgb_chrm_gama.png"] = png_file(
        w, h, 8, 2, grid(rgb, 3),
        [(b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)),
         (b"gAMA", struct.pack(">I", 100000))])
    files["rgb_iccp.png"] = png_file(w, h, 8, 2, grid(rgb, 3),
                                     [(b"iCCP", b"turned\0\0" + zlib.compress(icc_profile()))])
    files["rgb_phys_metres.png"] = png_file(w, h, 8, 2, grid(rgb, 3), [phys(5669, 2835, 1)])
    files["rgb_phys_3_1.png"] = png_file(w, h, 8, 2, grid(rgb, 3), [phys(3, 1, 0)])
    alpha = lambda x: [255, 0, 255, 255][x % 4]
    files["rgba_opaque.png"] = png_file(w, h, 8, 6, grid(lambda x, y, c: 255 if c == 3 else rgb(x, y, c), 4))
    # Colours under alpha 0 differ: they are all one transparent pixel.
    files["rgba_transparent.png"] = png_file(
        w, h, 8, 6, grid(lambda x, y, c: alpha(x) if c == 3 else (rgb(x, y, c) if alpha(x) else x * 9 + c), 4))
    partial = lambda x: [255, 0, 1, 77, 128, 254][x % 6]
    files["rgba_partial.png"] = png_file(
        w, h, 8, 6, grid(lambda x, y, c: partial(x) if c == 3 else (x * 37 + y * 11 + c * 50) % 256, 4))
    files["rgba_16_partial.png"] = png_file(
        w, h, 16, 6, grid(lambda x, y, c: partial(x) * 256 + (x * 17) % 256 if c == 3 else ((x * 37 + c * 50) % 256) * 256 + y * 40, 4))
    files["broken_crc.png"] = bytearray(files["rgb.png"])
    files["broken_crc.png"][20] ^= 0x40
    files["broken_crc.png"] = bytes(files["broken_crc.png"])
    files["cut.png"] = files["rgb_300_colours.png"][:120]
    files["unknown_critical.png"] = png_file(w, h, 8, 2, grid(rgb, 3), [(b"ABCD", b"")])
    files["rgba_8192_past_the_limits.png"] = zero_png(8192, 8192, 6)
    # Files of other writers.
    for name in sorted(os.listdir(os.path.join(DATA, "png"))):
        files["data_" + name] = read(os.path.join(DATA, "png", name))
    return files


def chunks_but_idat(png):
    """The (type, data) of every chunk of a PNG file but IDAT, in order."""
    out, at = [], 8
    while at + 12 <= len(png):
        length, = struct.unpack(">I", png[at:at + 4])
        kind = png[at + 4:at + 8]
        if kind != b"IDAT":
            out.append((kind, png[at + 8:at + 8 + length]))
        at += 12 + length
    return out


def reason_kind(reason):
    """What kind of refusal a reason tells: the part before the first ':' or ' ('."""
    return re.split(r":| \(", reason, maxsplit=1)[0]


class Server:
    """The built page on 127.0.0.1 at a free port; every path asked for is kept."""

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

# The pixels of the PNG file arguments[0] (base64) as createImageBitmap gives them with the
# browser's colour conversion and without it, each as base64.
BITMAP_PIXELS = """
const done = arguments[arguments.length - 1];
const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
const pixels = async (conversion) => {
  const bitmap = await createImageBitmap(new Blob([bytes]),
      { premultiplyAlpha: "none", colorSpaceConversion: conversion });
  const canvas = document.createElement("canvas");
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const context = canvas.getContext("2d");
  context.drawImage(bitmap, 0, 0);
  const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  let s = ""; for (let i = 0; i < data.length; i++) s += String.fromCharCode(data[i]);
  return btoa(s);
};
Promise.all([pixels("default"), pixels("none")]).then(done, (e) => done([String(e), ""]));
"""

# Every card's name, state and message, in one call.
CARDS = """
return [...document.querySelectorAll('.card')].map((c) =>
    [c.dataset.name, c.dataset.state || '', c.querySelector('.message').textContent]);
"""

# Presses the button arguments[1] of the card arguments[0] and gives the bytes saved.
SAVE_FROM_CARD = """
const [name, label, done] = arguments;
const card = [...document.querySelectorAll('.card')].find((c) => c.dataset.name === name);
const button = [...card.querySelectorAll('button')].find((b) => b.textContent === label);
const before = window.saved.length;
button.click();
const wait = () => {
  const entry = window.saved[before];
  if (!entry || !entry.name) return setTimeout(wait, 5);
  entry.blob.arrayBuffer().then((b) => {
    let s = ""; const u = new Uint8Array(b);
    for (let i = 0; i < u.length; i++) s += String.fromCharCode(u[i]);
    done(btoa(s));
  });
};
wait();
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
        # Loaded once the service worker, which keeps the page's files, has them.
        WebDriverWait(cls.driver, 30).until(
            lambda d: d.execute_script("return !!navigator.serviceWorker.controller"))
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

    def test_header_counters_count_cp932_bytes_and_say_the_cut(self):
        def counted(field, text):
            WebDriverWait(self.driver, 10).until(
                lambda d: d.find_element(By.ID, field + "-count").text == text)
            return self.driver.find_element(By.ID, field + "-count").get_attribute("data-state")

        def retype(field, text):
            box = self.driver.find_element(By.ID, field)
            box.clear()
            box.send_keys(text)

        self.assertEqual(counted("machine", "4/4 bytes"), "fits")
        self.assertEqual(counted("user", "6/17 bytes"), "fits")  # はなこ: 2 bytes a kana
        try:
            # As `korumi tomag` cuts them: at whole characters, the user name to 17 bytes.
            retype("machine", "aあい")
            self.assertEqual(counted("machine", "5/4 bytes: cut to “aあ”"), "cut")
            retype("user", "ABCDEFGHIJKLMNOPQR")
            self.assertEqual(counted("user", "18/17 bytes: cut to “ABCDEFGHIJKLMNOPQ”"), "cut")
            retype("user", "ABCDEFGHIJKLMNOPQ")
            self.assertEqual(counted("user", "17/17 bytes"), "fits")
        finally:
            retype("machine", MACHINE)
            retype("user", USER)
        self.assertEqual(counted("machine", "4/4 bytes"), "fits")
        self.assertEqual(counted("user", "6/17 bytes"), "fits")

    def test_saved_png_and_bmp_are_the_tools(self):
        for name, tall in (("rose.mag", False), ("logo.mag", False), ("tall.mag", True)):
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
                # The chunks but the pixel data are the tool's: IHDR, PLTE and pHYs.
                self.assertEqual(chunks_but_idat(png), chunks_but_idat(read(native)))
                # Read back by the tool: the picture it came from, 200 lines and all.
                back = os.path.join(WORK, name + ".back.mag")
                tool("tomag", "-f", "-o", back, write(os.path.join(WORK, name + ".page.png"), png))
                facts = [json.loads(tool("info", "--json", mag).stdout)[0]
                         for mag in (back, self.files[name])]
                self.assertEqual(facts[0]["two_hundred_lines"], tall)
                self.assertEqual(facts[0]["two_hundred_lines"], facts[1]["two_hundred_lines"])
                for mag in (back, self.files[name]):
                    tool("tobmp", "-f", "-o", mag + ".bmp", mag)
                self.assertEqual(expected_rgba(back + ".bmp"), expected_rgba(self.files[name] + ".bmp"))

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

    def test_colour_chunks_change_no_pixel(self):
        # The browser honours the profile and gAMA where asked to; the page does not ask.
        files = png_fixtures()
        for name in ("rgb_iccp.png", "rgb_gama.png"):
            with self.subTest(name):
                converted, raw = self.driver.execute_async_script(BITMAP_PIXELS,
                                                                  base64.b64encode(files[name]).decode())
                self.assertNotEqual(converted, raw)
                pixels = Image.open(io.BytesIO(files[name])).convert("RGBA").tobytes()
                self.assertEqual(base64.b64decode(raw), pixels)

    def test_png_files_give_the_tools_mag_and_refusals(self):
        files = png_fixtures()
        texts = ["--machine", MACHINE, "--user", USER, "--memo", COMMENT]
        background = "#336699"
        runs = [("", []), ("bg-", ["--background", background])]
        for prefix, options in runs:
            self.driver.execute_script(
                "document.getElementById('flatten').checked = arguments[0];"
                "document.getElementById('background').value = arguments[1];",
                bool(options), background)
            before = len(self.driver.find_elements(By.CSS_SELECTOR, ".card[data-state]"))
            self.driver.execute_script(DROP, [[prefix + name, base64.b64encode(data).decode()]
                                              for name, data in files.items()])
            self.wait_for_cards(before + len(files))
        self.driver.execute_script("document.getElementById('flatten').checked = false")
        cards = {name: (state, message) for name, state, message in self.driver.execute_script(CARDS)}
        for prefix, options in runs:
            for name, data in files.items():
                with self.subTest(prefix + name):
                    source = write(os.path.join(WORK, prefix + name), data)
                    native = os.path.join(WORK, prefix + name + ".mag")
                    run = subprocess.run([TOOL, "tomag", "-f", "-q", *texts, *options, "-o", native, source],
                                         capture_output=True, env={**os.environ, "LC_ALL": "C.UTF-8"})
                    state, shown = cards[prefix + name]
                    if run.returncode == 0:
                        self.assertEqual(state, "shown", shown)
                        mag = base64.b64decode(self.driver.execute_async_script(
                            SAVE_FROM_CARD, prefix + name, "Save MAG"))
                        self.assertEqual(mag, read(native))
                        continue
                    reason = run.stderr.decode().strip().splitlines()[0].split(": ", 2)[2]
                    self.assertEqual(state, "refused", reason)
                    self.assertTrue(shown.startswith("Refused: "), shown)
                    shown = shown[len("Refused: "):]
                    self.assertEqual(reason_kind(shown), reason_kind(reason), (shown, reason))
                    if reason.startswith("partial transparency"):
                        self.assertEqual(shown, reason)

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
