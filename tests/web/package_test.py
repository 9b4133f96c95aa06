#!/usr/bin/python3
"""The npm package of korumi.js as a developer uses it: installed with npm, offline, from
the tarball into a scratch project, then used from an ES module, from CommonJS and from
TypeScript (Debian's tsc) in Node.js, and from a page in Chromium, as a plain script and as
an ES module; the examples of docs/korumi-js.md are taken out of it and run as written.

Environment: WEB (the web build directory, with korumi-VERSION.tgz), DOCS (the docs
folder), KORUMI_TOOL, KORUMI_TEST_DATA, OUT (where the scratch project goes).
"""
import base64
import functools
import glob
import http.server
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

WEB = os.environ["WEB"]
DOCS = os.environ["DOCS"]
TOOL = os.environ["KORUMI_TOOL"]
DATA = os.environ["KORUMI_TEST_DATA"]
PROJECT = os.path.join(os.environ["OUT"], "package-test")
BMP = os.path.join(DATA, "rose_70x46_8bit.bmp")
# Debian's Node.js and TypeScript compiler (node-typescript), as scripts/setup installs them.
NODE, TSC = "/usr/bin/node", "/usr/bin/tsc"

# What the ES module and CommonJS checks run: the module holds the functions of the
# Korumi interface of the types and nothing of Emscripten's runtime; refusals carry the
# library's code; the codec gives the tool's bytes.
CHECKS = r"""
const types = fs.readFileSync("node_modules/korumi/korumi.d.ts", "utf8");
const membersOf = (name, pattern) => [...types.match(new RegExp(`interface ${name} (?:extends \\w+ )?\\{([\\s\\S]*?)\\n  \\}`))[1]
  .matchAll(pattern)].map((m) => m[1]);
const declared = membersOf("Korumi", /^    (\w+)\(/gm).sort();
const fields = (...names) => [...new Set(names.flatMap((n) => membersOf(n, /^    (\w+)\??:/gm)))].sort();
const listeners = ["uncaughtException", "unhandledRejection", "exit"].map((e) => process.listenerCount(e));
const made = createKorumi();
const korumi = await made;
const other = await createKorumi();
const error = (() => { try { korumi.decodeMag(new Uint8Array(40)); } catch (e) { return e; } })();
const wrong = (() => { try { korumi.encodeMag(korumi.decodeBmp(fs.readFileSync(BMP)), null); } catch (e) { return e; } })();
let members = [];
for (let o = korumi; o && o !== Object.prototype; o = Object.getPrototypeOf(o))
  members.push(...Object.getOwnPropertyNames(o), ...Object.getOwnPropertySymbols(o).map(String));
console.log(JSON.stringify({
  promise: made instanceof Promise,
  declared,
  members: members.sort(),
  functions: Object.values(korumi).every((f) => typeof f === "function"),
  frozen: Object.isFrozen(korumi),
  own: korumi !== other,
  listeners: ["uncaughtException", "unhandledRejection", "exit"].map((e, i) => process.listenerCount(e) - listeners[i]),
  error: [error instanceof KorumiError, error instanceof Error, error.name, error.code, error.message],
  wrong: [wrong instanceof KorumiError, wrong.code, wrong.message],
  shapes: [[Object.keys(korumi.decodeMag(fs.readFileSync("tool.mag"))).sort(), fields("Picture", "DecodedPicture", "MagPicture")],
           [Object.keys(korumi.decodeMag(fs.readFileSync("tool.mag")).info).sort(), fields("MagInfo")],
           [Object.keys(korumi.pngToWrite(korumi.decodeMag(fs.readFileSync("tool.mag")))).sort(), fields("PngToWrite").filter((f) => f !== "phys")],
           [Object.keys(korumi.memory()).sort(), fields("Memory")]],
  mag: Buffer.from(korumi.bmpToMag(fs.readFileSync(BMP), { machine: "PC98", user: "TARO", comment: "memo" })).toString("base64"),
}));
"""

