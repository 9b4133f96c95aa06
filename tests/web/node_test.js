// korumi.js in Node.js against the native tool: the same MAG bytes, BMP bytes, pixels,
// header texts and reasons for the fixtures and for generated pictures, and no memory kept
// by calls that succeed or fail.
//
// Environment: KORUMI_JS (the built korumi.js), DIST (the built page), KORUMI_TOOL (the
// native `korumi`), KORUMI_TEST_DATA (the fixtures), WORK (a scratch directory).
"use strict";

const assert = require("node:assert/strict");
const { spawnSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

const createKorumi = require(process.env.KORUMI_JS);
const TOOL = process.env.KORUMI_TOOL;
const DATA = process.env.KORUMI_TEST_DATA;
const WORK = process.env.WORK;

// Header texts as a user types them: ASCII, Japanese, empty fields (the default user).
const TEXTS = [
  { machine: "PC98", user: "TARO", comment: "first try" },
  { machine: "X68k", user: "はなこ", comment: "日本語のコメント、全角文字「テスト」" },
  { machine: "", user: "", comment: "" },
];
// Texts the header cuts at whole characters: the machine code to 4 bytes, the user name to 17.
const CUT_TEXTS = [
  { machine: "aあい", user: "ABCDEFGHIJKLMNOPQR", comment: "cut" },
  { machine: "PC9801", user: "あいうえおかきくけこ", comment: "cut" },
];

let failures = 0;
function check(name, body) {
  try {
    body();
    console.log("ok   " + name);
  } catch (error) {
    failures++;
    console.log("FAIL " + name + "\n     " + String(error.stack || error).split("\n").join("\n     "));
  }
}

// The tool: its output file's bytes, or {reason} from its message "korumi: FILE: REASON".
function tool(args, output) {
  fs.rmSync(output, { force: true });
  const run = spawnSync(TOOL, [...args, "-o", output], { encoding: "utf8", env: { ...process.env, LC_ALL: "C.UTF-8" } });
  if (run.status === 0) return new Uint8Array(fs.readFileSync(output));
  const line = run.stderr.trim().split("\n")[0];
  const reason = line.replace(/^korumi: (.*?): /, "");
  return { reason, line };
}

// The tool's run of tomag: the output's bytes or the reason, and what it warned of.
function toolRun(args, output) {
  fs.rmSync(output, { force: true });
  const run = spawnSync(TOOL, [...args, "-o", output], { encoding: "utf8", env: { ...process.env, LC_ALL: "C.UTF-8" } });
  if (run.status === 0) return { bytes: new Uint8Array(fs.readFileSync(output)), warnings: run.stderr };
  const line = run.stderr.trim().split("\n")[0];
  return { reason: line.replace(/^korumi: (.*?): /, ""), line };
}

// What the tool adds to a refusal of too many colours: its own option, which the page has not.
const COLOURS_REMEDY = " (--colours 16 or --colours 256 reduces them)";

function toolArgs(texts) {
  const args = ["--machine", texts.machine, "--memo", texts.comment];
  if (texts.user) args.push("--user", texts.user);
  return args;
}

function scratch(name, bytes) {
  const file = path.join(WORK, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// An uncompressed 4- or 8-bit BMP read independently of the library: palette (RGB) and
// indices top line first; the rows begin at bfOffBits, or after the colour table where
// the table declared reaches beyond it (as the encoder reads them).
function parseBmp(bytes) {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const offBits = v.getUint32(10, true);
  const headerSize = v.getUint32(14, true);
  const width = v.getInt32(18, true);
  const height = v.getInt32(22, true);
  const bits = v.getUint16(28, true);
  const used = v.getUint32(46, true) || 1 << bits;
  const palette = new Uint8Array(3 * used);
  for (let n = 0; n < used; n++) {
    const at = 14 + headerSize + 4 * n;
    palette.set([bytes[at + 2], bytes[at + 1], bytes[at]], 3 * n);
  }
  const stride = Math.ceil((width * bits) / 32) * 4;
  // biSizeImage sets the step from one row to the next when it holds every row; a
  // smaller one counts as 0 (rows a stride apart).
  const sizeImage = v.getUint32(34, true);
  const step = sizeImage >= stride * height ? Math.floor(sizeImage / height) : stride;
  const indices = new Uint8Array(width * height);
  for (let y = 0; y < height; y++) {
    const row = Math.max(offBits, 14 + headerSize + 4 * used) + step * (height - 1 - y);
    for (let x = 0; x < width; x++) {
      const byte = bytes[row + (bits === 8 ? x : x >> 1)];
      indices[y * width + x] = bits === 8 ? byte : x & 1 ? byte & 15 : byte >> 4;
    }
  }
  return { width, height, bits, palette, indices, declared: used };
}

function fixtures() {
  const dirs = [DATA, path.join(DATA, "variants"), path.join(DATA, "bmp_kinds"), path.join(DATA, "crashers")];
  const out = [];
  for (const dir of dirs)
    for (const name of fs.readdirSync(dir).sort())
      if (/\.(bmp|mag)$/i.test(name)) out.push(path.join(dir, name));
  return out;
}

// Pictures made here: sizes that end rows mid-byte and mid-group, flat and noisy pixels,
// both depths, the 200-line flag.
function generated() {
  let seed = 12345;
  const random = () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 16;
  const make = (name, width, height, bits, pixel, twoHundredLines = false) => {
    const colours = 1 << bits;
    const palette = new Uint8Array(3 * colours).map(() => random() & 0xff);
    const indices = new Uint8Array(width * height);
    for (let y = 0; y < height; y++)
      for (let x = 0; x < width; x++) indices[y * width + x] = pixel(x, y) % colours;
    return { name, picture: { width, height, bits, palette, indices, twoHundredLines } };
  };
  return [
    make("one pixel", 1, 1, 4, () => 3),
    make("odd width, 16 colours, noise", 37, 11, 4, () => random()),
    make("stripes, 256 colours", 64, 40, 8, (x, y) => (x >> 3) + y),
    make("noise, 256 colours", 33, 17, 8, () => random()),
    make("repeats two lines up", 80, 25, 4, (x, y) => ((x >> 2) ^ (y >> 1)) & 7),
    make("200 lines", 40, 20, 8, (x, y) => x * y, true),
  ];
}

(async () => {
  const k = await createKorumi();
  fs.mkdirSync(WORK, { recursive: true });

  // ---- the header texts: the tool's bytes up to the 0x1A, and its reasons
  for (const texts of [...TEXTS, ...CUT_TEXTS]) {
    check(`header text ${JSON.stringify(texts)} is the tool's`, () => {
      const mag = tool(["tomag", ...toolArgs(texts), path.join(DATA, "rose_70x46_8bit.bmp")], path.join(WORK, "h.mag"));
      const end = mag.indexOf(0x1a, 30);
      assert.deepEqual(k.headerText(texts), mag.subarray(0, end));
    });
  }
  check("headerFit counts CP932 bytes and says what a cut keeps", () => {
    const fit = k.headerFit({ machine: "aあい", user: "あいうえおかきくけこ" });
    assert.deepEqual(fit.machine, { bytes: 5, most: 4, cut: true, kept: "aあ" });
    assert.deepEqual(fit.user, { bytes: 20, most: 17, cut: true, kept: "あいうえおかきく" });
    assert.deepEqual(k.headerFit({ machine: "PC98", user: "ABCDEFGHIJKLMNOPQ" }), {
      machine: { bytes: 4, most: 4, cut: false, kept: "PC98" },
      user: { bytes: 17, most: 17, cut: false, kept: "ABCDEFGHIJKLMNOPQ" },
    });
    assert.deepEqual(k.headerFit({}).user, { bytes: 0, most: 17, cut: false, kept: "KAPRONE" });
    assert.deepEqual(k.headerFit({ machine: "ｱｲｳｴｵ" }).machine, { bytes: 5, most: 4, cut: true, kept: "ｱｲｳｴ" });
    assert.throws(() => k.headerFit({ user: "\u{1F600}" }), (e) => e.name === "KorumiError" && e.message.startsWith("user: "));
  });
  const badTexts = [
    ["machine", "--machine", "\u{1F600}"],
    ["comment", "--memo", "a\x1Ab"],
    ["user", "--user", "\x1A"],
  ];
  for (const [field, option, text] of badTexts) {
    check(`header text: ${field} ${JSON.stringify(text)} refused as the tool refuses it`, () => {
      const refused = tool(["tomag", option, text, path.join(DATA, "rose_70x46_8bit.bmp")], path.join(WORK, "b.mag"));
      assert.ok(refused.reason, "the tool refuses it");
      const reason = refused.line.replace(/^korumi: --\w+: /, "");
      assert.throws(() => k.headerText({ [field]: text }), (e) => e.name === "KorumiError" && e.message.endsWith(reason) && e.message.startsWith(field));
    });
  }

  // ---- every fixture
  for (const file of fixtures()) {
    const name = path.relative(DATA, file);
    const bytes = new Uint8Array(fs.readFileSync(file));
    if (/\.mag$/i.test(file)) {
      check(`${name}: decodeMag as tobmp`, () => {
        const native = tool(["tobmp", file], path.join(WORK, "f.bmp"));
        if (native.reason) {
          assert.throws(() => k.decodeMag(bytes), { name: "KorumiError", message: native.reason });
          return;
        }
        assert.deepEqual(k.encodeBmp(k.decodeMag(bytes)), native);
      });
      continue;
    }
    const facts = JSON.parse(spawnSync(TOOL, ["info", "--json", file], { encoding: "utf8" }).stdout)[0];
    if (!facts.convertible) {
      // A BMP the library's file encoder refuses: read by the picture layer in the page as
      // in the tool, to the same MAG bytes, or refused for the same reason.
      check(`${name}: decodeBmp and encodeMag as tomag of a BMP it reads itself`, () => {
        let picture, refusal;
        try {
          picture = k.decodeBmp(bytes);
        } catch (error) {
          if (error.name !== "KorumiError") throw error;
          refusal = error.message;
        }
        for (const [i, texts] of TEXTS.entries()) {
          for (const exact of [false, true]) {
            const args = ["tomag", ...toolArgs(texts), ...(exact ? ["--exact-levels"] : []), file];
            const native = toolRun(args, path.join(WORK, "v.mag"));
            if (refusal !== undefined) {
              assert.ok(native.reason, "the tool refuses it too");
              assert.equal(refusal, native.reason.replace(COLOURS_REMEDY, ""));
              continue;
            }
            assert.ok(!native.reason, native.line);
            assert.deepEqual(k.encodeMag(picture, { ...texts, exactLevels: exact }), native.bytes, `texts ${i}, exact ${exact}`);
            assert.equal(picture.transparent, native.warnings.includes("transparent pixels"));
          }
        }
      });
      continue;
    }
    check(`${name}: decodeBmp and encodeMag as tomag, encodeBmp as tobmp`, () => {
      let picture;
      try {
        picture = k.decodeBmp(bytes);
      } catch (error) {
        // The library's reason, as `korumi info` gives it for a BMP it cannot convert.
        const info = spawnSync(TOOL, ["info", "--json", file], { encoding: "utf8" });
        assert.equal(error.message, JSON.parse(info.stdout)[0].reason);
        return;
      }
      const independent = parseBmp(bytes);
      assert.deepEqual(picture.indices, independent.indices);
      assert.deepEqual(picture.palette, independent.palette.subarray(0, 3 * picture.colours));
      for (const [i, texts] of TEXTS.entries()) {
        for (const exact of [false, true]) {
          const args = ["tomag", ...toolArgs(texts), ...(exact ? ["--exact-levels"] : []), file];
          const mag = tool(args, path.join(WORK, "f.mag"));
          assert.ok(!mag.reason, mag.line);
          const mine = k.encodeMag(picture, { ...texts, exactLevels: exact });
          if (independent.declared !== 1 << independent.bits) {
            // The tool's file encoder writes such a table as long as it is declared, the
            // memory face the entries that the depth reaches: the same picture (bmpToMag
            // below gives the tool's very bytes).
            const [a, b] = [k.decodeMag(mine), k.decodeMag(mag)];
            assert.deepEqual([a.indices, a.palette], [b.indices, b.palette.subarray(0, a.palette.length)]);
          } else {
            assert.deepEqual(mine, mag, `texts ${i}, exact ${exact}`);
          }
          const bmp = tool(["tobmp", scratch("f2.mag", mag)], path.join(WORK, "f2.bmp"));
          const decoded = k.decodeMag(mag);
          assert.deepEqual(k.encodeBmp(decoded), bmp);
          const parsed = parseBmp(bmp);
          assert.deepEqual(decoded.indices, parsed.indices);
          assert.deepEqual(decoded.palette, parsed.palette.subarray(0, 3 * decoded.colours));
        }
      }
    });
  }

  // ---- every BMP file as the page converts it: the tool's very bytes, or its refusal
  for (const file of fixtures().filter((f) => /\.bmp$/i.test(f))) {
    const name = path.relative(DATA, file);
    const bytes = new Uint8Array(fs.readFileSync(file));
    check(`${name}: bmpToMag as tomag`, () => {
      for (const exact of [false, true]) {
        const texts = TEXTS[1];
        const args = ["tomag", ...toolArgs(texts), ...(exact ? ["--exact-levels"] : []), file];
        const native = toolRun(args, path.join(WORK, "p.mag"));
        if (native.reason) {
          assert.throws(() => k.bmpToMag(bytes, { ...texts, exactLevels: exact }), (e) =>
            e.name === "KorumiError" && e.message === native.reason.replace(COLOURS_REMEDY, ""));
          continue;
        }
        assert.deepEqual(k.bmpToMag(bytes, { ...texts, exactLevels: exact }), native.bytes, `exact ${exact}`);
      }
    });
  }

  // ---- generated pictures, both ways through the tool
  for (const { name, picture } of generated()) {
    check(`generated: ${name}`, () => {
      const texts = TEXTS[1];
      const mag = k.encodeMag(picture, { ...texts, exactLevels: true });
      const bmp = k.encodeBmp(picture);
      // The tool of the same pixels (as a BMP: it cannot know of 200 lines) writes the same
      // file but for the screen mode's bit 0.
      const native = tool(["tomag", "--exact-levels", ...toolArgs(texts), scratch("g.bmp", bmp)], path.join(WORK, "g.mag"));
      assert.ok(!native.reason, native.line);
      const modeAt = mag.indexOf(0x1a, 30) + 1 + 3;
      assert.equal(mag[modeAt] & 1, picture.twoHundredLines ? 1 : 0);
      const withoutFlag = mag.slice();
      withoutFlag[modeAt] &= ~1;
      assert.deepEqual(withoutFlag, native);
      assert.deepEqual(tool(["tobmp", scratch("g2.mag", mag)], path.join(WORK, "g2.bmp")), bmp);
      const decoded = k.decodeMag(mag);
      assert.deepEqual(decoded.indices, picture.indices);
      assert.deepEqual(decoded.palette.subarray(0, picture.palette.length), picture.palette);
      assert.equal(decoded.twoHundredLines, picture.twoHundredLines);
      const info = JSON.parse(spawnSync(TOOL, ["info", "--json", scratch("g3.mag", mag)], { encoding: "utf8" }).stdout)[0];
      assert.deepEqual(
        [decoded.info.machine, decoded.info.user, decoded.info.comment, decoded.info.twoHundredLines],
        [info.machine, info.user, info.comment, info.two_hundred_lines],
      );
    });
  }

  // ---- RGBA pixels (a canvas's) indexed as the tool indexes a PNG file of them
  // The 8-bit RGB PNG fixtures: their pixels are those of the tool's MAG file with the
  // levels kept; indexed again here they give that file.
  for (const name of fs.readdirSync(path.join(DATA, "png")).sort()) {
    const file = path.join(DATA, "png", name);
    const facts = JSON.parse(spawnSync(TOOL, ["info", "--json", file], { encoding: "utf8" }).stdout)[0];
    if (facts.colour_type !== "RGB" || facts.bit_depth !== 8) continue;
    check(`pictureFromRgba: ${name} as tomag indexes it`, () => {
      const texts = TEXTS[0];
      const native = tool(["tomag", "--exact-levels", ...toolArgs(texts), file], path.join(WORK, "p.mag"));
      assert.ok(!native.reason, native.line);
      const shown = k.decodeMag(native);
      const rgba = new Uint8Array(4 * shown.indices.length);
      shown.indices.forEach((index, i) => rgba.set([...shown.palette.subarray(3 * index, 3 * index + 3), 255], 4 * i));
      const picture = k.pictureFromRgba(rgba, shown.width, shown.height);
      assert.deepEqual(k.encodeMag(picture, { ...texts, exactLevels: true }), native);
    });
  }
  check("pictureFromRgba: transparency as the tool takes it", () => {
    const transparent = new Uint8Array([9, 9, 9, 0, 200, 10, 10, 255, 200, 10, 10, 255, 1, 2, 3, 0]);
    const p = k.pictureFromRgba(transparent, 2, 2);
    assert.equal(p.transparent, true);
    assert.deepEqual(Array.from(p.indices), [0, 1, 1, 0]);
    assert.deepEqual(Array.from(p.palette.subarray(0, 6)), [0, 0, 0, 200, 10, 10]);
    assert.throws(() => k.pictureFromRgba(new Uint8Array([1, 2, 3, 128]), 1, 1), { name: "KorumiError", message: /partial transparency/ });
    const many = new Uint8Array(4 * 300).map((_, i) => (i % 4 === 3 ? 255 : i % 4 === 0 ? (i / 4) & 255 : i % 4 === 1 ? (i / 4) >> 8 : 0));
    assert.throws(() => k.pictureFromRgba(many, 300, 1), { name: "KorumiError", message: "has 300 colours; MAG holds at most 256" });
  });

  // ---- broken MAG files: the reasons of the tool
  const good = tool(["tomag", ...toolArgs(TEXTS[1]), path.join(DATA, "logo_160x120_4bit.bmp")], path.join(WORK, "c.mag"));
  const headerAt = good.indexOf(0x1a, 30) + 1;
  const huge = good.slice();
  new DataView(huge.buffer).setUint16(headerAt + 8, 65535, true); // x_end
  new DataView(huge.buffer).setUint16(headerAt + 10, 65535, true); // y_end
  const broken = [
    ["cut in the texts", good.subarray(0, 20)],
    ["cut in the header", good.subarray(0, headerAt + 10)],
    ["cut in the pixels", good.subarray(0, good.length - 40)],
    ["no magic", new Uint8Array([...new TextEncoder().encode("MAKI01  "), ...good.subarray(8)])],
    ["65535 x 65535 pixels", huge],
  ];
  for (const [name, bytes] of broken) {
    check(`broken MAG: ${name}`, () => {
      const native = tool(["tobmp", scratch("x.mag", bytes)], path.join(WORK, "x.bmp"));
      let reason;
      assert.throws(() => k.decodeMag(bytes), (e) => ((reason = e.message), e.name === "KorumiError"));
      // The tool's reason, or one of the page's own where the tool would need more memory
      // than a page may have.
      if (native.reason) assert.equal(reason, native.reason);
      else assert.equal(reason, "the picture is too large for the page's memory");
    });
  }

  check("pictures refused before they reach the library", () => {
    const p = { width: 2, height: 2, bits: 4, palette: new Uint8Array(6), indices: new Uint8Array(4) };
    assert.throws(() => k.encodeMag({ ...p, indices: new Uint8Array(3) }), { name: "KorumiError", message: /indices/ });
    // The library's reason for a depth other than 4 and 8, as the tool says it of a 24-bit BMP.
    const deep = JSON.parse(spawnSync(TOOL, ["info", "--json", path.join(DATA, "variants", "pillow_13x9_24bit.bmp")], { encoding: "utf8" }).stdout)[0];
    assert.throws(() => k.encodeBmp({ ...p, bits: 5 }), { name: "KorumiError", message: deep.reason });
    assert.throws(() => k.encodeMag({ ...p, palette: new Uint8Array(3 * 17) }), { name: "KorumiError" });
    assert.throws(() => k.encodeMag({ ...p, width: 0, indices: new Uint8Array(0) }), { name: "KorumiError" });
    // The table of limits, with the tool's words: before the colours are counted at the
    // depth that takes the most, and at the picture's own depth.
    const wide = { width: 3900, height: 2, bits: 8, palette: new Uint8Array(3 * 20), indices: new Uint8Array(7800).map((_, i) => i % 20) };
    const tooWide = "3,900 x 2 at 256 colours is more than this format's encoder takes: at most 3,852 pixels wide at 256 colours; try 16 colours or a smaller picture";
    assert.throws(() => k.encodeMag(wide), { name: "KorumiError", message: tooWide });
    const rgba = new Uint8Array(4 * 7800).map((_, i) => (i % 4 === 3 ? 255 : ((i >> 2) % 20) * 12));
    assert.throws(() => k.pictureFromRgba(rgba, 3900, 2), { name: "KorumiError", message: tooWide });
    assert.throws(() => k.pictureFromRgba(new Uint8Array(4 * 8000), 8000, 1), {
      name: "KorumiError",
      message: "8,000 x 1 is more than this format's encoder takes: at most 7,704 pixels wide, even at 16 colours; try a smaller picture",
    });
  });

  // ---- PNG files past the limits: pngHeader, the page's step before the browser decodes,
  // refuses them with the tool's reason, so that no canvas of their pixels is ever made.
  check("pngHeader refuses a picture past the limits before its pixels are decoded", () => {
    const crcTable = Array.from({ length: 256 }, (_, n) => {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      return c >>> 0;
    });
    const chunk = (type, data) => {
      const body = Buffer.concat([Buffer.from(type, "latin1"), Buffer.from(data)]);
      let c = 0xffffffff;
      for (const b of body) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
      const out = Buffer.alloc(12 + data.length);
      out.writeUInt32BE(data.length, 0);
      body.copy(out, 4);
      out.writeUInt32BE((c ^ 0xffffffff) >>> 0, 8 + data.length);
      return out;
    };
    const png = (width, height, colourType) => {
      const ihdr = Buffer.alloc(13);
      ihdr.writeUInt32BE(width, 0);
      ihdr.writeUInt32BE(height, 4);
      ihdr[8] = 8;
      ihdr[9] = colourType;
      // The pixels are never inflated before the limits are asked: any bytes do.
      return new Uint8Array(Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk("IHDR", ihdr), chunk("IDAT", Buffer.from("no zlib")), chunk("IEND", Buffer.alloc(0))]));
    };
    for (const [width, height, colourType] of [[8192, 8192, 6], [3900, 4000, 2], [8000, 1, 0]]) {
      const bytes = png(width, height, colourType);
      const native = tool(["tomag", scratch("bomb.png", bytes)], path.join(WORK, "bomb.mag"));
      assert.match(native.reason, /is more than this format's encoder takes/);
      assert.throws(() => k.pngHeader(bytes), { name: "KorumiError", message: native.reason });
    }
    assert.deepEqual(k.pngHeader(png(7704, 68, 6)), { width: 7704, height: 68 });
  });

  // ---- indices: one not below the picture's colours is refused with the library's code and
  // the first such pixel in reading order; the highest one below is taken
  check("an index not in the palette is refused at its first pixel", () => {
    const INDEX_NOT_IN_PALETTE = 32; // KORUMI_INDEX_NOT_IN_PALETTE
    const cases = [
      [4, 16, [[1, 0, 200]], "index 200 at x 1, y 0 is not in the 16-colour palette"],
      [4, 16, [[20, 2, 16]], "index 16 at x 20, y 2 is not in the 16-colour palette"],
      [8, 20, [[3, 3, 250], [19, 2, 20], [5, 2, 21]], "index 21 at x 5, y 2 is not in the 20-colour palette"],
      [8, 20, [[0, 0, 19], [20, 3, 19]], null],
      [4, 16, [[20, 3, 15]], null],
    ];
    for (const [bits, colours, pixels, reason] of cases) {
      const picture = { width: 21, height: 4, bits, palette: new Uint8Array(3 * colours).fill(9), indices: new Uint8Array(21 * 4) };
      for (const [x, y, index] of pixels) picture.indices[y * 21 + x] = index;
      if (!reason) {
        assert.deepEqual(k.decodeMag(k.encodeMag(picture)).indices, picture.indices);
        k.encodeBmp(picture);
        continue;
      }
      const refused = { name: "KorumiError", code: INDEX_NOT_IN_PALETTE, message: reason };
      assert.throws(() => k.encodeMag(picture), refused);
      assert.throws(() => k.encodeBmp(picture), refused);
    }
    // Other refusals of the library carry its code too; the picture layer's own carry 0.
    assert.throws(() => k.decodeMag(new Uint8Array(40)), { name: "KorumiError", code: 14, message: "not a MAG file" });
    assert.throws(() => k.pictureFromRgba(new Uint8Array([1, 2, 3, 128]), 1, 1), { name: "KorumiError", code: 0 });
  });

  // ---- memory: every picture and byte string is freed, after success and failure alike
  check("no memory kept by repeated calls", () => {
    const mag = tool(["tomag", path.join(DATA, "logo_640x480_4bit.bmp")], path.join(WORK, "m.mag"));
    const round = () => {
      const p = k.decodeMag(mag);
      k.encodeMag(p, TEXTS[1]);
      k.encodeBmp(p);
      k.decodeBmp(k.encodeBmp(p));
      for (const [, bytes] of broken) assert.throws(() => k.decodeMag(bytes));
      assert.throws(() => k.headerText({ comment: "\x1A" }));
    };
    for (let i = 0; i < 20; i++) round();
    const before = k.memory();
    for (let i = 0; i < 400; i++) round();
    assert.deepEqual(k.memory(), before, "the memory has not grown and holds no byte more");
  });

  // ---- the library's reasons in the page's languages (reasons.js), by error code
  check("reasons.js: every code in Japanese, found by the code of a refusal", () => {
    const context = {};
    require("node:vm").runInNewContext(
      fs.readFileSync(path.join(process.env.DIST, "reasons.js"), "utf8") + ";this.table = KORUMI_REASONS;",
      context,
    );
    const { en, ja } = context.table;
    assert.deepEqual(Object.keys(ja).sort(), Object.keys(en).sort());
    for (const code of Object.keys(en)) assert.notEqual(ja[code], en[code], `code ${code}`);
    const cases = [
      ["hello", "MAGファイルではありません"],
      ["MAKI02  no end of the comment", "MAGファイルではありません（コメントの終わりがありません）"],
    ];
    for (const [bytes, japanese] of cases) {
      let error;
      assert.throws(() => k.decodeMag(new TextEncoder().encode(bytes)), (e) => (error = e).name === "KorumiError");
      assert.equal(en[error.code], error.message);
      assert.equal(ja[error.code], japanese);
    }
  });

  // ---- the same file as a module of import()
  const imported = await import(require("node:url").pathToFileURL(process.env.KORUMI_JS).href);
  const other = await imported.default();
  check("import(): the default export makes the same codec", () => {
    const mag = tool(["tomag", path.join(DATA, "rose_70x46_8bit.bmp")], path.join(WORK, "i.mag"));
    assert.deepEqual(other.encodeBmp(other.decodeMag(mag)), k.encodeBmp(k.decodeMag(mag)));
  });

  console.log(failures ? `${failures} failed` : "all passed");
  process.exit(failures ? 1 : 0);
})().catch((error) => {
  console.log("FAIL " + (error.stack || error));
  process.exit(1);
});
