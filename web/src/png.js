// The page's PNG writer: the file the picture layer decided (korumi.js pngToWrite: bit
// depth, colour type, PLTE and pHYs, the rows packed), written as chunks. The pixel data is
// compressed by the browser's CompressionStream("deflate"), which writes the zlib stream
// that IDAT holds.
"use strict";

const KorumiPng = (() => {
  const crc32 = korumiCrc32;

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

  const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

  // Each row: filter type 0, then the row as packed.
  function filtered(png) {
    const rowBytes = Math.ceil((png.width * png.bitDepth * CHANNELS[png.colourType]) / 8);
    if (png.rows.length !== rowBytes * png.height) throw new Error("the rows do not fill the picture");
    const out = new Uint8Array((rowBytes + 1) * png.height);
    for (let y = 0; y < png.height; y++)
      out.set(png.rows.subarray(y * rowBytes, (y + 1) * rowBytes), y * (rowBytes + 1) + 1);
    return out;
  }

  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream("deflate"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // A file as korumi.js pngToWrite gives it to PNG bytes.
  async function encode(png) {
    const header = new Uint8Array(13);
    header.set(u32s(png.width, png.height));
    header.set([png.bitDepth, png.colourType, 0, 0, 0], 8); // deflate; filters; no interlace
    const parts = [new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header)];
    if (png.colourType === 3) parts.push(chunk("PLTE", png.plte));
    if (png.phys) parts.push(chunk("pHYs", new Uint8Array([...u32s(png.phys.x, png.phys.y), png.phys.unit])));
    parts.push(chunk("IDAT", await deflate(filtered(png))));
    parts.push(chunk("IEND", new Uint8Array(0)));
    return new Uint8Array(await new Blob(parts).arrayBuffer());
  }

  return { encode };
})();
