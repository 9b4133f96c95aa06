// The JavaScript face of korumi.js, over the C functions of web_face.cpp, run inside each
// runtime that createKorumi makes. Every byte string and picture that the module makes is
// freed before a call returns, whether it succeeds or throws. A refusal is thrown as a
// KorumiError whose message is the reason and whose code is the library's code of it (the
// numbers of korumi.h); wrong arguments are refused with KORUMI_INVALID_ARGUMENT and a
// message that names the argument. The functions go to createKorumi's caller as one frozen
// object (Module.korumiFace), without the runtime's own members.

(function () {
  const SCREEN_200_LINES = 0x01;
  const SCREEN_8_COLOURS = 0x02;
  const SCREEN_DIGITAL = 0x04;
  const EXACT_LEVELS = 1; // KORUMI_EXACT_LEVELS
  const OUT_OF_MEMORY = 13; // KORUMI_OUT_OF_MEMORY
  const INVALID_ARGUMENT = 31; // the library's code for a picture or buffer out of range

  const utf8 = new TextEncoder();
  const fromUtf8 = new TextDecoder();

  const face = {};

  function refusal(message, code) {
    return new KorumiError(message, code);
  }

  function wrongArgument(message) {
    return refusal(message, INVALID_ARGUMENT);
  }

  // What a value that should be an object is instead, for the refusal that names it.
  function kindOf(value) {
    return value === null ? "null" : typeof value;
  }

  // The options argument: absent, or an object.
  function optionsOf(options, what) {
    if (options === undefined) return {};
    if (options === null || typeof options !== "object")
      throw wrongArgument(what + ": options: expected an object, not " + kindOf(options));
    return options;
  }

  // The refusal of the module's last call that returned no handle.
  function lastRefusal() {
    return refusal(cString(_korumi_web_reason()), _korumi_web_code());
  }

  function cString(ptr) {
    let end = ptr;
    while (HEAPU8[end] !== 0) end++;
    return fromUtf8.decode(HEAPU8.subarray(ptr, end));
  }

  function asBytes(data, what) {
    if (data instanceof Uint8Array) return data;
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    throw wrongArgument(what + ": expected a Uint8Array or an ArrayBuffer");
  }

  // Runs body(alloc) and frees every block alloc(bytes) copied into the module's memory.
  function withBlocks(body) {
    const blocks = [];
    const alloc = (bytes) => {
      const ptr = _malloc(Math.max(bytes.length, 1));
      if (!ptr) throw refusal("out of memory", OUT_OF_MEMORY);
      blocks.push(ptr);
      HEAPU8.set(bytes, ptr);
      return ptr;
    };
    try {
      return body(alloc);
    } finally {
      for (const ptr of blocks) _free(ptr);
    }
  }

  // A byte string of the module (a handle) as a Uint8Array of JavaScript's own, freed.
  function takeBytes(handle) {
    if (!handle) throw lastRefusal();
    try {
      const data = _korumi_web_bytes_data(handle);
      return HEAPU8.slice(data, data + _korumi_web_bytes_size(handle));
    } finally {
      _korumi_web_bytes_free(handle);
    }
  }

  // A picture of the module (a handle) as a plain object, freed.
  function takePicture(handle) {
    if (!handle) throw lastRefusal();
    try {
      const facts = JSON.parse(cString(_korumi_web_facts(handle)));
      const indices = _korumi_web_indices(handle);
      const palette = _korumi_web_palette(handle);
      facts.indices = HEAPU8.slice(indices, indices + facts.width * facts.height);
      facts.palette = HEAPU8.slice(palette, palette + 3 * facts.colours);
      return facts;
    } finally {
      _korumi_web_picture_free(handle);
    }
  }

  // A PNG file to write of the module (a handle) as a plain object, freed: { width,
  // height, bitDepth, colourType, plte (3 bytes an entry), phys ({ x, y, unit } or
  // absent), rows (packed at the bit depth, without filter bytes) }.
  function takePng(handle) {
    if (!handle) throw lastRefusal();
    try {
      const facts = JSON.parse(cString(_korumi_web_png_facts(handle)));
      const rows = _korumi_web_png_rows(handle);
      const plte = _korumi_web_png_plte(handle);
      const png = {
        width: facts.width,
        height: facts.height,
        bitDepth: facts.bitDepth,
        colourType: facts.colourType,
        plte: HEAPU8.slice(plte, plte + 3 * facts.plteEntries),
        rows: HEAPU8.slice(rows, rows + facts.rowsSize),
      };
      if (facts.phys) png.phys = facts.phys;
      return png;
    } finally {
      _korumi_web_png_free(handle);
    }
  }

  // Calls use(handle) with the given picture copied into the module, and frees it.
  function withPicture(picture, use) {
    if (picture === null || typeof picture !== "object")
      throw wrongArgument("picture: expected an object, not " + kindOf(picture));
    const { width, height } = picture;
    const bits = picture.bits === undefined ? 8 : picture.bits;
    const indices = asBytes(picture.indices, "indices");
    const palette = asBytes(picture.palette, "palette");
    if (!Number.isInteger(width) || !Number.isInteger(height) || width < 0 || height < 0)
      throw wrongArgument("width and height: expected whole numbers");
    if (indices.length !== width * height)
      throw wrongArgument("indices: " + indices.length + " bytes for " + width + " x " + height + " pixels");
    if (palette.length % 3 !== 0 || palette.length > 3 * 256)
      throw wrongArgument("palette: 3 bytes a colour, at most 256 colours");
    const screenMode =
      (picture.twoHundredLines ? SCREEN_200_LINES : 0) |
      (picture.eightColours ? SCREEN_8_COLOURS : 0) |
      (picture.digitalPalette ? SCREEN_DIGITAL : 0);
    const handle = _korumi_web_picture_new(width, height, bits, palette.length / 3, screenMode);
    if (!handle) throw lastRefusal();
    try {
      HEAPU8.set(indices, _korumi_web_indices(handle));
      HEAPU8.set(palette, _korumi_web_palette(handle));
      return use(handle);
    } finally {
      _korumi_web_picture_free(handle);
    }
  }

  // The CP932 header text of encodeMag's options.
  function headerText(options) {
    if (options.headerText instanceof Uint8Array) return options.headerText;
    if (typeof options.headerText === "string")
      return withBlocks((alloc) => {
        const text = utf8.encode(options.headerText);
        return takeBytes(_korumi_web_cp932(alloc(text), text.length));
      });
    return face.headerText(options);
  }

  // { machine, user, comment } (strings) to the header text `korumi tomag --machine
  // --user --memo` writes: CP932, the user "KAPRONE" when none is given, the machine code
  // and the user name cut at whole characters to 4 and 17 bytes (headerFit tells).
  face.headerText = function (texts) {
    texts = optionsOf(texts, "headerText");
    const m = utf8.encode(texts.machine || "");
    const u = utf8.encode(texts.user || "");
    const c = utf8.encode(texts.comment || "");
    return withBlocks((alloc) =>
      takeBytes(_korumi_web_header_text(alloc(m), m.length, alloc(u), u.length, alloc(c), c.length)),
    );
  };

  // How { machine, user } (strings) go into the header: for each, { bytes, most, cut,
  // kept }: the CP932 bytes of the text typed, the most its field holds (4 and 17), whether
  // it is cut, at a whole character, to fit, and the text written (the user "KAPRONE" when
  // none is given). A text that cannot go in is refused as headerText refuses it.
  face.headerFit = function (texts) {
    texts = optionsOf(texts, "headerFit");
    const m = utf8.encode(texts.machine || "");
    const u = utf8.encode(texts.user || "");
    const json = withBlocks((alloc) => takeBytes(_korumi_web_header_fit(alloc(m), m.length, alloc(u), u.length)));
    return JSON.parse(fromUtf8.decode(json));
  };

  face.decodeMag = function (bytes) {
    const data = asBytes(bytes, "decodeMag");
    return withBlocks((alloc) => takePicture(_korumi_web_decode_mag(alloc(data), data.length)));
  };

  // A BMP file of any kind `korumi tomag` reads (plain 4 and 8 bits, RLE, OS/2 headers,
  // 1-, 2-, 16-, 24- and 32-bit pixels) to a palette picture, as the tool makes it; direct
  // colours of more than 256 are refused (the page does not reduce colours).
  face.decodeBmp = function (bytes) {
    const data = asBytes(bytes, "decodeBmp");
    return withBlocks((alloc) => takePicture(_korumi_web_read_bmp(alloc(data), data.length)));
  };

  // RGBA pixels (an ImageData's data) to a palette picture as `korumi tomag` makes one of
  // a PNG file; `transparent` tells that entry 0 stands for transparent pixels.
  face.pictureFromRgba = function (rgba, width, height) {
    const data = asBytes(rgba, "pictureFromRgba");
    if (data.length !== 4 * width * height)
      throw wrongArgument("rgba: " + data.length + " bytes for " + width + " x " + height + " pixels");
    return withBlocks((alloc) => takePicture(_korumi_web_index_rgba(alloc(data), width, height)));
  };

  // What a PNG file's chunks say of its size ({ width, height }), read before the
  // browser decodes it; a file the picture layer refuses from its chunks throws, and so
  // does a picture past the format's limits, with the tool's reason.
  face.pngHeader = function (bytes) {
    const data = asBytes(bytes, "pngHeader");
    return withBlocks((alloc) =>
      JSON.parse(fromUtf8.decode(takeBytes(_korumi_web_png_header(alloc(data), data.length)))),
    );
  };

  // Whether this format's encoder takes a picture of width x height at `bits` (4 or 8; 0
  // or absent while its depth is not known), as a file's header tells them: throws the
  // table's refusal (code 7, its numbers and what to try) when it does not.
  face.checkSize = function (width, height, bits = 0) {
    if (!Number.isInteger(width) || !Number.isInteger(height) || width < 0 || height < 0)
      throw wrongArgument("checkSize: width and height: expected whole numbers");
    const side = (n) => Math.min(n, 0xffffffff);
    if (!_korumi_web_size_check(side(width), side(height), bits === 4 || bits === 8 ? bits : 0))
      throw lastRefusal();
  };

  // A PNG file and the pixels the browser decoded of it (RGBA as an ImageData holds them,
  // not premultiplied and without colour conversion) to the palette picture `korumi tomag`
  // makes of the file. options.background: a colour as --background takes it.
  face.pictureFromPng = function (bytes, rgba, width, height, options) {
    options = optionsOf(options, "pictureFromPng");
    const data = asBytes(bytes, "pictureFromPng");
    const pixels = asBytes(rgba, "pictureFromPng");
    const background = utf8.encode(options.background || "");
    return withBlocks((alloc) =>
      takePicture(
        _korumi_web_picture_from_png(
          alloc(data),
          data.length,
          alloc(pixels),
          pixels.length,
          width,
          height,
          alloc(background),
          background.length,
        ),
      ),
    );
  };

  // The PNG file `korumi topng` makes of a picture, as takePng gives it, for the page to
  // write.
  face.pngToWrite = function (picture) {
    return withPicture(picture, (handle) => takePng(_korumi_web_png_to_write(handle)));
  };

  face.encodeMag = function (picture, options) {
    options = optionsOf(options, "encodeMag");
    const header = headerText(options);
    const flags = options.exactLevels ? EXACT_LEVELS : 0;
    return withPicture(picture, (handle) =>
      withBlocks((alloc) => takeBytes(_korumi_web_encode_mag(handle, alloc(header), header.length, flags))),
    );
  };

  // A BMP file's bytes to MAG bytes, as `korumi tomag` converts the file: those the
  // library's file encoder takes by that encoder, every other kind as decodeBmp reads it.
  face.bmpToMag = function (bytes, options) {
    options = optionsOf(options, "bmpToMag");
    const data = asBytes(bytes, "bmpToMag");
    const header = headerText(options);
    const flags = options.exactLevels ? EXACT_LEVELS : 0;
    return withBlocks((alloc) =>
      takeBytes(_korumi_web_bmp_to_mag(alloc(data), data.length, alloc(header), header.length, flags)),
    );
  };

  face.encodeBmp = function (picture) {
    return withPicture(picture, (handle) => takeBytes(_korumi_web_write_bmp(handle)));
  };

  // What the module's memory holds: its size in bytes and the bytes allocated in it now
  // (between calls: none of a call's own, every one is freed before it returns).
  face.memory = function () {
    return { size: HEAPU8.length, inUse: _korumi_web_heap_in_use() };
  };

  Module.korumiFace = Object.freeze(face);
})();
