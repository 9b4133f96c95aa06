// The page: files dropped or chosen are read here, shown and converted by korumi.js; what
// is saved is made in the page and handed to the browser as a download. Nothing is sent
// anywhere. Texts from files are set with textContent only, never as HTML.
"use strict";

const TEXTS = {
  en: {
    title: "KORUMI: MAG in the browser",
    intro: "MAG, BMP and PNG pictures are converted here, in this page: no file leaves your computer.",
    filesHeading: "Files",
    dropHint: "Drop MAG, BMP or PNG files here, or choose them:",
    textsHeading: "Header texts of the MAG files made here",
    machine: "Machine",
    user: "User",
    count: (n, most) => `${n}/${most} bytes`,
    countCut: (n, most, kept) => `${n}/${most} bytes: cut to “${kept}”`,
    comment: "Comment",
    exactLevels: "Keep the palette levels exactly (otherwise each non-zero level gets its low four bits set)",
    flatten: "Put the transparent pixels of PNG files read from now on onto this colour:",
    background: "Background",
    zoom: "Zoom",
    picturesHeading: "Pictures",
    loading: "Starting the converter…",
    ready: "Ready.",
    reading: (n) => `Reading ${n}…`,
    done: (n) => `${n} file(s) read.`,
    startFailed: "The converter cannot start in this browser: ",
    size: "Size",
    colours: "Colours",
    depth: (bits) => (bits === 4 ? "16 (4 bits a pixel)" : "256 (8 bits a pixel)"),
    kind: "File",
    screen: "Screen",
    lines200: "200 lines (pixels twice as tall)",
    eightColours: "8 colours",
    digital: "digital palette",
    none: "none",
    infoMachine: "Machine",
    infoUser: "User",
    infoComment: "Comment",
    savePng: "Save PNG",
    saveBmp: "Save BMP",
    saveMag: "Save MAG",
    saved: (name) => `Saved ${name}.`,
    refused: "Refused: ",
    unknownKind: "not a MAG, BMP or PNG file (by its first bytes)",
    unreadable: "the browser cannot read this picture",
    unreadablePng: "not a readable PNG file: the browser cannot decode it",
    transparent: "Transparent pixels become palette entry 0, black: MAG has no transparency.",
    crashed: "the converter failed and was restarted: ",
  },
  ja: {
    title: "KORUMI: ブラウザで MAG",
    intro: "MAG・BMP・PNG の画像をこのページの中で変換します。ファイルはこのコンピュータから出ません。",
    filesHeading: "ファイル",
    dropHint: "MAG・BMP・PNG ファイルをここにドロップするか、選んでください:",
    textsHeading: "ここで作る MAG ファイルのヘッダ情報",
    machine: "機種",
    user: "ユーザ名",
    count: (n, most) => `${n}/${most} バイト`,
    countCut: (n, most, kept) => `${n}/${most} バイト: 「${kept}」に切り詰めます`,
    comment: "コメント",
    exactLevels: "パレットの値をそのまま保つ (保たないときは 0 でない値の下位 4 ビットを立てます)",
    flatten: "これから読む PNG ファイルの透明な画素をこの色の上に置く:",
    background: "背景色",
    zoom: "拡大",
    picturesHeading: "画像",
    loading: "変換器を起動しています…",
    ready: "準備ができました。",
    reading: (n) => `${n} を読んでいます…`,
    done: (n) => `${n} 個のファイルを読みました。`,
    startFailed: "このブラウザでは変換器を起動できません: ",
    size: "大きさ",
    colours: "色数",
    depth: (bits) => (bits === 4 ? "16 色 (4 ビット)" : "256 色 (8 ビット)"),
    kind: "形式",
    screen: "画面",
    lines200: "200 ライン (縦長の画素)",
    eightColours: "8 色",
    digital: "デジタルパレット",
    none: "なし",
    infoMachine: "機種",
    infoUser: "ユーザ名",
    infoComment: "コメント",
    savePng: "PNG で保存",
    saveBmp: "BMP で保存",
    saveMag: "MAG で保存",
    saved: (name) => `${name} を保存しました。`,
    refused: "扱えません: ",
    unknownKind: "MAG・BMP・PNG のどれでもありません (先頭のバイトによる)",
    unreadable: "ブラウザがこの画像を読めません",
    unreadablePng: "読めない PNG ファイルです: ブラウザが復号できません",
    transparent: "透明な画素はパレット 0 番 (黒) になります。MAG に透明はありません。",
    crashed: "変換器が失敗したので起動し直しました: ",
  },
};

const T = (navigator.language || "en").toLowerCase().startsWith("ja") ? TEXTS.ja : TEXTS.en;

const $ = (id) => document.getElementById(id);

let korumi = null; // the module, made again after a failure of its own

async function codec() {
  if (!korumi) korumi = await createKorumi();
  return korumi;
}

function status(text) {
  $("status").textContent = text;
}