ESM = """import fs from "node:fs";
import createKorumi, { KorumiError } from "korumi";
const BMP = %s;
""" + CHECKS

CJS = """const fs = require("node:fs");
const createKorumi = require("korumi");
const KorumiError = createKorumi.KorumiError;
const BMP = %s;
(async () => {
""" + CHECKS + "})();\n"

# TypeScript: every function with its declared types, and what the types refuse.
TYPESCRIPT = """import createKorumi, {
  KorumiError, type Korumi, type Picture, type MagPicture, type DecodedPicture,
  type PngToWrite, type HeaderFit, type PngSize, type Memory, type EncodeOptions,
} from "korumi";
import cjs = require("korumi");

const korumi: Korumi = await createKorumi();
const picture: Picture = { width: 3, height: 1, bits: 4, palette: new Uint8Array(6), indices: new Uint8Array([0, 1, 1]) };
const options: EncodeOptions = { machine: "PC98", user: "TARO", comment: "typed", exactLevels: true };
const mag: Uint8Array = korumi.encodeMag(picture, options);
const decoded: MagPicture = korumi.decodeMag(mag);
const bmp: Uint8Array = korumi.encodeBmp(decoded);
const fromBmp: DecodedPicture = korumi.decodeBmp(bmp.buffer);
const png: PngToWrite = korumi.pngToWrite(fromBmp);
const fit: HeaderFit = korumi.headerFit({ machine: "PC9801" });
const header: Uint8Array = korumi.headerText({ user: "はなこ" });
const rgba = korumi.pictureFromRgba(new Uint8Array(4), 1, 1);
const again: Uint8Array = korumi.bmpToMag(bmp, { headerText: header });
let size: PngSize | null = null;
try {
  size = korumi.pngHeader(new Uint8Array(8));
} catch (error) {
  if (!(error instanceof KorumiError)) throw error;
  const code: number = error.code;
  console.log("refused", code);
}
korumi.pictureFromPng;
const memory: Memory = korumi.memory();
const same: typeof createKorumi = cjs;
// What the types refuse (never called).
export function refused(): void {
  // @ts-expect-error the runtime's members are not the module's
  korumi.HEAPU8;
  // @ts-expect-error a picture has its indices
  korumi.encodeBmp({ width: 1, height: 1, palette: new Uint8Array(3) });
  // @ts-expect-error bytes, not a string
  korumi.decodeMag("MAKI02");
}
console.log(JSON.stringify([decoded.info.user, decoded.bits, fromBmp.colours, png.bitDepth,
  fit.machine.cut, fit.machine.kept, rgba.colours, again.length > 0, size, memory.inUse > 0,
  same === createKorumi]));
"""


def run(args, **kwargs):
    done = subprocess.run(args, capture_output=True, text=True, cwd=PROJECT,
                          env={**os.environ, "LC_ALL": "C.UTF-8"}, **kwargs)
    if done.returncode != 0:
        raise AssertionError("%s: %s%s" % (" ".join(args), done.stdout, done.stderr))
    return done.stdout


def write(name, text):
    with open(os.path.join(PROJECT, name), "w", encoding="utf-8") as f:
        f.write(text)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tool(*args):
    subprocess.run([TOOL, *args], check=True, capture_output=True,
                   env={**os.environ, "LC_ALL": "C.UTF-8"})


