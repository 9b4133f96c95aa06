/* A program of a library user: converts a BMP fixture to MAG and back through the
 * installed libkorumi.so and checks that the picture came back.
 *
 *   round_trip FIXTURE.bmp WORK_DIR
 *
 * Checks: both calls return 0; the MAG file starts with the header text and its 0x1A; the
 * BMP that comes back has the fixture's width, height, depth and every pixel's colour
 * index; a source that is no MAG file gives -1 and no output; the library it runs with has
 * the version of the korumi.h it was built against. Exit status 0 when all hold.
 */
#include <korumi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PATH_MAX_LEN 4096

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "round_trip: %s\n", what);
        ++failures;
    }
}

struct picture {
    unsigned char* bytes; /* the whole file */
    long size;
    long width, height; /* height as stored: negative for top line first */
    unsigned bits;
    unsigned long pixel_offset;
};

static unsigned long le(const unsigned char* p, int n) {
    unsigned long v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

static long le_signed32(const unsigned char* p) {
    unsigned long v = le(p, 4);
    return v >= 0x80000000UL ? (long)(v - 0x80000000UL) - 0x7FFFFFFFL - 1 : (long)v;
}

static unsigned char* read_file(const char* path, long* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    unsigned char* bytes = NULL;
    if (fseek(f, 0, SEEK_END) == 0 && (*size = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0) {
        bytes = malloc((size_t)*size);
        if (bytes && fread(bytes, 1, (size_t)*size, f) != (size_t)*size) {
            free(bytes);
            bytes = NULL;
        }
    }
    fclose(f);
    return bytes;
}

/* An uncompressed BMP of 4 or 8 bits per pixel whose rows all lie inside the file. */
static int read_bmp(const char* path, struct picture* pic) {
    memset(pic, 0, sizeof *pic);
    pic->bytes = read_file(path, &pic->size);
    if (!pic->bytes || pic->size < 54 || memcmp(pic->bytes, "BM", 2) != 0) return 0;
    pic->pixel_offset = le(pic->bytes + 10, 4);
    pic->width = le_signed32(pic->bytes + 18);
    pic->height = le_signed32(pic->bytes + 22);
    pic->bits = (unsigned)le(pic->bytes + 28, 2);
    if (le(pic->bytes + 30, 4) != 0 || (pic->bits != 4 && pic->bits != 8)) return 0;
    if (pic->width <= 0 || pic->width > 0xFFFF || pic->height == 0 || labs(pic->height) > 0xFFFF)
        return 0;
    const unsigned long stride = ((unsigned long)pic->width * pic->bits + 31) / 32 * 4;
    return pic->pixel_offset + stride * (unsigned long)labs(pic->height) <=
           (unsigned long)pic->size;
}

/* The colour index of pixel (x, y), y counted from the top line. */
static unsigned pixel(const struct picture* pic, long x, long y) {
    const unsigned long stride = ((unsigned long)pic->width * pic->bits + 31) / 32 * 4;
    const long rows = labs(pic->height);
    const long row = pic->height > 0 ? rows - 1 - y : y;
    const unsigned char* line = pic->bytes + pic->pixel_offset + stride * (unsigned long)row;
    if (pic->bits == 8) return line[x];
    const unsigned char b = line[x / 2];
    return x % 2 == 0 ? (unsigned)(b >> 4) : (unsigned)(b & 0x0F);
}

static int same_pixels(const struct picture* a, const struct picture* b) {
    for (long y = 0; y < labs(a->height); ++y)
        for (long x = 0; x < a->width; ++x)
            if (pixel(a, x, y) != pixel(b, x, y)) return 0;
    return 1;
}

static int file_exists(const char* path) {
    FILE* f = fopen(path, "rb");
    if (f) fclose(f);
    return f != NULL;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: round_trip FIXTURE.bmp WORK_DIR\n");
        return 2;
    }
    char mag_path[PATH_MAX_LEN], bmp_path[PATH_MAX_LEN], none_path[PATH_MAX_LEN];
    snprintf(mag_path, sizeof mag_path, "%s/picture.mag", argv[2]);
    snprintf(bmp_path, sizeof bmp_path, "%s/back.bmp", argv[2]);
    snprintf(none_path, sizeof none_path, "%s/none.bmp", argv[2]);
    const char* header = "MAKI02  TEST USER               from a C program";

    struct picture fixture, back;
    if (!read_bmp(argv[1], &fixture)) {
        fprintf(stderr, "round_trip: %s is no fixture this program reads\n", argv[1]);
        return 2;
    }

    check(strcmp(korumi_version(), KORUMI_VERSION_TEXT) == 0,
          "korumi_version() is not the version of korumi.h");
    check(CNV_TOMAG(argv[1], mag_path, header, argv[2]) == 0, "CNV_TOMAG did not return 0");
    long mag_size = 0;
    unsigned char* mag = read_file(mag_path, &mag_size);
    const size_t header_size = strlen(header);
    check(mag && (size_t)mag_size > header_size + 1 + 32 && memcmp(mag, header, header_size) == 0 &&
              mag[header_size] == 0x1A,
          "the MAG file does not start with the header text and 0x1A");
    free(mag);

    check(CNV_TOBMP(mag_path, bmp_path) == 0, "CNV_TOBMP did not return 0");
    if (read_bmp(bmp_path, &back)) {
        check(back.width == fixture.width && labs(back.height) == labs(fixture.height),
              "the BMP that came back has another size");
        check(back.bits == fixture.bits, "the BMP that came back has another depth");
        check(back.bits != fixture.bits || back.width != fixture.width ||
                  labs(back.height) != labs(fixture.height) || same_pixels(&fixture, &back),
              "the BMP that came back has other pixels");
    } else {
        check(0, "the BMP that came back is no uncompressed BMP of 4 or 8 bits");
    }
    free(back.bytes);

    /* A source that is no MAG file: -1, and the destination is not made; the reason is
     * the calling thread's last error. */
    check(CNV_TOBMP(argv[1], none_path) == -1, "CNV_TOBMP of a BMP file did not return -1");
    check(!file_exists(none_path), "CNV_TOBMP of a BMP file left an output");
    check(korumi_last_error() != 0 &&
              strcmp(korumi_error_text(korumi_last_error()), "not a MAG file") == 0,
          "korumi_last_error does not say the source is no MAG file");

    /* The codec in memory: the MAG bytes decode to the BMP that CNV_TOBMP wrote, and
     * the picture read from that BMP encodes back to a MAG that decodes the same. */
    mag = read_file(mag_path, &mag_size);
    long back_size = 0;
    unsigned char* back_bytes = read_file(bmp_path, &back_size);
    korumi_picture* decoded = NULL;
    check(mag && korumi_decode_mag(mag, (size_t)mag_size, &decoded) == 0 && decoded,
          "korumi_decode_mag failed");
    void* bmp_out = NULL;
    size_t bmp_out_size = 0;
    if (decoded) {
        check(korumi_write_bmp(decoded, &bmp_out, &bmp_out_size) == 0, "korumi_write_bmp failed");
        check(back_bytes && bmp_out_size == (size_t)back_size &&
                  memcmp(bmp_out, back_bytes, bmp_out_size) == 0,
              "korumi_write_bmp of the decoded picture is not the BMP of CNV_TOBMP");
        void* again = NULL;
        size_t again_size = 0;
        korumi_picture* twice = NULL;
        check(korumi_encode_mag(decoded, header, 0, &again, &again_size) == 0 &&
                  korumi_decode_mag(again, again_size, &twice) == 0 &&
                  twice->width == decoded->width && twice->height == decoded->height &&
                  memcmp(twice->pixels, decoded->pixels,
                         (size_t)decoded->stride * decoded->height) == 0,
              "korumi_encode_mag did not give back the picture");
        korumi_picture_free(twice);
        korumi_free(again);
    }
    korumi_picture* refused = NULL;
    check(korumi_decode_mag(back_bytes, (size_t)back_size, &refused) == korumi_last_error() &&
              refused == NULL,
          "korumi_decode_mag of a BMP does not give the code of a source that is no MAG file");
    korumi_free(bmp_out);
    korumi_picture_free(decoded);
    free(back_bytes);
    free(mag);

    free(fixture.bytes);
    if (failures == 0)
        printf("round_trip: %ldx%ld, %u bits: both ways\n", fixture.width, labs(fixture.height),
               fixture.bits);
    return failures == 0 ? 0 : 1;
}
