/* KORUMI: conversion between Windows bitmaps (uncompressed, 16 or 256 colours) and MAG.
 *
 * Each call is given NUL-terminated paths, does the whole conversion and returns 0 on
 * success or -1 on any failure, including a call made while another conversion of this
 * process is running. The library keeps no pointer to the arguments.
 */
#ifndef KORUMI_H
#define KORUMI_H

#include <stdint.h>

#if defined(_WIN32)
#define KORUMI_EXPORT __declspec(dllexport)
#else
#define KORUMI_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Exit procedure; ignores its argument and returns 1. */
KORUMI_EXPORT int16_t WEP(int16_t reason);

/* Reads the BMP file bmp_path and writes the MAG file mag_path. header_text is written
 * unchanged at the start of the file (it must hold the magic "MAKI02  ", the machine code,
 * the user name and the comment) and is followed by one byte 0x1A; a text shorter than
 * 30 bytes, one that does not begin with "MAKI02  ", and one that holds a 0x1A itself at
 * offset 30 or later are refused, as no reader could open the file. temp_dir is the
 * directory for temporary files ("krmipic.tmp", "krmimap.tmp", "krmiflg.tmp"; an empty
 * text means the current directory); a source or destination that is one of them is
 * refused, and a conversion whose temporary file another program removed or replaced
 * fails rather than write a wrong picture. */
KORUMI_EXPORT int16_t CNV_TOMAG(const char* bmp_path, const char* mag_path,
                                const char* header_text, const char* temp_dir);

/* Reads the MAG file mag_path and writes the BMP file bmp_path (uncompressed, 16 or 256
 * colours). A source that is not a MAG file leaves bmp_path as it was. */
KORUMI_EXPORT int16_t CNV_TOBMP(const char* mag_path, const char* bmp_path);

#ifdef __cplusplus
}
#endif

#endif /* KORUMI_H */
