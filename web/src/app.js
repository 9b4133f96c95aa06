// The page: files dropped, pasted or chosen are read here, shown and converted by
// korumi.js; what is saved is made in the page and handed to the browser as a download.
// Nothing is sent anywhere. Texts from files are set with textContent only, never as HTML.
// The texts of the page are in texts.js; every card says its texts again when the
// language is switched.
"use strict";

const LANGUAGES = ["ja", "en"];
const LANGUAGE_KEY = "korumi.language";

// ?lang= first, then the language chosen on the page before, then the browser's.
function chosenLanguage() {
  const asked = new URLSearchParams(location.search).get("lang");
  if (LANGUAGES.includes(asked)) return asked;
  try {
    const kept = localStorage.getItem(LANGUAGE_KEY);
    if (LANGUAGES.includes(kept)) return kept;
  } catch {
    // Storage refused (a private window's settings): the browser's language.
  }
  return (navigator.language || "en").toLowerCase().startsWith("ja") ? "ja" : "en";
}

let language = chosenLanguage();
let T = TEXTS[language];

const $ = (id) => document.getElementById(id);

let korumi = null; // the promise of the module, made again after a failure of its own

function codec() {
  if (!korumi) korumi = Promise.resolve(createKorumi());
  return korumi;
}

// The status line, a live region: what was read, saved or refused is announced there. It
// keeps how to say its text, so that it is said again in another language.
let statusText = () => "";
function status(say) {
  statusText = typeof say === "function" ? say : () => say;
  $("status").textContent = statusText();
}

function applyLanguage() {
  T = TEXTS[language];
  document.documentElement.lang = language;
  for (const el of document.querySelectorAll("[data-text]")) el.textContent = T[el.dataset.text];
  document.title = T.title;
  $("language").setAttribute("aria-label", T.languageGroup);
  for (const b of document.querySelectorAll("#language button"))
    b.setAttribute("aria-pressed", String(b.dataset.lang === language));
  $("status").textContent = statusText();
  for (const entry of entries.values()) render(entry);
  for (const field of COUNTED) showCount(field);
}

function switchLanguage(chosen) {
  language = chosen;
  try {
    localStorage.setItem(LANGUAGE_KEY, chosen);
  } catch {
    // Not kept: the page still switches.
  }
  // A ?lang= of the address would undo the choice at the next visit.
  const url = new URL(location.href);
  if (url.searchParams.has("lang")) {
    url.searchParams.set("lang", chosen);
    try {
      history.replaceState(null, "", url);
    } catch {
      // A page whose address cannot be rewritten: the choice is kept all the same.
    }
  }
  applyLanguage();
}

// ---- refusals: of the library (KorumiError: its English message and code), of the page
// (a text of its own, said in the language of the moment), of the browser

class PageRefusal extends Error {
  constructor(key, ...args) {
    super(key);
    this.key = key;
    this.args = args;
  }
}

// A refusal of the library in the page's language: its message said in that language
// (texts.js); else its reason by the library's error code (reasons.js), with the English
// particulars where the message says more than the reason alone.
function libraryReason(error) {
  if (language === "en" || knowsMessage(error.message, language)) return sayMessage(error.message, language);
  // Not known in this language: the reason of its code, else the message as it is.
  const table = typeof KORUMI_REASONS === "object" ? KORUMI_REASONS : null;
  const reason = error.code && table && table[language] ? table[language][error.code] : undefined;
  if (!reason) return error.message;
  if (error.message === table.en[error.code]) return reason;
  return `${reason}（${error.message}）`;
}

function reasonOf(error) {
  if (error instanceof PageRefusal) {
    const text = T[error.key];
    return typeof text === "function" ? text(...error.args) : text;
  }
  if (error && error.name === "KorumiError") return libraryReason(error);
  if (error instanceof WebAssembly.RuntimeError) return T.crashed + error.message;
  return error && error.message ? error.message : String(error);
}

// After a failure: the module is not to be trusted after one of its own.
function failed(error) {
  if (error instanceof WebAssembly.RuntimeError) korumi = null;
  return error;
}

// ---- kinds of file, by their first bytes (as `korumi tomag` knows PNG files)

const SIGNATURES = [
  ["mag", [0x4d, 0x41, 0x4b, 0x49, 0x30, 0x32, 0x20, 0x20]], // "MAKI02  "
  ["png", [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]],
  ["bmp", [0x42, 0x4d]], // "BM"
];

