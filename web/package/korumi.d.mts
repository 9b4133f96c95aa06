// The types of korumi.mjs (import createKorumi, { KorumiError } from "korumi"): those of
// korumi.d.ts.
import createKorumi = require("./korumi.js");

export default createKorumi;
export import KorumiError = createKorumi.KorumiError;
export type Bytes = createKorumi.Bytes;
export type Picture = createKorumi.Picture;
export type DecodedPicture = createKorumi.DecodedPicture;
export type MagInfo = createKorumi.MagInfo;
export type MagPicture = createKorumi.MagPicture;
export type HeaderTexts = createKorumi.HeaderTexts;
export type EncodeOptions = createKorumi.EncodeOptions;
export type FieldFit = createKorumi.FieldFit;
export type HeaderFit = createKorumi.HeaderFit;
export type PngSize = createKorumi.PngSize;
export type PngOptions = createKorumi.PngOptions;
export type PngToWrite = createKorumi.PngToWrite;
export type Memory = createKorumi.Memory;
export type Korumi = createKorumi.Korumi;
