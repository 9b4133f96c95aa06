#!/usr/bin/python3
"""One table of pictures through every front end that converts them: the tool on Linux,
the tool under Wine (korumi.exe of the Windows zip), korumi.js in Node.js (BMP files) and
the page in Chromium (BMP and PNG files). Each must give the Linux tool's very MAG bytes,
or refuse the file for the same reason (the language fixed: C.UTF-8 and English).

The table: the plain BMP fixtures, every BMP kind the picture layer reads or refuses, and
PNG files of every colour type and depth, with and without pHYs (1:2 in both units).

Environment: KORUMI_TOOL, KORUMI_EXE (korumi.exe), WINEPREFIX, KORUMI_JS, DIST (the built page),
KORUMI_TEST_DATA, OUT (scratch).
"""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "web"))
import page_test  # noqa: E402  (the page's driver, server and PNG files)

TOOL = os.environ["KORUMI_TOOL"]
EXE = os.environ["KORUMI_EXE"]
KORUMI_JS = os.environ["KORUMI_JS"]
DATA = os.environ["KORUMI_TEST_DATA"]
OUT = os.environ["OUT"]
WORK = os.path.join(OUT, "consistency")

MACHINE, USER, COMMENT = "PC98", "はなこ", "same on every front end"
TEXTS = ["--machine", MACHINE, "--user", USER, "--memo", COMMENT]
ENV = {**os.environ, "LC_ALL": "C.UTF-8", "WINEDEBUG": "-all"}
ENV.pop("DISPLAY", None)


def inputs():
    """name -> bytes. Names are unique by their stem, so that every output has its own name."""
    files = {}
    for folder, prefix in (("", "plain_"), ("variants", "variant_"), ("bmp_kinds", "kind_")):
        directory = os.path.join(DATA, folder)
        for name in sorted(os.listdir(directory)):
            if name.lower().endswith(".bmp"):
                files[prefix + name] = page_test.read(os.path.join(directory, name))
    for name, data in page_test.png_fixtures().items():
        files["png_" + name] = data
    return files


def batch(command, folder, names):
    """Runs `command tomag -d OUT FILES` in WORK/in; name -> ("mag", bytes) or ("refused",
    reason) for each input, as the run's messages and files tell."""
    out = os.path.join(WORK, folder)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    run = subprocess.run([*command, "tomag", "-j", "1", "-q", *TEXTS, "-d", folder, *names],
                         cwd=WORK, capture_output=True, env=ENV)
    reasons = {}
    for line in run.stderr.decode("utf-8", "replace").splitlines():
        if line.startswith("korumi: ") and line.count(": ") >= 2:
            _, name, reason = line.split(": ", 2)
            reasons[os.path.basename(name.replace("\\", "/"))] = reason
    results = {}
    for name in names:
        mag = os.path.join(out, os.path.splitext(os.path.basename(name))[0] + ".mag")
        if os.path.exists(mag):
            results[os.path.basename(name)] = ("mag", page_test.read(mag))
        else:
            results[os.path.basename(name)] = ("refused", reasons.get(os.path.basename(name), run.stderr.decode()))
    return results


# korumi.js as a web developer uses it: bmpToMag of each file's bytes.
NODE = r"""
const fs = require("node:fs");
const path = require("node:path");
const [js, dir, list, texts] = process.argv.slice(1);
const options = JSON.parse(texts);
require(js)().then((k) => {
  const out = {};
  for (const name of JSON.parse(list)) {
    try {
      out[name] = ["mag", Buffer.from(k.bmpToMag(fs.readFileSync(path.join(dir, name)), options)).toString("base64")];
    } catch (error) {
      if (error.name !== "KorumiError") throw error;
      out[name] = ["refused", error.message];
    }
  }
  process.stdout.write(JSON.stringify(out));
});
"""