function applyLanguage() {
  document.documentElement.lang = T === TEXTS.ja ? "ja" : "en";
  for (const el of document.querySelectorAll("[data-text]")) el.textContent = T[el.dataset.text];
  document.title = T.title;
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
async function pngPicture(k, file, bytes) {
  k.pngHeader(bytes);
  const pixels = await browserPixels(file);
  if (!pixels) throw new Error(T.unreadablePng);
  return k.pictureFromPng(bytes, pixels.rgba, pixels.width, pixels.height, {
    background: backgroundOption(),
  });
}

async function readPicture(k, file, bytes) {
  const kind = kindOf(bytes);
  if (kind === "mag") return { kind, picture: k.decodeMag(bytes) };
  // Every BMP kind `korumi tomag` reads (RLE, OS/2, 16-, 24- and 32-bit...), by the
  // codec's own reader: the same palette as the tool's, never the browser's decoding.
  if (kind === "bmp") return { kind, picture: k.decodeBmp(bytes) };
  if (kind === "png") return { kind, picture: await pngPicture(k, file, bytes) };
  throw new Error(T.unknownKind);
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

// The shown size: zoomed, and of a 200-line picture twice as tall.
function sizeCanvas(canvas) {
  const zoom = Number($("zoom").value);
  const tall = canvas.dataset.twoHundredLines === "1" ? 2 : 1;
  canvas.style.width = canvas.width * zoom + "px";
  canvas.style.height = canvas.height * zoom * tall + "px";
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

function newCard(name) {
  const card = $("card").content.firstElementChild.cloneNode(true);
  card.querySelector(".name").textContent = name;
  card.dataset.name = name;
  $("pictures").append(card);
  return card;
}

function showMessage(card, text, kind) {
  const message = card.querySelector(".message");
  message.textContent = text;
  message.className = "message " + kind;
  message.hidden = false;
}

function refuse(card, reason) {
  card.dataset.state = "refused";
  card.classList.add("refused");
  card.querySelector(".view").remove();
  showMessage(card, T.refused + reason, "error");
}

function button(card, label, action) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = label;
  b.addEventListener("click", async () => {
    b.disabled = true;
    try {
      const name = await action();
      showMessage(card, T.saved(name), "ok");
    } catch (error) {
      showMessage(card, T.refused + reasonOf(error), "error");
    } finally {
      b.disabled = false;
    }
  });
  card.querySelector(".actions").append(b);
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

// A refusal of the library in the page's language: its reason by the library's error code
// (reasons.js, made from the message catalogues), with the particulars of the English
// message where it says more than the reason alone ("index 200 at x 1, y 0 ...").
function libraryReason(error) {
  const language = T === TEXTS.ja ? "ja" : "en";
  const table = typeof KORUMI_REASONS === "object" ? KORUMI_REASONS : null;
  const reason = error.code && table && table[language] ? table[language][error.code] : undefined;
  if (language === "en" || !reason) return error.message;
  if (error.message === table.en[error.code]) return reason;
  return `${reason}（${error.message}）`;
}

function reasonOf(error) {
  if (error && error.name === "KorumiError") return libraryReason(error);
  if (error instanceof WebAssembly.RuntimeError) {
    korumi = null; // the module is not to be trusted after its own failure
    return T.crashed + error.message;
  }
  return error && error.message ? error.message : String(error);
}

// ---- one file

async function addFile(file) {
  const card = newCard(file.name);
  try {
    const k = await codec();
    const bytes = new Uint8Array(await file.arrayBuffer());
    const { kind, picture } = await readPicture(k, file, bytes);
    card.dataset.kind = kind;
    draw(card.querySelector("canvas"), picture);
    const facts = card.querySelector(".facts");
    addFact(facts, T.kind, kind.toUpperCase());
    addFact(facts, T.size, `${picture.width} × ${picture.height}`);
    addFact(facts, T.colours, T.depth(picture.bits));
    const base = baseName(file.name);
    if (kind === "mag") {
      addFact(facts, T.screen, screenText(picture.info));
      addFact(facts, T.infoMachine, picture.info.machine);
      addFact(facts, T.infoUser, picture.info.user);
      addFact(facts, T.infoComment, picture.info.comment);
      button(card, T.savePng, async () => {
        const png = await KorumiPng.encode((await codec()).pngToWrite(picture));
        return download(png, base + ".png", "image/png");
      });
      button(card, T.saveBmp, async () => download((await codec()).encodeBmp(picture), base + ".bmp", "image/bmp"));
    } else {
      if (picture.transparent) showMessage(card, T.transparent, "note");
      // A BMP file is converted from its own bytes, as the tool converts it.
      const toMag = async () =>
        kind === "bmp"
          ? (await codec()).bmpToMag(bytes, headerOptions())
          : (await codec()).encodeMag(picture, headerOptions());
      button(card, T.saveMag, async () => download(await toMag(), base + ".mag", "application/octet-stream"));
    }
    card.dataset.state = "shown";
  } catch (error) {
    refuse(card, reasonOf(error));
  }
}

async function addFiles(files) {
  const list = Array.from(files);
  for (const file of list) {
    status(T.reading(file.name));
    await addFile(file);
  }
  status(T.done(list.length));
}

// ---- start

function start() {
  applyLanguage();
  const input = $("files");
  input.addEventListener("change", async () => {
    const files = Array.from(input.files);
    input.value = "";
    await addFiles(files);
  });
  // A drop anywhere on the page; the browser's own handling (opening the file) is stopped.
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    $("drop").classList.add("over");
  });
  document.addEventListener("dragleave", () => $("drop").classList.remove("over"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    $("drop").classList.remove("over");
    if (event.dataTransfer && event.dataTransfer.files.length) addFiles(event.dataTransfer.files);
  });
  for (const field of COUNTED) $(field).addEventListener("input", () => showCount(field));
  $("zoom").addEventListener("change", () => {
    for (const canvas of document.querySelectorAll(".card canvas")) sizeCanvas(canvas);
  });
  status(T.loading);
  codec().then(
    () => {
      for (const field of COUNTED) showCount(field);
      status(T.ready);
    },
    (error) => status(T.startFailed + reasonOf(error)),
  );
}

start();