function kindOf(bytes) {
  for (const [kind, sig] of SIGNATURES)
    if (bytes.length >= sig.length && sig.every((b, i) => bytes[i] === b)) return kind;
  return null;
}

// The first bytes of a file, for its kind and the size its header tells.
const HEAD_BYTES = 64;

// The size of a PNG file's IHDR when the picture layer's chunk reader takes that IHDR
// (its CRC, its fields, the sides it decodes): a damaged header is the reader's to refuse,
// in its words.
const PNG_DEPTHS = { 0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16] };

function pngHeaderSize(head, view) {
  if (head.length < 33 || view.getUint32(8) !== 13 || view.getUint32(12) !== 0x49484452) return null;
  if (KorumiZip.crc32(head.subarray(12, 29)) !== view.getUint32(29)) return null;
  const width = view.getUint32(16);
  const height = view.getUint32(20);
  const [depth, colourType, compression, filter, interlace] = head.subarray(24, 29);
  if (!(PNG_DEPTHS[colourType] || []).includes(depth) || compression || filter || interlace > 1) return null;
  if (!width || !height || width > 65536 || height > 65536 || width * height > 2 ** 26) return null;
  return { width, height, bits: 0 };
}

// What the header of a BMP or PNG file says of its size, when it says it plainly:
// { width, height, bits } (bits 4 or 8 when the file's depth is the picture's, else 0).
// Null when the header is not one of these: the codec's readers say why later.
function headerSize(kind, head) {
  const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
  if (kind === "png") return pngHeaderSize(head, view);
  if (kind === "bmp" && head.length >= 30) {
    const info = view.getUint32(14, true);
    const [width, height, bitCount] =
      info === 12
        ? [view.getUint16(18, true), view.getUint16(20, true), view.getUint16(24, true)]
        : [Math.abs(view.getInt32(18, true)), Math.abs(view.getInt32(22, true)), view.getUint16(28, true)];
    const bits = bitCount >= 1 && bitCount <= 4 ? 4 : bitCount === 8 ? 8 : 0;
    return { width, height, bits };
  }
  return null;
}

// ---- reading pictures

// The pixels of a picture file as the browser decodes it: RGBA as stored, without colour
// conversion (gAMA, iCCP and the like leave them as they are) and not premultiplied; null
// when the browser cannot decode it.
async function browserPixels(file) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(file, { premultiplyAlpha: "none", colorSpaceConversion: "none" });
  } catch {
    return null;
  }
  try {
    const canvas = document.createElement("canvas");
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    return { width: bitmap.width, height: bitmap.height, rgba };
  } finally {
    bitmap.close();
  }
}

// The background the PNG files read now are put onto, as --background takes it; "" none.
function backgroundOption() {
  return $("flatten").checked ? $("background").value : "";
}

// A PNG file: its chunks are checked by the codec before the browser decodes its pixels
// (a picture past the format's limits is refused there, before a canvas of it is made),
// and the codec makes of both the picture `korumi tomag` makes of the file.
async function pngPicture(k, file, bytes, background) {
  k.pngHeader(bytes);
  const pixels = await browserPixels(file);
  if (!pixels) throw new PageRefusal("unreadablePng");
  return k.pictureFromPng(bytes, pixels.rgba, pixels.width, pixels.height, { background });
}

// A file to { kind, picture, bytes }: refused as soon as its header tells that the format
// cannot hold it (the table of limits, with its numbers and what to try), before the
// whole file is read into the page or the codec's memory; then again at the picture's own
// depth once it is read.
async function readPicture(k, file, background, entry) {
  const head = new Uint8Array(await file.slice(0, HEAD_BYTES).arrayBuffer());
  const kind = kindOf(head);
  entry.kind = kind;
  if (!kind) throw new PageRefusal("unknownKind");
  const size = headerSize(kind, head);
  if (size && size.width && size.height) k.checkSize(size.width, size.height, size.bits);
  const bytes = new Uint8Array(await file.arrayBuffer());
  let picture;
  if (kind === "mag") return { kind, bytes, picture: k.decodeMag(bytes) };
  // Every BMP kind `korumi tomag` reads (RLE, OS/2, 16-, 24- and 32-bit...), by the
  // codec's own reader: the same palette as the tool's, never the browser's decoding.
  if (kind === "bmp") picture = k.decodeBmp(bytes);
  else picture = await pngPicture(k, file, bytes, background);
  k.checkSize(picture.width, picture.height, picture.bits);
  return { kind, bytes, picture };
}

