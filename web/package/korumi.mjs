// korumi.js as an ES module: the default export is createKorumi, KorumiError its class of
// refusals. In Node.js korumi.js is a CommonJS module (its exports are the default one
// here); in a browser it runs as a module of its own and leaves createKorumi on globalThis.
import * as loaded from "./korumi.js";

const createKorumi = loaded.default || globalThis.createKorumi;

export default createKorumi;
export const KorumiError = createKorumi.KorumiError;