def examples():
    """The code blocks of the guide that name their file: {file name: code}."""
    with open(os.path.join(DOCS, "korumi-js.md"), encoding="utf-8") as f:
        guide = f.read()
    return {m.group(2): m.group(1) for m in
            re.finditer(r"```(?:js|ts)\n(// file: (\S+)\n.*?)```", guide, re.S)}


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        tarballs = glob.glob(os.path.join(WEB, "korumi-*.tgz"))
        assert len(tarballs) == 1, tarballs
        cls.tarball = tarballs[0]
        shutil.rmtree(PROJECT, ignore_errors=True)
        os.makedirs(PROJECT)
        write("package.json", json.dumps({"name": "scratch", "private": True, "type": "module"}))
        # Offline, from the file: the npm cache is the project's own and starts empty.
        run(["npm", "install", "--offline", "--no-audit", "--no-fund", "--no-update-notifier",
             "--cache", os.path.join(PROJECT, ".npm"), cls.tarball])
        tool("tomag", "--machine", "PC98", "--user", "TARO", "--memo", "memo", BMP,
             "-o", os.path.join(PROJECT, "tool.mag"))

    def check_module(self, name, text):
        write(name, text % json.dumps(BMP))
        facts = json.loads(run([NODE, name]))
        self.assertTrue(facts["promise"])
        for given, declared in facts["shapes"]:
            self.assertEqual(given, declared)
        self.assertIn("info", facts["shapes"][0][0])
        self.assertEqual(facts["members"], facts["declared"])
        self.assertIn("decodeMag", facts["declared"])
        self.assertTrue(facts["functions"])
        self.assertTrue(facts["frozen"])
        self.assertTrue(facts["own"])
        self.assertEqual(facts["listeners"], [0, 0, 0])
        self.assertEqual(facts["error"], [True, True, "KorumiError", 14, "not a MAG file"])
        self.assertEqual(facts["wrong"], [True, 31, "encodeMag: options: expected an object, not null"])
        self.assertEqual(base64.b64decode(facts["mag"]), read(os.path.join(PROJECT, "tool.mag")))

    def test_installed_files_and_version(self):
        installed = os.path.join(PROJECT, "node_modules", "korumi")
        self.assertEqual(sorted(os.listdir(installed)),
                         ["LICENSE", "README.md", "korumi.d.mts", "korumi.d.ts", "korumi.js",
                          "korumi.mjs", "package.json"])
        manifest = json.loads(read(os.path.join(installed, "package.json")))
        with open(os.path.join(os.path.dirname(DOCS), "library", "include", "korumi.h")) as f:
            header = f.read()
        version = ".".join(re.search(r"#define KORUMI_VERSION_%s (\d+)" % part, header).group(1)
                           for part in ("MAJOR", "MINOR", "PATCH"))
        self.assertEqual(manifest["version"], version)
        self.assertTrue(self.tarball.endswith("korumi-%s.tgz" % version))

    def test_es_module(self):
        self.check_module("esm.mjs", ESM)

    def test_commonjs(self):
        self.check_module("cjs.cjs", CJS)
        # The ES module's default export is the CommonJS one.
        write("same.mjs", 'import { createRequire } from "node:module";\n'
              'import createKorumi from "korumi";\n'
              'console.log(createRequire(import.meta.url)("korumi") === createKorumi);\n')
        self.assertEqual(run([NODE, "same.mjs"]).strip(), "true")

    def test_typescript(self):
        write("typed.ts", TYPESCRIPT)
        write("tsconfig.json", json.dumps({
            "compilerOptions": {"module": "node16", "moduleResolution": "node16",
                                "target": "es2022", "strict": True, "noEmitOnError": True,
                                "types": []},
            "files": ["typed.ts"]}))
        run([TSC, "-p", "."])
        out = run([NODE, "typed.js"]).splitlines()
        self.assertEqual(out[0], "refused 0")
        self.assertEqual(json.loads(out[1]),
                         ["TARO", 4, 16, 4, True, "PC98", 1, True, None, True, True])

    def test_the_guides_examples_run_as_written(self):
        code = examples()
        self.assertEqual(sorted(code), ["example.cjs", "example.mjs", "example.ts"])
        for name, text in code.items():
            write(name, text)
        shutil.copy(os.path.join(PROJECT, "tool.mag"), os.path.join(PROJECT, "picture.mag"))
        self.assertEqual(run([NODE, "example.cjs"]), "70 x 46, 256 colours, by TARO\n")
        tool("tobmp", os.path.join(PROJECT, "picture.mag"), "-o", os.path.join(PROJECT, "tool.bmp"))
        self.assertEqual(read(os.path.join(PROJECT, "picture.bmp")),
                         read(os.path.join(PROJECT, "tool.bmp")))
        tool("tomag", "--machine", "PC98", "--user", "たろう", "--memo", "メモ",
             os.path.join(PROJECT, "picture.bmp"), "-o", os.path.join(PROJECT, "tool-again.mag"))
        self.assertEqual(read(os.path.join(PROJECT, "again.mag")),
                         read(os.path.join(PROJECT, "tool-again.mag")))
        self.assertEqual(run([NODE, "example.mjs"]), "refused: not a MAG file (code 14)\n")
        self.assertTrue(read(os.path.join(PROJECT, "from-bmp.mag")).startswith(b"MAKI02  "))
        write("tsconfig.json", json.dumps({
            "compilerOptions": {"module": "node16", "moduleResolution": "node16",
                                "target": "es2022", "strict": True, "noEmitOnError": True,
                                "types": []},
            "files": ["example.ts"]}))
        run([TSC, "-p", "."])
        self.assertEqual(run([NODE, "example.js"]), "4 machine cut to PC98\n32\n")

    def test_the_file_alone_in_an_es_module_project(self):
        # korumi.js copied into a "type": "module" project runs as an ES module there: it
        # leaves createKorumi on globalThis and needs none of CommonJS's names.
        alone = os.path.join(PROJECT, "alone")
        os.makedirs(alone, exist_ok=True)
        shutil.copy(os.path.join(WEB, "korumi.js"), alone)
        with open(os.path.join(alone, "use.js"), "w") as f:
            f.write('await import("./korumi.js");\n'
                    'const korumi = await globalThis.createKorumi();\n'
                    'console.log(korumi.decodeMag(new Uint8Array(%s)).width);\n'
                    % list(read(os.path.join(PROJECT, "tool.mag"))))
        self.assertEqual(run([NODE, os.path.join("alone", "use.js")]), "70\n")

    def test_in_a_page_as_a_script_and_as_a_module(self):
        write("page.html", """<!doctype html><meta charset="utf-8"><title>korumi</title>
<script src="node_modules/korumi/korumi.js"></script>
<script type="module">
import createKorumi, { KorumiError } from "./node_modules/korumi/korumi.mjs";
const bytes = Uint8Array.from(atob(location.hash.slice(1)), (c) => c.charCodeAt(0));
const picture = (k) => { const p = k.decodeMag(bytes); return [p.width, p.height, p.info.user]; };
Promise.all([createKorumi(), window.createKorumi()]).then(([module, script]) => {
  let code = null;
  try { module.decodeMag(new Uint8Array(4)); } catch (e) { code = e instanceof KorumiError && e.code; }
  window.result = [picture(module), picture(script), Object.keys(module).length, code,
                   typeof window.korumiRuntime, typeof window.Module];
}, (e) => { window.result = String(e); });
</script>""")
        handler = functools.partial(Quiet, directory=PROJECT)
        httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=httpd.serve_forever, daemon=True).start()
        profile = tempfile.mkdtemp(prefix="korumi-package-")
        driver = chromium(profile)
        try:
            mag = base64.b64encode(read(os.path.join(PROJECT, "tool.mag"))).decode()
            driver.get("http://127.0.0.1:%d/page.html#%s" % (httpd.server_address[1], mag))
            result = WebDriverWait(driver, 30).until(
                lambda d: d.execute_script("return window.result"))
            self.assertEqual(result, [[70, 46, "TARO"], [70, 46, "TARO"], 13, 14,
                                      "undefined", "undefined"])
        finally:
            driver.quit()
            httpd.shutdown()
            httpd.server_close()
            shutil.rmtree(profile, ignore_errors=True)


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".mjs": "text/javascript", ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def chromium(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-sync",
                 "--disable-background-networking", "--disable-component-update",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


if __name__ == "__main__":
    unittest.main(verbosity=2)