// ---- showing them

function draw(canvas, picture) {
  const { width, height, palette, indices } = picture;
  canvas.width = width;
  canvas.height = height;
  const image = new ImageData(width, height);
  const rgba = image.data;
  for (let i = 0; i < indices.length; i++) {
    const p = 3 * indices[i];
    rgba[4 * i] = palette[p] || 0;
    rgba[4 * i + 1] = palette[p + 1] || 0;
    rgba[4 * i + 2] = palette[p + 2] || 0;
    rgba[4 * i + 3] = 255;
  }
  canvas.getContext("2d").putImageData(image, 0, 0);
  canvas.dataset.twoHundredLines = picture.twoHundredLines ? "1" : "0";
  sizeCanvas(canvas);
}

// The palette as a block of swatches, 16 a row: smaller ones for 256 colours.
function drawPalette(canvas, picture) {
  const n = picture.palette.length / 3;
  const cell = n > 16 ? 6 : 12;
  canvas.width = 16 * cell;
  canvas.height = Math.ceil(n / 16) * cell;
  const context = canvas.getContext("2d");
  for (let i = 0; i < n; i++) {
    const [r, g, b] = picture.palette.subarray(3 * i, 3 * i + 3);
    context.fillStyle = `rgb(${r}, ${g}, ${b})`;
    context.fillRect((i % 16) * cell, Math.floor(i / 16) * cell, cell, cell);
  }
}

// The distinct palette entries the pixels use.
function coloursUsed(picture) {
  const seen = new Uint8Array(256);
  let n = 0;
  for (const index of picture.indices)
    if (!seen[index]) {
      seen[index] = 1;
      n++;
    }
  return n;
}

// The zoom of the shown pictures: a whole number, a fraction, or "fit": the largest whole
// zoom up to 2× with which the picture fits the room of its card, or the fraction with
// which it does when even 1× does not.
const FIT_MOST = 2;

function zoomFor(canvas) {
  const chosen = $("zoom").value;
  if (chosen !== "fit") return Number(chosen);
  const room = roomForPictures();
  const tall = canvas.dataset.twoHundredLines === "1" ? 2 : 1;
  const across = room.width / canvas.width;
  const down = room.height / (canvas.height * tall);
  const most = Math.min(across, down);
  return most >= 1 ? Math.min(FIT_MOST, Math.floor(most)) : most;
}

// The room a picture has in a card: the width of the pictures' list less a card's
// padding and border, and most of the window's height.
function roomForPictures() {
  const list = $("pictures");
  const padding = 2 * 16 + 2;
  return {
    width: Math.max(32, list.clientWidth - padding),
    height: Math.max(32, window.innerHeight * 0.8),
  };
}

// The shown size: zoomed, and of a 200-line picture twice as tall.
function sizeCanvas(canvas) {
  const zoom = zoomFor(canvas);
  const tall = canvas.dataset.twoHundredLines === "1" ? 2 : 1;
  canvas.style.width = canvas.width * zoom + "px";
  canvas.style.height = canvas.height * zoom * tall + "px";
}

function sizeAll() {
  for (const canvas of document.querySelectorAll(".card .view canvas")) sizeCanvas(canvas);
}

function addFact(list, term, value) {
  const dt = document.createElement("dt");
  dt.textContent = term;
  const dd = document.createElement("dd");
  dd.textContent = value;
  list.append(dt, dd);
}

function screenText(info) {
  const parts = [];
  if (info.twoHundredLines) parts.push(T.lines200);
  if (info.eightColours) parts.push(T.eightColours);
  if (info.digitalPalette) parts.push(T.digital);
  return parts.length ? parts.join(", ") : T.none;
}

// ---- the cards: one a file; `entries` keeps what each shows, to say it again

const entries = new Map(); // card element -> entry

function newCard(name) {
  const card = $("card").content.firstElementChild.cloneNode(true);
  card.querySelector(".name").textContent = name;
  card.dataset.name = name;
  $("pictures").append(card);
  return card;
}

function actionButton(entry, key, action, className) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = T[key];
  b.dataset.action = key;
  if (className) b.className = className;
  b.addEventListener("click", async () => {
    b.disabled = true;
    try {
      await action();
    } catch (error) {
      entry.note = { kind: "error", say: () => T.refused + reasonOf(error) };
      failed(error);
      if (entry.state === "shown") showNote(entry);
      status(() => entry.name + ": " + T.refused + reasonOf(error));
    } finally {
      b.disabled = false;
    }
  });
  return b;
}

