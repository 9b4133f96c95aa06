// The page's texts in its two languages, and the library's messages said in the page's
// language: by the library's error code (KORUMI_REASONS of reasons.js), by the printf
// forms of the message catalogue (KORUMI_MESSAGES: the limits' sentences with their
// numbers, an index not in the palette...) and, for the picture layer's refusals, by the
// page's own forms below.
"use strict";

const TEXTS = {
  en: {
    title: "KORUMI: MAG in the browser",
    whatMag:
      "MAG is the compressed picture format of Japanese personal computers of the 1980s and 1990s (PC-98, X68000, MSX…): at most 256 colours, files beginning with “MAKI02”.",
    intro: "MAG, BMP and PNG pictures are converted here, in this page: no file leaves your computer.",
    languageGroup: "Language",
    filesHeading: "Files",
    dropHint: "Drop MAG, BMP or PNG files here, paste one, or choose them:",
    textsHeading: "The MAG files made here: header texts and choices",
    machine: "Machine",
    user: "User",
    count: (n, most) => `${n}/${most} bytes`,
    countCut: (n, most, kept) => `${n}/${most} bytes: cut to “${kept}”`,
    comment: "Comment",
    exactLevels: "Keep the palette levels exactly (otherwise each non-zero level gets its low four bits set)",
    flatten: "Put the transparent pixels of PNG files read from now on onto this colour:",
    background: "Background",
    zoom: "Zoom",
    zoomFit: "Fit",
    depthChoice: "Depth of the MAG files",
    depthAsNeeded: "as the colours need",
    depth16: "16 colours",
    depth256: "256 colours",
    linesChoice: "Lines",
    linesAsRead: "as the file says",
    lines400: "square pixels",
    lines200Only: "200 lines (pixels twice as tall)",
    notFor16: (n) => `uses the palette entry ${n}: 16 colours hold the entries 0 to 15 only`,
    picturesHeading: "Pictures",
    clearAll: "Remove all",
    saveAll: "Save all (zip)",
    cleared: "All pictures removed.",
    savedAll: (n, name) => `Saved ${n} file(s) in ${name}.`,
    nothingToSave: "No picture to save.",
    loading: "Starting the converter…",
    ready: "Ready.",
    reading: (n) => `Reading ${n}…`,
    done: (read, refused) =>
      refused ? `${read} file(s) read, ${refused} refused.` : `${read} file(s) read.`,
    startFailed: "The converter cannot start in this browser: ",
    size: "Size",
    colours: "Colours",
    coloursUsed: (n) => `${n} used`,
    depthTerm: "Depth",
    depth: (bits) => (bits === 4 ? "16 colours (4 bits a pixel)" : "256 colours (8 bits a pixel)"),
    palette: "Palette",
    paletteLabel: (n) => `Palette of ${n} colour(s)`,
    pictureLabel: (name, w, h, used) => `${name}: a picture of ${w} × ${h} pixels in ${used} colour(s)`,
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
    copy: "Copy",
    copied: (name) => `Copied ${name} to the clipboard.`,
    copyFailed: "The browser does not let the page copy pictures: ",
    remove: "Remove",
    removeLabel: (name) => `Remove ${name}`,
    removed: (name) => `Removed ${name}.`,
    saved: (name) => `Saved ${name}.`,
    refused: "Refused: ",
    unknownKind: "not a MAG, BMP or PNG file (by its first bytes)",
    unreadable: "the browser cannot read this picture",
    unreadablePng: "not a readable PNG file: the browser cannot decode it",
    transparent: "Transparent pixels become palette entry 0, black: MAG has no transparency.",
    partialOffer: "It can be put onto a colour, which its partly transparent pixels are mixed with:",
    flattenOnto: "Put onto this colour",
    flattened: (colour) => `Put onto ${colour}: its partly transparent pixels are mixed with it.`,
    crashed: "the converter failed and was restarted: ",
    pasted: "pasted",
    field: { machine: "machine", user: "user", comment: "comment", "header text": "header text" },
  },
  ja: {
    title: "KORUMI: ブラウザで MAG",
    whatMag:
      "MAG は 1980〜90 年代の日本のパソコン (PC-98・X68000・MSX など) で使われた圧縮画像形式です。256 色まで、ファイルは “MAKI02” で始まります。",
    intro: "MAG・BMP・PNG の画像をこのページの中で変換します。ファイルはこのコンピュータから出ません。",
    languageGroup: "言語",
    filesHeading: "ファイル",
    dropHint: "MAG・BMP・PNG ファイルをここにドロップするか、貼り付けるか、選んでください:",
    textsHeading: "ここで作る MAG ファイル: ヘッダ情報と設定",
    machine: "機種",
    user: "ユーザ名",
    count: (n, most) => `${n}/${most} バイト`,
    countCut: (n, most, kept) => `${n}/${most} バイト: 「${kept}」に切り詰めます`,
    comment: "コメント",
    exactLevels: "パレットの値をそのまま保つ (保たないときは 0 でない値の下位 4 ビットを立てます)",
    flatten: "これから読む PNG ファイルの透明な画素をこの色の上に置く:",
    background: "背景色",
    zoom: "拡大",
    zoomFit: "合わせる",
    depthChoice: "MAG ファイルの色数",
    depthAsNeeded: "色に合わせる",
    depth16: "16 色",
    depth256: "256 色",
    linesChoice: "ライン",
    linesAsRead: "ファイルのとおり",
    lines400: "正方形の画素",
    lines200Only: "200 ライン (縦長の画素)",
    notFor16: (n) => `パレットの ${n} 番を使っています。16 色では 0〜15 番だけです`,
    picturesHeading: "画像",
    clearAll: "すべて取り除く",
    saveAll: "すべて保存 (zip)",
    cleared: "画像をすべて取り除きました。",
    savedAll: (n, name) => `${n} 個のファイルを ${name} に保存しました。`,
    nothingToSave: "保存する画像がありません。",
    loading: "変換器を起動しています…",
    ready: "準備ができました。",
    reading: (n) => `${n} を読んでいます…`,
    done: (read, refused) =>
      refused
        ? `${read} 個のファイルを読みました。${refused} 個は扱えません。`
        : `${read} 個のファイルを読みました。`,
    startFailed: "このブラウザでは変換器を起動できません: ",
    size: "大きさ",
    colours: "色数",
    coloursUsed: (n) => `${n} 色を使用`,
    depthTerm: "色深度",
    depth: (bits) => (bits === 4 ? "16 色 (4 ビット)" : "256 色 (8 ビット)"),
    palette: "パレット",
    paletteLabel: (n) => `${n} 色のパレット`,
    pictureLabel: (name, w, h, used) => `${name}: ${w} × ${h} ピクセル、${used} 色の画像`,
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
    copy: "コピー",
    copied: (name) => `${name} をクリップボードにコピーしました。`,
    copyFailed: "このブラウザではページから画像をコピーできません: ",
    remove: "取り除く",
    removeLabel: (name) => `${name} を取り除く`,
    removed: (name) => `${name} を取り除きました。`,
    saved: (name) => `${name} を保存しました。`,
    refused: "扱えません: ",
    unknownKind: "MAG・BMP・PNG のどれでもありません (先頭のバイトによる)",
    unreadable: "ブラウザがこの画像を読めません",
    unreadablePng: "読めない PNG ファイルです: ブラウザが復号できません",
    transparent: "透明な画素はパレット 0 番 (黒) になります。MAG に透明はありません。",
    partialOffer: "色の上に置けます。半透明の画素はその色と混ぜます:",
    flattenOnto: "この色の上に置く",
    flattened: (colour) => `${colour} の上に置きました。半透明の画素はこの色と混ぜてあります。`,
    crashed: "変換器が失敗したので起動し直しました: ",
    pasted: "貼り付け",
    field: { machine: "機種", user: "ユーザ名", comment: "コメント", "header text": "ヘッダテキスト" },
  },
};

