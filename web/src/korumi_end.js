
  // A Promise of the module: an object of the documented functions alone, over a runtime
  // of its own (each call makes a new one, with its own memory).
  function createKorumi() {
    return new Promise(function (resolve, reject) {
      const settings = {};
      korumiRuntime(settings).ready.then(function () {
        resolve(settings.korumiFace);
      }, reject);
    });
  }
  createKorumi.KorumiError = KorumiError;
  return Object.freeze(createKorumi);
})(typeof __dirname === "string" ? __dirname : ".");

if (typeof module === "object" && module !== null && typeof module.exports === "object") {
  module.exports = createKorumi;
} else if (typeof globalThis === "object") {
  // Loaded as an ES module (import() of the file in a browser), the file has no global of
  // its own: it leaves createKorumi on globalThis as a <script> tag does.
  globalThis.createKorumi = createKorumi;
}