function saving(entry, key, make) {
  return actionButton(entry, key, async () => {
    const { bytes, name, type } = await make();
    download(bytes, name, type);
    entry.note = { kind: "ok", say: () => T.saved(name) };
    showNote(entry);
    status(() => T.saved(name));
  });
}

// Says the card's texts in the language of the moment: its facts, its message, its
// buttons.
function render(entry) {
  const { card, picture, kind } = entry;
  const facts = card.querySelector(".facts");
  const actions = card.querySelector(".actions");
  facts.replaceChildren();
  actions.replaceChildren();
  const remove = card.querySelector(".remove");
  remove.textContent = T.remove;
  remove.setAttribute("aria-label", T.removeLabel(entry.name));
  if (entry.state === "refused") {
    card.dataset.state = "refused";
    card.classList.add("refused");
    const message = card.querySelector(".message");
    message.textContent = T.refused + reasonOf(entry.error);
    message.className = "message error";
    message.hidden = false;
    if (entry.partial) actions.append(...flattenOffer(entry));
    return;
  }
  if (entry.state !== "shown") return;
  card.dataset.state = "shown";
  card.classList.remove("refused");
  const used = entry.used;
  const canvas = card.querySelector(".view canvas");
  canvas.setAttribute("aria-label", T.pictureLabel(entry.name, picture.width, picture.height, used));
  const paletteCanvas = card.querySelector(".palette canvas");
  paletteCanvas.setAttribute("aria-label", T.paletteLabel(picture.palette.length / 3));
  card.querySelector(".palette-term").textContent = T.palette;
  addFact(facts, T.kind, kind.toUpperCase());
  addFact(facts, T.size, `${picture.width} × ${picture.height}`);
  addFact(facts, T.colours, T.coloursUsed(used));
  addFact(facts, T.depthTerm, T.depth(picture.bits));
  if (kind === "mag") {
    addFact(facts, T.screen, screenText(picture.info));
    addFact(facts, T.infoMachine, picture.info.machine || T.none);
    addFact(facts, T.infoUser, picture.info.user || T.none);
    addFact(facts, T.infoComment, picture.info.comment || T.none);
  }
  for (const [key, make] of conversions(entry)) actions.append(saving(entry, key, make));
  actions.append(actionButton(entry, "copy", () => copyPicture(entry)));
  showNote(entry);
}

// The card's message under a shown picture: the result of its last button, else what
// reading it said. Only the message changes, so that the focus stays on the button.
function showNote(entry) {
  const message = entry.card.querySelector(".message");
  const note = entry.note || (entry.transparent ? { kind: "note", say: () => T.transparent } : null);
  message.hidden = !note;
  if (note) {
    message.textContent = note.say();
    message.className = "message " + note.kind;
  }
}

// A picture refused for its partly transparent pixels: a colour to put it onto, and the
// button that reads the file again onto it (the picture layer's flattening, as
// --background does).
function flattenOffer(entry) {
  const offer = document.createElement("p");
  offer.className = "offer";
  offer.textContent = T.partialOffer;
  const label = document.createElement("label");
  label.className = "onto";
  const colour = document.createElement("input");
  colour.type = "color";
  colour.value = entry.background || $("background").value;
  colour.className = "onto-colour";
  const text = document.createElement("span");
  text.textContent = T.background;
  label.append(text, colour);
  const go = actionButton(entry, "flattenOnto", async () => {
    const chosen = colour.value;
    await load(entry, chosen);
    if (entry.state === "shown") {
      entry.note = { kind: "note", say: () => T.flattened(chosen) };
      showNote(entry);
      // The button pressed is gone with the offer: the focus goes on to the saving.
      entry.card.querySelector(".actions button")?.focus();
    }
  });
  return [offer, label, go];
}