class SameMagEverywhere(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(os.path.join(WORK, "in"))
        cls.files = inputs()
        cls.names = []
        for name, data in cls.files.items():
            page_test.write(os.path.join(WORK, "in", name), data)
            cls.names.append(os.path.join("in", name))
        cls.linux = batch([TOOL], "linux", cls.names)
        # The table holds both outcomes of each kind of input.
        kinds = {(name.split("_")[0], result[0]) for name, result in cls.linux.items()}
        assert {("plain", "mag"), ("kind", "mag"), ("kind", "refused"), ("png", "mag"),
                ("png", "refused")} <= kinds, kinds

    def assert_same(self, name, got, where):
        want = self.linux[name]
        self.assertEqual(got[0], want[0], "%s: %s %s, on Linux %s" % (where, name, got, want[1][:80]))
        if want[0] == "mag":
            self.assertEqual(got[1], want[1], "%s: %s: other MAG bytes" % (where, name))

    def test_windows_tool(self):
        windows = batch(["/usr/lib/wine/wine64" if os.path.exists("/usr/lib/wine/wine64") else "wine64", EXE],
                        "windows", self.names)
        for name in self.linux:
            with self.subTest(name):
                got = windows[name]
                self.assert_same(name, got, "korumi.exe")
                if got[0] == "refused":
                    self.assertEqual(got[1], self.linux[name][1])

    def test_korumi_js_in_node(self):
        bmps = [n for n in self.linux if n.lower().endswith(".bmp")]
        texts = json.dumps({"machine": MACHINE, "user": USER, "comment": COMMENT})
        run = subprocess.run(["/usr/bin/node", "-e", NODE, KORUMI_JS, os.path.join(WORK, "in"),
                              json.dumps(bmps), texts], capture_output=True, check=True)
        node = json.loads(run.stdout)
        for name in bmps:
            with self.subTest(name):
                kind, value = node[name]
                got = (kind, base64.b64decode(value) if kind == "mag" else value)
                self.assert_same(name, got, "korumi.js")
                if kind == "refused":
                    self.assertEqual(value, self.linux[name][1].replace(
                        " (--colours 16 or --colours 256 reduces them)", ""))

    def test_page_in_chromium(self):
        server = page_test.Server()
        profile = tempfile.mkdtemp(prefix="korumi-chromium-")
        driver = page_test.chromium(profile, "en-US")
        try:
            driver.set_script_timeout(60)
            driver.get(server.url)
            page_test.WebDriverWait(driver, 30).until(
                lambda d: d.find_element(page_test.By.ID, "status").text == "Ready.")
            driver.execute_script(page_test.CAPTURE)
            for field, text in (("machine", MACHINE), ("user", USER), ("comment", COMMENT)):
                driver.find_element(page_test.By.ID, field).send_keys(text)
            driver.execute_script(page_test.DROP, [[name, base64.b64encode(data).decode()]
                                                   for name, data in self.files.items()])
            page_test.WebDriverWait(driver, 120).until(lambda d: len(d.find_elements(
                page_test.By.CSS_SELECTOR, ".card[data-state]")) >= len(self.files))
            cards = {n: (state, message) for n, state, message in driver.execute_script(page_test.CARDS)}
            for name in self.linux:
                with self.subTest(name):
                    state, shown = cards[name]
                    if state == "shown":
                        mag = base64.b64decode(driver.execute_async_script(
                            page_test.SAVE_FROM_CARD, name, "Save MAG"))
                        self.assert_same(name, ("mag", mag), "the page")
                        continue
                    self.assertEqual(state, "refused", shown)
                    self.assertTrue(shown.startswith("Refused: "), shown)
                    shown = shown[len("Refused: "):]
                    self.assert_same(name, ("refused", shown), "the page")
                    want = self.linux[name][1].replace(" (--colours 16 or --colours 256 reduces them)", "")
                    if name.startswith("png_"):
                        # The browser decodes the pixels: a broken file may fail there, before
                        # the layer gives its reason; the kind of refusal is the same.
                        self.assertEqual(page_test.reason_kind(shown), page_test.reason_kind(want))
                    else:
                        self.assertEqual(shown, want)
        finally:
            driver.quit()
            server.stop()
            shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
