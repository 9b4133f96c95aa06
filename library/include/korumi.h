/* KORUMI: conversion between Windows bitmaps (uncompressed, 16 or 256 colours) and MAG.
 *
 * Each call is given NUL-terminated paths, does the whole conversion and returns 0 on
 * success or -1 on any failure, including a call made while another conversion of this
 * process is running. The library keeps no pointer to the arguments.
 */
#ifndef KORUMI_H
#define KORUMI_H

#include <stddef.h>
#include <stdint.h>

/* KORUMI_EXPORT marks what the library exports: on Windows korumi.dll's .def file, made
 * from the KORUMI_EXPORT declarations of this header, names them (under undecorated names,
 * by ordinals in the order they are declared here: CNV_TOMAG, CNV_TOBMP and WEP 1 to 3,
 * then the others; a new function is declared after the last one), so there it is empty.
 * KORUMI_CALL is the calling convention of the three original exports: __stdcall on Windows, as the
 * programs that declare them by name expect (32-bit; 64-bit Windows has one convention only), and
 * nothing elsewhere. The other functions use the C convention everywhere. */
#if defined(_WIN32)
#define KORUMI_EXPORT
#define KORUMI_CALL __stdcall
#else
#define KORUMI_EXPORT __attribute__((visibility("default")))
#define KORUMI_CALL
#endif

/* The version of the library that this header belongs to; korumi_version() tells the one
 * a program runs with. Before 1.0 only the same minor version keeps the C++ API. */
