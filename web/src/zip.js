// The page's zip writer: files stored as they are (no compression: MAG and PNG files are
// compressed already), each with its CRC-32, names in UTF-8, for "save all".
"use strict";

const KorumiZip = (() => {
  const crc32 = korumiCrc32;

  // The date and time of MS-DOS that zip files carry, of a Date in local time.
  function dosTime(date) {
    const time = (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1);
    const day = ((Math.max(date.getFullYear(), 1980) - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate();
    return [time, day];
  }

  // Names made unique: a second "a.mag" becomes "a (2).mag".
  function uniqueNames(names) {
    const seen = new Set();
    return names.map((name) => {
      let candidate = name;
      const dot = name.lastIndexOf(".");
      const [stem, ext] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ""];
      for (let n = 2; seen.has(candidate.toLowerCase()); n++) candidate = `${stem} (${n})${ext}`;
      seen.add(candidate.toLowerCase());
      return candidate;
    });
  }

  const utf8 = new TextEncoder();

  // files: [{ name, bytes (Uint8Array) }] to the bytes of a zip file.
  function make(files, date = new Date()) {
    const total = files.reduce((n, f) => n + f.bytes.length + 128, 0);
    if (files.length > 0xffff || total > 0xffffffff) throw new Error("too many or too large files for one zip file");
    const [time, day] = dosTime(date);
    const names = uniqueNames(files.map((f) => f.name.replace(/[\\/]/g, "_")));
    const local = [];
    const central = [];
    let offset = 0;
    files.forEach((file, i) => {
      const name = utf8.encode(names[i]);
      const crc = crc32(file.bytes);
      const size = file.bytes.length;
      const head = new Uint8Array(30 + name.length);
      const h = new DataView(head.buffer);
      h.setUint32(0, 0x04034b50, true);
      h.setUint16(4, 10, true); // version needed: 1.0, stored
      h.setUint16(6, 0x0800, true); // the name is UTF-8
      h.setUint16(8, 0, true); // stored
      h.setUint16(10, time, true);
      h.setUint16(12, day, true);
      h.setUint32(14, crc, true);
      h.setUint32(18, size, true);
      h.setUint32(22, size, true);
      h.setUint16(26, name.length, true);
      head.set(name, 30);
      local.push(head, file.bytes);

      const entry = new Uint8Array(46 + name.length);
      const e = new DataView(entry.buffer);
      e.setUint32(0, 0x02014b50, true);
      e.setUint16(4, 20, true); // made by: 2.0
      e.setUint16(6, 10, true);
      e.setUint16(8, 0x0800, true);
      e.setUint16(10, 0, true);
      e.setUint16(12, time, true);
      e.setUint16(14, day, true);
      e.setUint32(16, crc, true);
      e.setUint32(20, size, true);
      e.setUint32(24, size, true);
      e.setUint16(28, name.length, true);
      e.setUint32(42, offset, true);
      entry.set(name, 46);
      central.push(entry);
      offset += head.length + size;
    });
    const centralSize = central.reduce((n, c) => n + c.length, 0);
    const end = new Uint8Array(22);
    const d = new DataView(end.buffer);
    d.setUint32(0, 0x06054b50, true);
    d.setUint16(8, files.length, true);
    d.setUint16(10, files.length, true);
    d.setUint32(12, centralSize, true);
    d.setUint32(16, offset, true);
    const out = new Uint8Array(offset + centralSize + 22);
    let at = 0;
    for (const part of [...local, ...central, end]) {
      out.set(part, at);
      at += part.length;
    }
    return out;
  }

  return { make, crc32 };
})();
