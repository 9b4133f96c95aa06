#!/usr/bin/python3
"""The page as an app people keep, in Chromium (headless, driven by chromedriver), in one
browser session: limits said when a file is read (before a huge PNG grows the codec's
memory), the language switch with the library's reasons in Japanese, the zoom that fits
the card, the facts and announcements of each card, partly transparent pictures put onto
a background, remove, clear and save all (a zip file), the palette, the clipboard, the
depth and 200-line choices, dark mode, and the page offline through its service worker
and from file://. Screenshots (desktop and 375 px wide, both languages, dark) go to OUT.

Environment: DIST, KORUMI_TOOL, KORUMI_TEST_DATA, OUT, as page_test.py.
"""
import base64
import io
import json
import os
import re
import shutil
import struct
import sys
import tempfile
import unittest
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test as base  # noqa: E402  (the page's helpers: server, browser, fixtures)
from PIL import Image  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

OUT = base.OUT
WORK = os.path.join(OUT, "app")
DATA = base.DATA

# Counts the growths of the WebAssembly memory: set before the page's scripts run.
GROWTHS = """
window.memoryGrowths = 0;
const grow = WebAssembly.Memory.prototype.grow;
WebAssembly.Memory.prototype.grow = function (pages) { window.memoryGrowths += pages; return grow.call(this, pages); };
"""

# A PNG file whose header says 8000 x 8000, with arguments[1] MiB after it, dropped.
DROP_HUGE = """
const head = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
const file = new File([head, new Uint8Array(arguments[1] << 20)], "huge_8000.png");
const data = new DataTransfer();
data.items.add(file);
document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
"""

CARD_TEXT = """
const card = [...document.querySelectorAll('.card')].find((c) => c.dataset.name === arguments[0]);
return card ? [card.dataset.state || '', card.querySelector('.message').textContent,
               card.querySelector('.facts').innerText] : null;
"""