// What the card can be saved as: a MAG file as PNG and BMP, the others as MAG.
function conversions(entry) {
  const { kind, picture, bytes } = entry;
  const base = baseName(entry.name);
  if (kind === "mag")
    return [
      [
        "savePng",
        async () => ({
          bytes: await KorumiPng.encode((await codec()).pngToWrite(picture)),
          name: base + ".png",
          type: "image/png",
        }),
      ],
      ["saveBmp", async () => ({ bytes: (await codec()).encodeBmp(picture), name: base + ".bmp", type: "image/bmp" })],
    ];
  // A BMP file is converted from its own bytes, as the tool converts it, unless the
  // depth or the 200-line flag is chosen otherwise.
  const toMag = async () => {
    const chosen = magPicture(picture);
    return kind === "bmp" && chosen === picture
      ? (await codec()).bmpToMag(bytes, headerOptions())
      : (await codec()).encodeMag(chosen, headerOptions());
  };
  return [["saveMag", async () => ({ bytes: await toMag(), name: base + ".mag", type: "application/octet-stream" })]];
}

// Reads the entry's file (again, onto `background` when one is given) and shows it.
async function load(entry, background) {
  const { card } = entry;
  Object.assign(entry, { state: "reading", error: null, partial: false, note: null, background });
  try {
    const k = await codec();
    const { kind, picture, bytes } = await readPicture(k, entry.file, background ?? backgroundOption(), entry);
    Object.assign(entry, { kind, picture, bytes, used: coloursUsed(picture), transparent: picture.transparent });
    card.dataset.kind = kind;
    let view = card.querySelector(".view");
    if (!view) {
      view = document.createElement("div");
      view.className = "view";
      view.append(document.createElement("canvas"));
      card.querySelector(".name").after(view);
    }
    view.querySelector("canvas").setAttribute("role", "img");
    draw(view.querySelector("canvas"), picture);
    card.querySelector(".palette").hidden = false;
    drawPalette(card.querySelector(".palette canvas"), picture);
    entry.state = "shown";
  } catch (error) {
    entry.state = "refused";
    entry.error = failed(error);
    // Only PNG files are put onto a background, as the tool's --background puts them.
    entry.partial =
      entry.kind === "png" && error && error.name === "KorumiError" && /^partial transparency/.test(error.message);
    card.querySelector(".view")?.remove();
    card.querySelector(".palette").hidden = true;
  }
  render(entry);
}

async function addFile(file) {
  const card = newCard(file.name);
  const entry = { card, file, name: file.name, state: "reading" };
  entries.set(card, entry);
  card.querySelector(".remove").addEventListener("click", () => removeCard(entry));
  await load(entry);
  return entry;
}

function removeCard(entry) {
  // The focus goes on to the next card's remove button, or the file chooser.
  const next = entry.card.nextElementSibling || entry.card.previousElementSibling;
  entries.delete(entry.card);
  entry.card.remove();
  (next ? next.querySelector(".remove") : $("files")).focus();
  status(() => T.removed(entry.name));
}

function clearAll() {
  for (const entry of entries.values()) entry.card.remove();
  entries.clear();
  status(() => T.cleared);
}

// Every shown picture as the files its buttons save, in one zip file.
async function saveAll() {
  const files = [];
  for (const entry of entries.values()) {
    if (entry.state !== "shown") continue;
    for (const [, make] of conversions(entry)) {
      const { bytes, name } = await make();
      files.push({ name, bytes });
    }
  }
  if (!files.length) return status(() => T.nothingToSave);
  const name = "korumi.zip";
  download(KorumiZip.make(files), name, "application/zip");
  status(() => T.savedAll(files.length, name));
}

async function addFiles(files) {
  const list = Array.from(files);
  let refused = 0;
  for (const file of list) {
    status(() => T.reading(file.name));
    const entry = await addFile(file);
    if (entry.state === "refused") refused++;
  }
  status(() => T.done(list.length - refused, refused));
}

// ---- the clipboard: a picture shown is copied as PNG; a picture pasted is read as a file

async function copyPicture(entry) {
  if (!navigator.clipboard || typeof ClipboardItem !== "function")
    throw new Error(T.copyFailed + "navigator.clipboard");
  const png = await KorumiPng.encode((await codec()).pngToWrite(entry.picture));
  try {
    await navigator.clipboard.write([new ClipboardItem({ "image/png": new Blob([png], { type: "image/png" }) })]);
  } catch (error) {
    throw new Error(T.copyFailed + (error.message || error));
  }
  status(() => T.copied(entry.name));
}

function pastedFiles(event) {
  const data = event.clipboardData;
  if (!data) return [];
  const files = Array.from(data.files || []);
  if (files.length) return files;
  return Array.from(data.items || [])
    .filter((item) => item.kind === "file")
    .map((item) => item.getAsFile())
    .filter(Boolean);
}

// ---- saving

function baseName(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
  return name;
}

