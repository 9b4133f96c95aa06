// korumi.js: the library's codec compiled to WebAssembly, with its JavaScript face. The
// file defines one name, createKorumi: module.exports under require(), a global under a
// <script> tag, globalThis.createKorumi when a browser imports it as an ES module (the
// package's korumi.mjs gives it as its default export). Emscripten's runtime stays inside
// this function: what createKorumi() gives holds only the documented functions.
var createKorumi = (function (__dirname) {
  "use strict";
  // Emscripten's own lines that export its runtime find nothing to export it to here.
  var module, exports, define; // eslint-disable-line no-unused-vars

  // A refusal: the reason and the library's code of it (the numbers of korumi.h, which
  // keep their meaning in every version; 0 when the reason is not one of the library's
  // codes, as for the picture layer's refusals of a PNG file).
  class KorumiError extends Error {
    constructor(message, code) {
      super(message);
      this.name = "KorumiError";
      this.code = code || 0;
    }
  }
