// Loaded as an ES module by import(), the file has no global of its own: it leaves
// createKorumi on globalThis (require() and <script> tags have it already).
if (typeof module !== "object" && typeof globalThis === "object") globalThis.createKorumi = createKorumi;