def bmp_8bit(width, height):
    image = Image.new("P", (width, height))
    image.putpalette([v for i in range(256) for v in (i, 255 - i, i // 2)])
    image.putdata([(x * 7) % 200 for _ in range(height) for x in range(width)])
    out = io.BytesIO()
    image.save(out, "BMP")
    return out.getvalue()


def png_head(width, height):
    """A PNG signature and IHDR (RGBA, 8 bits) of width x height."""
    return b"\x89PNG\r\n\x1a\n" + base.png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))


class AppTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(WORK, exist_ok=True)
        cls.server = base.Server()
        cls.profile = tempfile.mkdtemp(prefix="korumi-chromium-app-")
        cls.driver = base.chromium(cls.profile, "en-US")
        cls.driver.set_script_timeout(30)
        cls.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": GROWTHS})
        cls.files = cls.make_inputs()
        cls.open(cls.server.url)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.stop()
        shutil.rmtree(cls.profile, ignore_errors=True)

    @classmethod
    def open(cls, url, ready="Ready."):
        cls.driver.get(url)
        WebDriverWait(cls.driver, 30).until(lambda d: d.find_element(By.ID, "status").text == ready)
        cls.driver.execute_script(base.CAPTURE)

    @classmethod
    def make_inputs(cls):
        files = {}
        # A MAG file without machine code or comment.
        files["plain.mag"] = os.path.join(WORK, "plain.mag")
        base.tool("tomag", "-f", "-q", "-o", files["plain.mag"], os.path.join(DATA, "logo_160x120_4bit.bmp"))
        files["plasma_640x400_8bit.bmp"] = os.path.join(DATA, "plasma_640x400_8bit.bmp")
        files["wizard_61x77_4bit.bmp"] = os.path.join(DATA, "wizard_61x77_4bit.bmp")
        # 3,900 pixels wide at 256 colours: more than the encoder takes at that depth.
        files["wide_3900x2_8bit.bmp"] = base.write(os.path.join(WORK, "wide_3900x2_8bit.bmp"), bmp_8bit(3900, 2))
        files["wide_3900x2_200_colours.png"] = base.write(
            os.path.join(WORK, "wide_3900x2_200_colours.png"),
            base.png_file(3900, 2, 8, 2, [[(x * 7) % 200 for x in range(3900) for _ in range(3)]] * 2))
        files["rgba_partial.png"] = base.write(os.path.join(WORK, "rgba_partial.png"),
                                               base.png_fixtures()["rgba_partial.png"])
        files["notes.txt"] = base.write(os.path.join(WORK, "notes.txt"), b"not a picture\n")
        header = base.png_chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
        files["chunk_of_controls.png"] = base.write(
            os.path.join(WORK, "chunk_of_controls.png"),
            b"\x89PNG\r\n\x1a\n" + header + bytes(4) + b"\0\x1b\0\0" + bytes(4) + base.png_chunk(b"IEND", b""))
        return files

    def drop(self, *names):
        before = len(self.driver.find_elements(By.CSS_SELECTOR, ".card[data-state]"))
        self.driver.execute_script(base.DROP, [[n, base64.b64encode(base.read(self.files[n])).decode()]
                                               for n in names])
        base.PageTest.driver = self.driver
        base.PageTest.wait_for_cards(before + len(names))

    def card(self, name):
        return self.driver.execute_script(CARD_TEXT, name)

    def click(self, name, action):
        """Presses the button of `action` (its key: savePng, saveMag...) on the card."""
        self.driver.execute_script("""
            const card = [...document.querySelectorAll('.card')].find((c) => c.dataset.name === arguments[0]);
            card.querySelector('button[data-action="' + arguments[1] + '"]').click();""", name, action)

    def saved(self, start):
        WebDriverWait(self.driver, 30).until(
            lambda d: d.execute_script("return window.saved.length > arguments[0] && !!window.saved[arguments[0]].name",
                                       start))
        name, data = self.driver.execute_async_script(base.SAVED_BYTES, start)
        return name, base64.b64decode(data)

    def save(self, name, action):
        start = self.driver.execute_script("return window.saved.length")
        self.click(name, action)
        return self.saved(start)

    def clear(self):
        self.driver.find_element(By.ID, "clear-all").click()
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, ".card"), [])

    def shot(self, name, width=1280, dark=False):
        self.driver.set_window_size(width, 1400)
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})
        self.driver.execute_script("window.scrollTo(0, 0)")
        self.driver.save_screenshot(os.path.join(OUT, name))
        # And the pictures.
        self.driver.execute_script("document.getElementById('pictures-heading').scrollIntoView()")
        self.driver.save_screenshot(os.path.join(OUT, name.replace(".png", "-pictures.png")))
        # No sideways scroll at any width.
        self.assertLessEqual(self.driver.execute_script("return document.documentElement.scrollWidth"),
                             self.driver.execute_script("return window.innerWidth"), name)

    def language(self, chosen):
        self.driver.find_element(By.CSS_SELECTOR, '#language button[data-lang="%s"]' % chosen).click()
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "html").get_attribute("lang"), chosen)

    # ---- limits when a file is read

    def test_limits_said_when_read_before_the_memory_grows(self):
        self.clear()
        wide = ("wide_3900x2_8bit.bmp", "wide_3900x2_200_colours.png")
        self.drop(*wide)
        for name in wide:
            with self.subTest(name):
                state, message, _ = self.card(name)
                self.assertEqual(state, "refused")
                reason = base.tool_reason("tomag", "-o", os.path.join(WORK, "x.mag"), self.files[name])
                self.assertEqual(message, "Refused: " + reason)
                self.assertIn("3,900 x 2 at 256 colours", message)
                self.assertIn("try 16 colours", message)
        # A PNG file whose header says 8000 x 8000, with 64 MiB of data: refused from its
        # header, with the numbers; the codec's memory does not grow for it.
        grown = self.driver.execute_script("return window.memoryGrowths")
        self.driver.execute_script(DROP_HUGE, base64.b64encode(png_head(8000, 8000)).decode(), 64)
        base.PageTest.wait_for_cards(3)
        state, message, _ = self.card("huge_8000.png")
        self.assertEqual(state, "refused")
        self.assertIn("8,000 x 8,000", message)
        self.assertIn("7,704 pixels wide", message)
        self.assertEqual(self.driver.execute_script("return window.memoryGrowths"), grown)
        # A reason quoting bytes of the file, NUL and ESC among them: shown whole, as the
        # tool shows it.
        self.drop("chunk_of_controls.png")
        reason = base.tool_reason("tomag", "-o", os.path.join(WORK, "x.mag"), self.files["chunk_of_controls.png"])
        self.assertEqual(self.card("chunk_of_controls.png")[1], "Refused: " + reason)
        self.assertIn("\\x00\\x1b", reason)

    # ---- the zoom

    def test_zoom_fits_the_card_and_sits_with_the_pictures(self):
        self.clear()
        self.driver.set_window_size(1280, 1400)
        self.drop("plasma_640x400_8bit.bmp", "wizard_61x77_4bit.bmp")
        zoom = self.driver.find_element(By.ID, "zoom")
        self.assertTrue(self.driver.execute_script(
            "return arguments[0].closest('section').contains(document.getElementById('pictures'))", zoom))
        self.assertEqual(Select(zoom).first_selected_option.get_attribute("value"), "fit")

        def shown(name):
            return self.driver.execute_script("""
                const card = [...document.querySelectorAll('.card')].find((c) => c.dataset.name === arguments[0]);
                const view = card.querySelector('.view'), canvas = view.querySelector('canvas');
                return [canvas.getBoundingClientRect().width, view.clientWidth, view.scrollWidth,
                        card.getBoundingClientRect().right, document.getElementById('pictures').getBoundingClientRect().right];
            """, name)

        for width in (1280, 375):
            with self.subTest(width=width):
                self.driver.set_window_size(width, 1400)
                canvas, room, scroll, right, list_right = shown("plasma_640x400_8bit.bmp")
                self.assertLessEqual(scroll, room)  # nothing to scroll in the card
                self.assertLessEqual(right, list_right + 0.5)
                if width == 375:
                    self.assertLess(canvas, 640)  # below 1x
                else:
                    self.assertEqual(canvas, 640)  # 2x would not fit: 1x
                self.assertEqual(shown("wizard_61x77_4bit.bmp")[0], 122)  # small: 2x
        self.driver.set_window_size(1280, 1400)
        for value, width in (("0.5", 320), ("4", 2560), ("fit", 640)):
            Select(zoom).select_by_value(value)
            self.assertEqual(shown("plasma_640x400_8bit.bmp")[0], width, value)

    # ---- small ones

    def test_facts_counts_announcements_and_alternatives(self):
        self.clear()
        self.drop("plain.mag", "wizard_61x77_4bit.bmp", "notes.txt")
        # Refusals counted apart, in the live region.
        status = self.driver.find_element(By.ID, "status")
        self.assertEqual(status.get_attribute("role"), "status")
        self.assertEqual(status.text, "2 file(s) read, 1 refused.")
        _, _, facts = self.card("plain.mag")
        used = len(set(Image.open(self.files["wizard_61x77_4bit.bmp"]).getdata()))
        self.assertIn("Colours\n" + "%d used" % len(set(Image.open(os.path.join(DATA, "logo_160x120_4bit.bmp")).getdata())),
                      facts)
        self.assertIn("Depth\n16 colours (4 bits a pixel)", facts)
        self.assertIn("Machine\nnone", facts)
        self.assertIn("Comment\nnone", facts)
        self.assertIn("User\nKAPRONE", facts)
        label = self.driver.execute_script(
            "return document.querySelector('.card[data-name=\"wizard_61x77_4bit.bmp\"] .view canvas')"
            ".getAttribute('aria-label')")
        self.assertEqual(label, "wizard_61x77_4bit.bmp: a picture of 61 × 77 pixels in %d colour(s)" % used)
        # A result is said in the live region; the focus stays on the button pressed.
        start = self.driver.execute_script("return window.saved.length")
        self.driver.find_element(By.CSS_SELECTOR, '.card[data-name="plain.mag"] button[data-action="saveBmp"]') \
            .send_keys(Keys.ENTER)
        name, _ = self.saved(start)
        self.assertEqual(status.text, "Saved %s." % name)
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("data-action"), "saveBmp")
        # Dragging over a child of the drop zone keeps it lit.
        lit = self.driver.execute_script("""
            const zone = document.getElementById('drop'), child = zone.querySelector('p');
            const data = new DataTransfer();
            const event = (type, target, related) => target.dispatchEvent(new DragEvent(type,
                { dataTransfer: data, bubbles: true, cancelable: true, relatedTarget: related }));
            event('dragenter', zone, null);
            event('dragenter', child, zone);
            event('dragleave', zone, child);
            const over = zone.classList.contains('over');
            event('dragleave', child, null);
            return [over, zone.classList.contains('over')];""")
        self.assertEqual(lit, [True, False])
        # encodeMag(picture, null): a KorumiError that names the argument.
        error = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            Promise.resolve(createKorumi()).then((k) => {
              const p = { width: 1, height: 1, bits: 4, palette: new Uint8Array(3), indices: new Uint8Array(1) };
              const names = [];
              for (const call of [() => k.encodeMag(p, null), () => k.encodeMag(null), () => k.headerFit(null),
                                  () => k.bmpToMag(new Uint8Array(2), 7)])
                try { call(); names.push('no error'); } catch (e) { names.push(e.name + ': ' + e.message); }
              done(names);
            });""")
        self.assertEqual(error[0], "KorumiError: encodeMag: options: expected an object, not null")
        self.assertEqual(error[1:], ["KorumiError: picture: expected an object, not null",
                                     "KorumiError: headerFit: options: expected an object, not null",
                                     "KorumiError: bmpToMag: options: expected an object, not number"])

    # ---- partly transparent pictures

    def test_partly_transparent_picture_put_onto_a_chosen_colour(self):
        self.clear()
        self.drop("rgba_partial.png")
        state, message, _ = self.card("rgba_partial.png")
        self.assertEqual(state, "refused")
        self.assertIn("partial transparency", message)
        self.driver.execute_script("""
            const card = document.querySelector('.card[data-name="rgba_partial.png"]');
            card.querySelector('.onto-colour').value = '#336699';""")
        self.click("rgba_partial.png", "flattenOnto")
        WebDriverWait(self.driver, 30).until(lambda d: self.card("rgba_partial.png")[0] == "shown")
        self.assertIn("#336699", self.card("rgba_partial.png")[1])
        _, mag = self.save("rgba_partial.png", "saveMag")
        native = os.path.join(WORK, "partial.mag")
        base.tool("tomag", "-f", "-q", "--background", "#336699", "-o", native, self.files["rgba_partial.png"])
        self.assertEqual(mag, base.read(native))

    # ---- remove, clear, save all, palette, choices, clipboard

    def test_save_all_gives_every_converted_file_in_a_zip(self):
        self.clear()
        self.drop("plain.mag", "wizard_61x77_4bit.bmp", "wizard_61x77_4bit.bmp", "notes.txt")
        singles = {}
        for name, action in (("plain.mag", "savePng"), ("plain.mag", "saveBmp"), ("wizard_61x77_4bit.bmp", "saveMag")):
            saved_name, data = self.save(name, action)
            singles[saved_name] = data
        start = self.driver.execute_script("return window.saved.length")
        self.driver.find_element(By.ID, "save-all").click()
        name, data = self.saved(start)
        self.assertEqual(name, "korumi.zip")
        archive = zipfile.ZipFile(io.BytesIO(data))
        self.assertIsNone(archive.testzip())
        self.assertEqual(archive.namelist(), ["plain.png", "plain.bmp", "wizard_61x77_4bit.mag",
                                              "wizard_61x77_4bit (2).mag"])
        for member in archive.namelist():
            self.assertEqual(archive.read(member), singles[member.replace(" (2)", "")], member)
        # One card removed: the others stay.
        self.driver.execute_script("document.querySelectorAll('.card .remove')[1].click()")
        self.assertEqual([c.get_attribute("data-name") for c in self.driver.find_elements(By.CSS_SELECTOR, ".card")],
                         ["plain.mag", "wizard_61x77_4bit.bmp", "notes.txt"])
        self.assertEqual(self.driver.find_element(By.ID, "status").text, "Removed wizard_61x77_4bit.bmp.")

    def test_palette_shown(self):
        self.clear()
        self.drop("wizard_61x77_4bit.bmp")
        w, h, pixels = self.driver.execute_script("""
            const c = document.querySelector('.card .palette canvas');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = ''; for (let i = 0; i < d.length; i++) s += String.fromCharCode(d[i]);
            return [c.width, c.height, btoa(s)];""")
        palette = Image.open(self.files["wizard_61x77_4bit.bmp"]).getpalette()[:48]
        rgba = base64.b64decode(pixels)
        self.assertEqual((w, h), (192, 12))
        for i in range(16):
            at = 4 * (i * 12 + 6 + 6 * w)  # the middle of each swatch
            self.assertEqual(list(rgba[at:at + 3]), palette[3 * i:3 * i + 3], i)

    def test_depth_and_200_line_choices_for_new_mag_files(self):
        self.clear()
        self.drop("wizard_61x77_4bit.bmp")
        try:
            Select(self.driver.find_element(By.ID, "depth")).select_by_value("8")
            Select(self.driver.find_element(By.ID, "lines")).select_by_value("200")
            _, mag = self.save("wizard_61x77_4bit.bmp", "saveMag")
            path = base.write(os.path.join(WORK, "choices.mag"), mag)
            info = json.loads(base.tool("info", "--json", path).stdout)[0]
            self.assertTrue(info["two_hundred_lines"])
            self.assertEqual(info["colours"], 256)
            # The pixels of the tool's MAG file of the same picture.
            native = os.path.join(WORK, "wizard.mag")
            base.tool("tomag", "-f", "-q", "-o", native, self.files["wizard_61x77_4bit.bmp"])
            for mag in (path, native):
                base.tool("tobmp", "-f", "-o", mag + ".bmp", mag)
            self.assertEqual(Image.open(path + ".bmp").convert("RGB").tobytes(),
                             Image.open(native + ".bmp").convert("RGB").tobytes())
        finally:
            Select(self.driver.find_element(By.ID, "depth")).select_by_value("")
            Select(self.driver.find_element(By.ID, "lines")).select_by_value("")
        # 16 colours of a picture that uses entry 199: said, not written.
        self.drop("plasma_640x400_8bit.bmp")
        Select(self.driver.find_element(By.ID, "depth")).select_by_value("4")
        try:
            self.click("plasma_640x400_8bit.bmp", "saveMag")
            WebDriverWait(self.driver, 10).until(lambda d: "16 colours hold" in self.card("plasma_640x400_8bit.bmp")[1])
        finally:
            Select(self.driver.find_element(By.ID, "depth")).select_by_value("")

    def test_clipboard_copy_and_paste(self):
        self.clear()
        self.driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": self.server.url.rstrip("/"), "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        self.drop("plain.mag")
        self.click("plain.mag", "copy")
        WebDriverWait(self.driver, 10).until(
            lambda d: d.find_element(By.ID, "status").text == "Copied plain.mag to the clipboard.")
        copied = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            navigator.clipboard.read().then(async (items) => {
              const blob = await items[0].getType('image/png');
              const u = new Uint8Array(await blob.arrayBuffer());
              let s = ''; for (let i = 0; i < u.length; i++) s += String.fromCharCode(u[i]);
              done(btoa(s));
            }, (e) => done('refused: ' + e));""")
        self.assertFalse(copied.startswith("refused"), copied)
        image = Image.open(io.BytesIO(base64.b64decode(copied))).convert("RGB")
        native = os.path.join(WORK, "plain.bmp")
        base.tool("tobmp", "-f", "-o", native, self.files["plain.mag"])
        self.assertEqual(image.tobytes(), Image.open(native).convert("RGB").tobytes())
        # A picture pasted: read as a file of its own.
        self.driver.execute_script("""
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            const data = new DataTransfer();
            data.items.add(new File([bytes], 'image.png', { type: 'image/png' }));
            document.body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
        """, copied)
        base.PageTest.wait_for_cards(2)
        self.assertEqual(self.card("image.png")[0], "shown")

    # ---- the language; last but for the app's own browser (tests run by name)

    def test_y_language_switch_kept_with_reasons_in_japanese(self):
        self.clear()
        self.drop("wide_3900x2_8bit.bmp", "plain.mag", "rgba_partial.png")
        self.shot("app-desktop-en.png")
        self.shot("app-375-en.png", 375)
        self.language("ja")
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, "KORUMI: ブラウザで MAG")
        _, message, _ = self.card("wide_3900x2_8bit.bmp")
        self.assertEqual(message, "扱えません: 256色の 3,900 x 2 はこの形式のエンコーダーが扱える大きさを超えています"
                                  "（256色では幅は最大 3,852 ピクセル）。16色にするか、もっと小さい画像をお試しください")
        _, message, _ = self.card("rgba_partial.png")
        self.assertTrue(message.startswith("扱えません: 半透明の画素があります (x 2、y 0 のアルファ値 1)"), message)
        self.assertEqual(self.driver.find_element(By.ID, "status").text,
                         "1 個のファイルを読みました。2 個は扱えません。")
        self.assertIn("機種\nなし", self.card("plain.mag")[2])
        self.shot("app-desktop-ja.png")
        self.shot("app-375-ja.png", 375)
        self.shot("app-dark-ja.png", dark=True)
        self.assertEqual(self.driver.execute_script("return getComputedStyle(document.documentElement).backgroundColor"),
                         "rgb(21, 24, 30)")
        self.shot("app-dark-375-ja.png", 375, dark=True)
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
        self.driver.set_window_size(1280, 1400)
        # Every refusal of PNG and BMP files of every kind, in Japanese: no English words
        # but the names of formats and chunks.
        kinds = {"sweep_" + name: data for name, data in base.png_fixtures().items()}
        folder = os.path.join(DATA, "bmp_kinds")
        for name in sorted(os.listdir(folder)):
            kinds["kind_" + name] = base.read(os.path.join(folder, name))
        before = len(self.driver.find_elements(By.CSS_SELECTOR, ".card[data-state]"))
        self.driver.execute_script(base.DROP, [[n, base64.b64encode(b).decode()] for n, b in kinds.items()])
        base.PageTest.wait_for_cards(before + len(kinds))
        names = r"チャンク \w{4}|PNG|IHDR|PLTE|IDAT|IEND|CRC|OS/2|RLE\d+|JPEG|MAG|BMP|MAKI02|\bx\b|\by\b"
        refused = 0
        for name, state, message in self.driver.execute_script(base.CARDS):
            if name in kinds and state == "refused":
                refused += 1
                with self.subTest(name):
                    self.assertNotRegex(re.sub(names, "", message), "[A-Za-z]{2,}")
        self.assertGreater(refused, 10)
        # Kept: the next visit is in Japanese, whatever the browser's language; ?lang= wins.
        self.open(self.server.url, "準備ができました。")
        self.open(self.server.url + "?lang=en")
        self.language("ja")
        self.assertIn("lang=ja", self.driver.current_url)
        self.language("en")
        self.open(self.server.url)
        self.driver.execute_script(base.CAPTURE)

    # ---- offline: through the service worker, and from file://

    def test_z_offline_once_loaded_and_from_its_file(self):
        server = base.Server()
        profile = tempfile.mkdtemp(prefix="korumi-chromium-offline-")
        driver = base.chromium(profile, "en-US")
        try:
            driver.set_script_timeout(30)
            driver.get(server.url)
            WebDriverWait(driver, 30).until(lambda d: d.execute_script(
                "return !!navigator.serviceWorker.controller") and d.find_element(By.ID, "status").text == "Ready.")
            # Installable, as Chromium judges it: the manifest read without error.
            self.assertEqual(driver.execute_cdp_cmd("Page.getInstallabilityErrors", {}),
                             {"installabilityErrors": []})
            manifest = driver.execute_cdp_cmd("Page.getAppManifest", {})
            self.assertEqual(manifest["errors"], [])
            self.assertEqual(manifest["manifest"]["display"], "kStandalone")
            server.stop()
            driver.refresh()
            WebDriverWait(driver, 30).until(lambda d: d.find_element(By.ID, "status").text == "Ready.")
            driver.execute_script(base.DROP, [["plain.mag", base64.b64encode(base.read(self.files["plain.mag"])).decode()]])
            WebDriverWait(driver, 30).until(lambda d: d.execute_script(
                "const c = document.querySelector('.card'); return c && c.dataset.state"))
            self.assertEqual(driver.find_element(By.CSS_SELECTOR, ".card").get_attribute("data-state"), "shown")
            # From its file: no worker, and the page works.
            driver.get("file://" + os.path.join(os.path.abspath(base.DIST), "index.html"))
            WebDriverWait(driver, 30).until(lambda d: d.find_element(By.ID, "status").text == "Ready.")
            self.assertFalse(driver.execute_script("return !!navigator.serviceWorker"
                                                   " && !!navigator.serviceWorker.controller"))
            # Nor a manifest, which a browser refuses to read from a file (an error each load).
            self.assertFalse(driver.execute_script("return !!document.querySelector('link[rel=manifest]')"))
        finally:
            driver.quit()
            server.stop()
            shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False, verbosity=2).result.wasSuccessful() else 1)