// The picture to write as a MAG file with the depth and the 200-line flag chosen on the
// page ("" keeps the picture's own); the picture itself when neither changes it. 16
// colours hold the palette entries 0 to 15 only.
function magPicture(picture) {
  const depth = Number($("depth").value) || picture.bits;
  const lines = $("lines").value;
  const tall = lines === "" ? picture.twoHundredLines : lines === "200";
  if (depth === picture.bits && tall === picture.twoHundredLines) return picture;
  let palette = picture.palette;
  if (depth === 4) {
    let highest = 0;
    for (const index of picture.indices) if (index > highest) highest = index;
    if (highest > 15) throw new PageRefusal("notFor16", highest);
    palette = palette.subarray(0, Math.min(palette.length, 48));
  }
  return { ...picture, bits: depth, palette, colours: palette.length / 3, twoHundredLines: tall };
}

function headerOptions() {
  return {
    machine: $("machine").value,
    user: $("user").value,
    comment: $("comment").value,
    exactLevels: $("exact").checked,
  };
}

// ---- the byte counters beside the machine code and the user name: the CP932 bytes typed,
// the most the field holds, and what is written when the text had to be cut (at a whole
// character, as `korumi tomag` cuts it and says so)

const COUNTED = ["machine", "user"];

async function showCount(field) {
  const counter = $(field + "-count");
  try {
    const fit = (await codec()).headerFit({ [field]: $(field).value })[field];
    counter.textContent = fit.cut ? T.countCut(fit.bytes, fit.most, fit.kept) : T.count(fit.bytes, fit.most);
    counter.dataset.state = fit.cut ? "cut" : "fits";
  } catch (error) {
    counter.textContent = reasonOf(error);
    counter.dataset.state = "refused";
  }
}

// ---- dragging: the drop zone is lit while files are dragged over the page, also over
// its children (whose own dragleave says nothing of leaving the page)

function dragging() {
  let depth = 0;
  const zone = $("drop");
  document.addEventListener("dragenter", (event) => {
    event.preventDefault();
    depth++;
    zone.classList.add("over");
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    zone.classList.add("over");
  });
  document.addEventListener("dragleave", (event) => {
    depth = Math.max(0, depth - 1);
    // Leaving for another element of the page: still over it.
    const into = event.relatedTarget;
    if (depth === 0 && !(into && document.documentElement.contains(into))) zone.classList.remove("over");
  });
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    depth = 0;
    zone.classList.remove("over");
    if (event.dataTransfer && event.dataTransfer.files.length) addFiles(event.dataTransfer.files);
  });
}

// ---- start

function start() {
  applyLanguage();
  for (const b of document.querySelectorAll("#language button"))
    b.addEventListener("click", () => switchLanguage(b.dataset.lang));
  const input = $("files");
  input.addEventListener("change", async () => {
    const files = Array.from(input.files);
    input.value = "";
    await addFiles(files);
  });
  dragging();
  document.addEventListener("paste", (event) => {
    // Text pasted into the header boxes stays theirs.
    if (event.target instanceof HTMLInputElement && event.target.type === "text") return;
    const files = pastedFiles(event);
    if (!files.length) return;
    event.preventDefault();
    addFiles(files.map((f) => (f.name ? f : new File([f], T.pasted + ".png", { type: f.type }))));
  });
  for (const field of COUNTED) $(field).addEventListener("input", () => showCount(field));
  $("zoom").addEventListener("change", sizeAll);
  window.addEventListener("resize", sizeAll);
  $("clear-all").addEventListener("click", clearAll);
  $("save-all").addEventListener("click", () =>
    saveAll().catch((error) => status(() => T.refused + reasonOf(failed(error)))),
  );
  // An app to install and offline once loaded, from a server: the manifest names it, the
  // service worker keeps the page's files. A page opened from its file (file://) has
  // neither (a browser refuses to read a manifest there), and needs neither.
  if (/^https?:$/.test(location.protocol)) {
    const manifest = document.createElement("link");
    manifest.rel = "manifest";
    manifest.href = "manifest.webmanifest";
    document.head.append(manifest);
    if ("serviceWorker" in navigator) navigator.serviceWorker.register("sw.js").catch(() => {});
  }
  status(() => T.loading);
  codec().then(
    () => {
      for (const field of COUNTED) showCount(field);
      status(() => T.ready);
    },
    (error) => status(() => T.startFailed + reasonOf(error)),
  );
}

start();