// The picture layer's and the page's own refusals in Japanese: [English form, Japanese of
// its parts]. A form's "(.+)" parts are said again in Japanese where they are messages
// themselves.
const PAGE_MESSAGES_JA = [
  [
    /^has (\d+) colours; MAG holds at most 256$/,
    (n) => `${n} 色あります。MAG は 256 色までです`,
  ],
  [
    /^partial transparency \(alpha (\d+) at x (\d+), y (\d+)\): MAG pixels are opaque$/,
    (a, x, y) => `半透明の画素があります (x ${x}、y ${y} のアルファ値 ${a})。MAG の画素は不透明です`,
  ],
  [/^not a readable PNG file: (.+)$/, (why) => `読めない PNG ファイルです: ${sayMessage(why, "ja")}`],
  [/^the picture is too large for the page's memory$/, () => "ページのメモリに収まらない大きさの画像です"],
  [/^the picture is too large \((\d+) x (\d+) pixels\)$/, (w, h) => `画像が大きすぎます (${w} x ${h} ピクセル)`],
  [/^no PNG signature$/, () => "PNG の識別子がありません"],
  [/^the file ends inside a chunk$/, () => "チャンクの途中でファイルが終わっています"],
  [/^a chunk is longer than PNG allows$/, () => "PNG の許す長さを超えるチャンクがあります"],
  [/^its (\w{4}) chunk fails its CRC$/, (t) => `${t} チャンクの CRC が合いません`],
  [/^it does not begin with IHDR$/, () => "IHDR で始まっていません"],
  [/^a palette file has no PLTE$/, () => "パレット形式なのに PLTE がありません"],
  [/^it has a second (IHDR|PLTE)$/, (t) => `${t} が二つあります`],
  [/^it has no IDAT$/, () => "IDAT がありません"],
  [/^an unknown critical chunk (.+)$/, (t) => `知らない必須チャンク ${t} があります`],
  [/^its IHDR is not 13 bytes$/, () => "IHDR が 13 バイトではありません"],
  [/^its (width|height) is not valid$/, (s) => (s === "width" ? "幅が正しくありません" : "高さが正しくありません")],
  [/^its bit depth and colour type are not valid$/, () => "ビット深度と色の種類が正しくありません"],
  [/^its (compression|filter|interlace) method is not valid$/, () => "圧縮・フィルタ・インタレースの方式が正しくありません"],
  [/^a side is longer than (\d+) pixels$/, (n) => `一辺が ${n} ピクセルを超えています`],
  [/^its PLTE does not hold 1 to (\d+) entries$/, (n) => `PLTE の項目数が 1〜${n} ではありません`],
  [/^the browser cannot decode it$/, () => "ブラウザが復号できません"],
  [/^the file is empty$/, () => "ファイルが空です"],
  [/^the file is too short to be a BMP file$/, () => "BMP ファイルにしては短すぎます"],
  [/^background: not a colour/, () => "背景色: 色として読めません"],
  // BMP files of today's programs
  [/^the file is not a BMP file \(no "BM"\)$/, () => "BMP ファイルではありません (“BM” がありません)"],
  [/^an information header of (\d+) bytes \((.+)\)$/, (n, k) => `${n} バイトの情報ヘッダです (知っている大きさ: ${k})`],
  [/^the file ends inside its (OS\/2 header|bit masks|information header)$/, (what) =>
    `${{ "OS/2 header": "OS/2 ヘッダ", "bit masks": "ビットマスク", "information header": "情報ヘッダ" }[what]}の途中でファイルが終わっています`],
  [/^compression (\d+) \(read: none, RLE8, RLE4, bit fields\)$/, (n) =>
    `圧縮方式 ${n} には対応していません (読めるのは無圧縮・RLE8・RLE4・ビットフィールド)`],
  [/^(OS\/2 Huffman 1D|OS\/2 RLE24|JPEG|PNG) compression$/, (what) =>
    `${what.replace("Huffman", "ハフマン")} 圧縮には対応していません`],
  [/^(RLE8|RLE4|bit-field) compression at (\d+) bits per pixel$/, (what, n) =>
    `${what === "bit-field" ? "ビットフィールド" : what} 圧縮で 1 画素 ${n} ビットには対応していません`],
  [/^RLE data with the lines stored top line first$/, () => "上の行から格納された RLE データには対応していません"],
  [/^the (red|green|blue|alpha) mask (.+)$/, (colour, rest) =>
    `${{ red: "赤", green: "緑", blue: "青", alpha: "アルファ" }[colour]}のマスク ${rest.replace(/^is 0$/, "が 0 です")}`],
  [/^a picture of (\d+) x (\d+) pixels$/, (w, h) => `${w} x ${h} ピクセルの画像で、画素がありません`],
  [/^a negative width \((-?\d+)\)$/, (n) => `幅が負です (${n})`],
  [/^(\d+) bits per pixel \(read: (.+)\)$/, (n, k) => `1 画素 ${n} ビットには対応していません (読めるのは ${k})`],
  [/^the pixels' offset (\d+) lies (inside the header|beyond the end of the file)$/, (n, where) =>
    `画素の位置 ${n} が${where === "inside the header" ? "ヘッダの中" : "ファイルの終わりより後ろ"}にあります`],
  [/^the colour table is empty$/, () => "カラーテーブルが空です"],
  [/^the rows \((\d+) bytes from offset (\d+)\) end beyond the end of the file$/, (n, at) =>
    `画素の行 (位置 ${at} から ${n} バイト) がファイルの終わりを越えています`],
  [/^the (RLE8|RLE4) data (.+)$/, (what, rest) => `${what} のデータが壊れています (${rest})`],
  [/^a delta of the (RLE8|RLE4) data moves beyond the picture$/, (what) => `${what} のデータの移動が画像の外に出ます`],
  [/^(machine|user|comment|header text): (.+)$/, (f, rest) => `${TEXTS.ja.field[f]}: ${sayMessage(rest, "ja")}`],
  [/^(machine|user|comment|header text): has characters that CP932 cannot hold$/, (f) =>
    `${TEXTS.ja.field[f]}: CP932 にない文字があります`],
];

// The printf form of a catalogue message as a pattern, and where each of its arguments
// goes in the translation ("%2$s", or "%s" in turn).
function catalogueForm(english) {
  const parts = english.split(/%(?:zu|u|s|d)/);
  if (parts.length === 1) return null;
  const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  return new RegExp("^" + parts.map(escape).join("(.+?)") + "$");
}

function fillForm(form, args) {
  let next = 0;
  return form.replace(/%(?:(\d+)\$)?(?:zu|u|s|d)/g, (_, n) => (n ? args[Number(n) - 1] : args[next++]) ?? "");
}

// An English message of the library or the picture layer in `language`; the English
// itself when the page knows no translation of it.
function sayMessage(english, language) {
  if (language === "en" || typeof english !== "string") return english;
  const catalogue = typeof KORUMI_MESSAGES === "object" && KORUMI_MESSAGES[language];
  if (catalogue) {
    if (catalogue[english]) return catalogue[english];
    // The longest forms first, so that "%s million" does not take a whole sentence.
    const forms = Object.keys(catalogue)
      .filter((id) => id.includes("%"))
      .sort((a, b) => b.length - a.length);
    for (const id of forms) {
      const match = catalogueForm(id).exec(english);
      if (match) return fillForm(catalogue[id], match.slice(1).map((arg) => sayMessage(arg, language)));
    }
  }
  if (language === "ja") {
    // The longest English form that matches: the particular before the general.
    for (const [form, say] of PAGE_MESSAGES_JA.slice().reverse()) {
      const match = form.exec(english);
      if (match) return say(...match.slice(1));
    }
  }
  return english;
}

// Whether sayMessage knows `english` in `language` (tests and the fallback by code ask).
function knowsMessage(english, language) {
  return sayMessage(english, language) !== english;
}
