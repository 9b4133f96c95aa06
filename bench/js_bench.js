// The Node.js half of bench/js: korumi.js's encodeMag and decodeMag of the pictures that
// korumi_make_pictures wrote (p00000.bmp...: 16 colours flat, dithered, noise, then 256
// colours), each timed as korumi_bench times the native library's (repeated for at least
// 0.2 s a measurement; the median of the measurements), printed beside the native figures
// of the same run (native.json) with the ratio.
//
//   node bench/js_bench.js KORUMI_JS WORK REPETITIONS
"use strict";

const fs = require("node:fs");
const path = require("node:path");

const [korumiJs, work, repetitionsText] = process.argv.slice(2);
const repetitions = Number(repetitionsText);
const names = ["640x400x16/flat", "640x400x16/dithered", "640x400x16/noise",
               "640x400x256/flat", "640x400x256/dithered", "640x400x256/noise"];

// Native medians in seconds a call, by benchmark name.
function nativeTimes() {
  const scale = { ns: 1e-9, us: 1e-6, ms: 1e-3, s: 1 };
  const out = {};
  for (const b of JSON.parse(fs.readFileSync(path.join(work, "native.json"), "utf8")).benchmarks)
    if (b.aggregate_name === "median") out[b.run_name] = b.real_time * scale[b.time_unit];
  return out;
}

// Seconds a call of body, the median of the measurements.
function time(body) {
  for (let i = 0; i < 5; i++) body();
  const samples = [];
  for (let r = 0; r < repetitions; r++) {
    let calls = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0;
    do {
      body();
      calls++;
      elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    } while (elapsed < 0.2);
    samples.push(elapsed / calls);
  }
  samples.sort((a, b) => a - b);
  return samples[Math.floor(samples.length / 2)];
}

require(path.resolve(korumiJs))().then((korumi) => {
  const native = nativeTimes();
  const header = korumi.headerText({ machine: "BNCH", user: "KAPRONE", comment: "benchmark" });
  const ms = (s) => (s * 1e3).toFixed(3).padStart(8);
  const ratio = (a, b) => (a / b).toFixed(2).padStart(6);
  console.log(`korumi.js in Node.js ${process.version} beside the native library, ms a picture`);
  console.log(`(medians of ${repetitions}; ratio: korumi.js / native)\n`);
  console.log("picture                 encode: js   native  ratio   decode: js   native  ratio");
  const ratios = { encode: [], decode: [] };
  names.forEach((name, i) => {
    const bmp = fs.readFileSync(path.join(work, `p0000${i}.bmp`));
    const picture = korumi.decodeBmp(bmp);
    const mag = korumi.encodeMag(picture, { headerText: header });
    const encode = time(() => korumi.encodeMag(picture, { headerText: header }));
    const decode = time(() => korumi.decodeMag(mag));
    const nativeEncode = native[`memory_encode/${name}`];
    const nativeDecode = native[`memory_decode/${name}`];
    ratios.encode.push(encode / nativeEncode);
    ratios.decode.push(decode / nativeDecode);
    console.log(`${name.padEnd(22)} ${ms(encode)} ${ms(nativeEncode)} ${ratio(encode, nativeEncode)}` +
                `     ${ms(decode)} ${ms(nativeDecode)} ${ratio(decode, nativeDecode)}`);
  });
  const mean = (list) => Math.exp(list.reduce((sum, r) => sum + Math.log(r), 0) / list.length);
  console.log(`\ngeometric mean of the ratios: encode ${mean(ratios.encode).toFixed(2)},` +
              ` decode ${mean(ratios.decode).toFixed(2)}`);
});