#define KORUMI_VERSION_MAJOR 0
#define KORUMI_VERSION_MINOR 1
#define KORUMI_VERSION_PATCH 0
#define KORUMI_VERSION_STRINGIFY_(n) #n
#define KORUMI_VERSION_STRINGIFY(n) KORUMI_VERSION_STRINGIFY_(n)
/* "0.1.0" */
#define KORUMI_VERSION_TEXT                                                          \
    KORUMI_VERSION_STRINGIFY(KORUMI_VERSION_MAJOR)                                   \
    "." KORUMI_VERSION_STRINGIFY(KORUMI_VERSION_MINOR) "." KORUMI_VERSION_STRINGIFY( \
        KORUMI_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* Exit procedure; ignores its argument and returns 1. */
KORUMI_EXPORT int16_t KORUMI_CALL WEP(int16_t reason);

/* Reads the BMP file bmp_path and writes the MAG file mag_path. header_text is written
 * unchanged at the start of the file (it must hold the magic "MAKI02  ", the machine code,
 * the user name and the comment) and is followed by one byte 0x1A; a text shorter than
 * 30 bytes, one that does not begin with "MAKI02  ", and one that holds a 0x1A itself at
 * offset 30 or later are refused, as no reader could open the file. temp_dir is the
 * directory for temporary files ("krmipic.tmp", "krmimap.tmp", "krmiflg.tmp"; an empty
 * text means the current directory); a source or destination that is one of them is
 * refused, and a conversion whose temporary file another program removed or replaced
 * fails rather than write a wrong picture. */
KORUMI_EXPORT int16_t KORUMI_CALL CNV_TOMAG(const char* bmp_path, const char* mag_path,
                                            const char* header_text, const char* temp_dir);

/* Reads the MAG file mag_path and writes the BMP file bmp_path (uncompressed, 16 or 256
 * colours). A source that is not a MAG file leaves bmp_path as it was. */
KORUMI_EXPORT int16_t KORUMI_CALL CNV_TOBMP(const char* mag_path, const char* bmp_path);

/* The calling thread's result of its last CNV_TOMAG or CNV_TOBMP: 0 after a success,
 * otherwise the reason's code (korumi_error_text tells it; KORUMI_BUSY: another
 * conversion was running). */
KORUMI_EXPORT int korumi_last_error(void);

/* ---- the codec in memory
 *
 * These functions convert pictures held in memory, without files, names or the one-at-a-
 * time guard of the two conversions above: calls on different pictures may run on any
 * number of threads at once. Each returns 0 on success or a positive error code;
 * korumi_error_text gives its reason. Codes keep their numbers in every version.
 *
 * A korumi_picture holds one palette index per byte whatever the depth, rows top line
 * first. Pictures and buffers that these functions return are the caller's, freed with
 * korumi_picture_free and korumi_free (never with free()); pictures the caller passes in
 * stay the caller's and are only read. */

#define KORUMI_BUSY 1           /* the code of a CNV_* call refused while another ran */
#define KORUMI_OUT_OF_MEMORY 13 /* the code of a failed allocation */
/* the code of korumi_encode_mag and korumi_write_bmp for a picture with a pixel whose
 * index is not below colours (at 4 bits: or not below 16) */
#define KORUMI_INDEX_NOT_IN_PALETTE 32

typedef struct korumi_picture {
    uint32_t width;            /* pixels, 1 to 65,535 */
    uint32_t height;           /* lines, 1 to 65,535 */
    uint32_t bits;             /* 4 (16 colours) or 8 (256 colours) */
    uint32_t colours;          /* palette entries in use, at most 16 or 256 */
    uint8_t palette[256][3];   /* red, green, blue; entries beyond colours are 0 */
    uint32_t stride;           /* bytes from one row to the next, at least width */
    uint8_t* pixels;           /* height rows of stride bytes, top line first */
    uint8_t two_hundred_lines; /* MAG screen_mode bit 0: pixels twice as tall as wide */
    uint8_t eight_colours;     /* MAG screen_mode bit 1 */
    uint8_t digital_palette;   /* MAG screen_mode bit 2 */
} korumi_picture;

/* korumi_encode_mag: keep the palette levels as given (otherwise each non-zero level has
 * its low four bits set, as CNV_TOMAG does). Only with it is a round trip exact. */
#define KORUMI_EXACT_LEVELS 1u

/* MAG bytes to a new picture (*out). */
KORUMI_EXPORT int korumi_decode_mag(const void* data, size_t size, korumi_picture** out);
/* A picture to new MAG bytes (*out, *out_size). header_text as for CNV_TOMAG. The palette
 * is written whole (16 or 256 entries); screen_mode bit 0 follows two_hundred_lines. Every
 * pixel's index must be below colours (KORUMI_INDEX_NOT_IN_PALETTE). */
KORUMI_EXPORT int korumi_encode_mag(const korumi_picture* picture, const char* header_text,
                                    unsigned flags, void** out, size_t* out_size);
/* BMP bytes (uncompressed, 16 or 256 colours) to a new picture, the levels as stored;
 * colours counts every entry the pixels reach, those beyond a short table 0. */
KORUMI_EXPORT int korumi_read_bmp(const void* data, size_t size, korumi_picture** out);
/* A picture to new BMP bytes, as CNV_TOBMP writes them; indices as for korumi_encode_mag. */
KORUMI_EXPORT int korumi_write_bmp(const korumi_picture* picture, void** out, size_t* out_size);
KORUMI_EXPORT void korumi_picture_free(korumi_picture* picture);
KORUMI_EXPORT void korumi_free(void* buffer);
/* The reason of a code, in English; never NULL. */
KORUMI_EXPORT const char* korumi_error_text(int code);
/* The version of the library the program runs with, as KORUMI_VERSION_TEXT writes it
 * ("0.1.0"); never NULL. (korumi.dll numbers its exports in the order of this header, so
 * this one stays after the memory face it was added after.) */
KORUMI_EXPORT const char* korumi_version(void);

/* ---- decoding MAG bytes as they arrive
 *
 * A korumi_mag_stream takes a MAG file in pieces of any size (from a network, a pipe, an
 * image loader) and hands on the picture as soon as the bytes it needs are in: first its
 * facts, once the header and the palette have arrived, then each line, top line first,
 * once its flags and pixel units have. The pictures and the codes are korumi_decode_mag's
 * for the same bytes. The stream holds the header, the palette, flag_a, flag_b and 17
 * lines, never the whole file; a file whose pixel data comes before its flags makes it
 * hold that data (at most 2 MiB by the format's bounds). Bytes between and after the
 * sections are skipped. A stream is used by one thread at a time.
 *
 * Both callbacks may be NULL. They return 0 to go on; any other value stops the stream,
 * and the call that was feeding it, and every later call, return that value. The facts
 * and the indices are the stream's, valid during the call only. */
typedef struct korumi_mag_stream korumi_mag_stream;

typedef struct korumi_mag_stream_callbacks {
    /* Once, before any line: the picture as korumi_decode_mag gives it, but pixels NULL
     * (stride is the width). */
    int (*prepared)(void* user, const korumi_picture* facts);
    /* Line y (0: the top line): facts->width palette indices, one a byte. */
    int (*line)(void* user, uint32_t y, const uint8_t* indices);
} korumi_mag_stream_callbacks;

/* A new stream (*out) that calls callbacks with user; callbacks is copied. */
KORUMI_EXPORT int korumi_mag_stream_new(const korumi_mag_stream_callbacks* callbacks, void* user,
                                        korumi_mag_stream** out);
/* The next size bytes of the file; the callbacks run before it returns. A failure is
 * final. Bytes after the picture's last line are skipped. */
KORUMI_EXPORT int korumi_mag_stream_feed(korumi_mag_stream* stream, const void* data, size_t size);
/* The end of the file: 0 when every line has been handed on, otherwise the code
 * korumi_decode_mag gives for a file cut there. Lines handed on stay handed on. */
KORUMI_EXPORT int korumi_mag_stream_finish(korumi_mag_stream* stream);
KORUMI_EXPORT void korumi_mag_stream_free(korumi_mag_stream* stream);

/* ---- later additions (korumi.dll numbers its exports in the order of this header: new
 * functions come here, so the ordinals of the others stay) */

/* korumi_encode_mag with the flag search of the picture shared among up to `threads`
 * threads (0 counts as 1; a small picture takes fewer). The bytes are the same for every
 * count. */
KORUMI_EXPORT int korumi_encode_mag_threads(const korumi_picture* picture, const char* header_text,
                                            unsigned flags, unsigned threads, void** out,
                                            size_t* out_size);

#ifdef __cplusplus
}
#endif

#endif /* KORUMI_H */
