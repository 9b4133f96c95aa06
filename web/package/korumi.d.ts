// The types of korumi.js (require("korumi")); korumi.d.mts gives the same to ES modules.

/** A Promise of the codec: a runtime of its own with its own memory, and the functions of
 * Korumi alone. */
declare function createKorumi(): Promise<createKorumi.Korumi>;

declare namespace createKorumi {
  /** Bytes as korumi.js takes them: a Uint8Array, an ArrayBuffer or any typed array's bytes. */
  type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

  /** A palette picture as encodeMag, encodeBmp and pngToWrite take it. */
  interface Picture {
    width: number;
    height: number;
    /** 4 (16 colours) or 8 (256 colours); 8 when absent. */
    bits?: 4 | 8;
    /** 3 bytes a colour (red, green, blue), at most 16 or 256 colours. */
    palette: Bytes;
    /** One palette index a pixel, rows top line first: width * height bytes. */
    indices: Bytes;
    /** Pixels twice as tall as wide (the MAG screen mode's 200-line bit). */
    twoHundredLines?: boolean;
    eightColours?: boolean;
    digitalPalette?: boolean;
  }

  /** A picture that korumi.js made (decodeBmp, pictureFromRgba, pictureFromPng). */
  interface DecodedPicture extends Picture {
    bits: 4 | 8;
    /** The palette's colours: palette.length / 3. */
    colours: number;
    palette: Uint8Array;
    indices: Uint8Array;
    twoHundredLines: boolean;
    eightColours: boolean;
    digitalPalette: boolean;
    /** Entry 0 stands for the transparent pixels of the picture read. */
    transparent: boolean;
  }

  /** What the header of a MAG file says: its texts (without the blanks that pad them) and
   * its fields. */
  interface MagInfo {
    machine: string;
    user: string;
    comment: string;
    commentSize: number;
    machineNumber: number;
    machineFlags: number;
    screenMode: number;
    xStart: number;
    yStart: number;
    xEnd: number;
    yEnd: number;
    flagAOffset: number;
    flagBOffset: number;
    flagBSize: number;
    pixelOffset: number;
    pixelSize: number;
    headerPosition: number;
    twoHundredLines: boolean;
    eightColours: boolean;
    digitalPalette: boolean;
  }

  /** A decoded MAG file. */
  interface MagPicture extends DecodedPicture {
    info: MagInfo;
  }

  /** The header texts as a user types them. */
  interface HeaderTexts {
    /** The machine code, cut at a whole character to 4 CP932 bytes. */
    machine?: string;
    /** The user name, cut at a whole character to 17 CP932 bytes; "KAPRONE" when empty. */
    user?: string;
    comment?: string;
  }

  interface EncodeOptions extends HeaderTexts {
    /** The whole header text instead of the texts: CP932 bytes, or a string in CP932's
     * characters; it begins with "MAKI02  ". */
    headerText?: string | Uint8Array;
    /** Keep the palette levels as given (otherwise each non-zero level has its low four
     * bits set, as the library's file converter does). */
    exactLevels?: boolean;
  }

  /** How one header text goes into its field. */
  interface FieldFit {
    /** The CP932 bytes of the text typed. */
    bytes: number;
    /** The most its field holds (4 and 17). */
    most: number;
    /** Whether it is cut, at a whole character, to fit. */
    cut: boolean;
    /** The text written. */
    kept: string;
  }

  interface HeaderFit {
    machine: FieldFit;
    user: FieldFit;
  }

  interface PngSize {
    width: number;
    height: number;
  }

  interface PngOptions {
    /** The colour that transparent pixels are put onto: "#rrggbb", "rrggbb" or a name. */
    background?: string;
  }

  /** The PNG file `korumi topng` makes of a picture, for a writer of PNG files. */
  interface PngToWrite {
    width: number;
    height: number;
    bitDepth: number;
    colourType: number;
    /** 3 bytes an entry. */
    plte: Uint8Array;
    /** The pHYs chunk, when the picture has one (a 200-line picture). */
    phys?: { x: number; y: number; unit: number };
    /** The rows packed at bitDepth, without filter bytes. */
    rows: Uint8Array;
  }

  interface Memory {
    /** The bytes of the module's WebAssembly memory. */
    size: number;
    /** The bytes allocated in it now. */
    inUse: number;
  }

  /** The codec. Each function throws a KorumiError when it refuses. */
  interface Korumi {
    /** The header text that `korumi tomag --machine --user --memo` writes (CP932). */
    headerText(texts?: HeaderTexts): Uint8Array;
    headerFit(texts?: HeaderTexts): HeaderFit;
    /**
     * Throws the table of limits' refusal (code 7) when the encoder takes no picture of
     * width x height at `bits` (4 or 8; 0 while the depth is not known).
     */
    checkSize(width: number, height: number, bits?: 0 | 4 | 8): void;
    decodeMag(bytes: Bytes): MagPicture;
    /** A BMP file of any kind `korumi tomag` reads to a palette picture. */
    decodeBmp(bytes: Bytes): DecodedPicture;
    /** RGBA pixels (an ImageData's data) to a palette picture, as the tool makes one of a
     * PNG file. */
    pictureFromRgba(rgba: Bytes, width: number, height: number): DecodedPicture;
    /** The size a PNG file's chunks give, read before its pixels are decoded. */
    pngHeader(bytes: Bytes): PngSize;
    /** A PNG file and its pixels as a browser decoded them (RGBA, not premultiplied,
     * without colour conversion) to the palette picture `korumi tomag` makes of the file. */
    pictureFromPng(bytes: Bytes, rgba: Bytes, width: number, height: number, options?: PngOptions): DecodedPicture;
    pngToWrite(picture: Picture): PngToWrite;
    encodeMag(picture: Picture, options?: EncodeOptions): Uint8Array;
    /** A BMP file's bytes to MAG bytes, as `korumi tomag` converts the file. */
    bmpToMag(bytes: Bytes, options?: EncodeOptions): Uint8Array;
    /** A picture to a BMP file (4 or 8 bits, uncompressed), as `korumi tobmp` writes it. */
    encodeBmp(picture: Picture): Uint8Array;
    memory(): Memory;
  }

  /** A refusal: the reason, and the library's stable code of it (korumi.h's numbers: 14
   * not a MAG file, 31 an argument out of range, 32 an index not in the palette...); 0
   * when the reason has no code of the library's (the picture layer's refusals). */
  class KorumiError extends Error {
    constructor(message: string, code?: number);
    readonly name: "KorumiError";
    readonly code: number;
  }
}

export = createKorumi;
