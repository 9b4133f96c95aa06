// Indexed PNG files of palette pictures, as `korumi topng` writes them: bit depth 4 for 16
// colours and 8 for 256, a PLTE of the whole 16- or 256-entry palette with exactly the
// picture's levels, no tRNS, and of a 200-line picture a pHYs of 2 pixels a unit across
// and 1 down (pixels twice as tall as wide). The pixel data is compressed by the browser's
// CompressionStream("deflate"), which writes the zlib stream that IDAT holds.
"use strict";

const KorumiPng = (() => {
  const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // Length, type, data, CRC of type and data.
  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
  }

  function u32s(...values) {
    const out = new Uint8Array(4 * values.length);
    const view = new DataView(out.buffer);
    values.forEach((v, i) => view.setUint32(4 * i, v));
    return out;
  }

  // Each row: filter type 0, then the indices (two a byte at depth 4, left pixel high).
  function rows(picture, depth) {
    const { width, height, indices } = picture;
    const rowBytes = depth === 4 ? Math.ceil(width / 2) : width;
    const out = new Uint8Array((rowBytes + 1) * height);
    for (let y = 0; y < height; y++) {
      const at = y * (rowBytes + 1) + 1;
      const line = indices.subarray(y * width, (y + 1) * width);
      if (depth === 8) {
        out.set(line, at);
        continue;
      }
      for (let x = 0; x < width; x++) out[at + (x >> 1)] |= (line[x] & 0x0f) << (x & 1 ? 0 : 4);
    }
    return out;
  }

  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // A picture ({width, height, bits, palette, indices, twoHundredLines}) to PNG bytes.
  async function encode(picture) {
    const depth = picture.bits === 4 ? 4 : 8;
    const palette = new Uint8Array(3 * (1 << depth));
    palette.set(picture.palette.subarray(0, palette.length));
    const header = new Uint8Array(13);
    header.set(u32s(picture.width, picture.height));
    header.set([depth, 3, 0, 0, 0], 8); // colour type 3: palette; deflate; filters; no interlace
    const parts = [
      new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk("IHDR", header),
      chunk("PLTE", palette),
    ];
    if (picture.twoHundredLines) parts.push(chunk("pHYs", new Uint8Array([...u32s(2, 1), 0])));
    parts.push(chunk("IDAT", await deflate(rows(picture, depth))));
    parts.push(chunk("IEND", new Uint8Array(0)));
    return new Uint8Array(await new Blob(parts).arrayBuffer());
  }

  return { encode };
})();
