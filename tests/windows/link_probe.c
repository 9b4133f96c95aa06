/* Links korumi.lib the way a program that includes korumi.h does, calls every function of
 * korumi.h through its import and checks them against each other:
 *
 *   link_probe BMP MAG BACK HEADER_TEXT
 *
 * CNV_TOMAG converts BMP into MAG, CNV_TOBMP that into BACK (the caller compares both with
 * the Linux build's bytes). The memory face reads BMP's bytes (korumi_read_bmp), encodes
 * them with HEADER_TEXT into the bytes of MAG (korumi_encode_mag), decodes MAG's bytes
 * (korumi_decode_mag) into the bytes of BACK (korumi_write_bmp), and a korumi_mag_stream
 * fed MAG's bytes in pieces of 7 hands on the decoded picture's lines. Prints one line per
 * failed check and then "link probe: N checks", VERSION and the result of WEP; the exit
 * status is the number of failures. Its import table must name CNV_TOMAG, CNV_TOBMP and WEP
 * of korumi.dll undecorated, although a 32-bit compiler calls them as __stdcall symbols
 * (CNV_TOMAG@16). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "korumi.h"

static int checks;
static int failures;

static void check(int ok, const char* what) {
    ++checks;
    if (!ok) {
        printf("FAIL %s\n", what);
        ++failures;
    }
}

/* The whole file, or NULL; *size its length. */
static unsigned char* read_file(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    const long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* bytes = n >= 0 ? malloc((size_t)n + 1) : NULL;
    if (bytes && fread(bytes, 1, (size_t)n, f) != (size_t)n) {
        free(bytes);
        bytes = NULL;
    }
    fclose(f);
    *size = bytes ? (size_t)n : 0;
    return bytes;
}

static int same(const void* a, size_t na, const void* b, size_t nb) {
    return a && b && na == nb && memcmp(a, b, na) == 0;
}

/* What the stream hands on, checked against the picture korumi_decode_mag gave. */
struct Lines {
    const korumi_picture* want;
    int prepared;
    uint32_t lines;
    int wrong;
};

static int on_prepared(void* user, const korumi_picture* facts) {
    struct Lines* seen = user;
    ++seen->prepared;
    if (facts->width != seen->want->width || facts->height != seen->want->height ||
        facts->bits != seen->want->bits || facts->pixels != NULL) {
        ++seen->wrong;
    }
    return 0;
}

static int on_line(void* user, uint32_t y, const uint8_t* indices) {
    struct Lines* seen = user;
    const korumi_picture* want = seen->want;
    if (y != seen->lines || y >= want->height ||
        memcmp(indices, want->pixels + (size_t)y * want->stride, want->width) != 0) {
        ++seen->wrong;
    }
    ++seen->lines;
    return 0;
}

static void check_stream(const void* mag, size_t size, const korumi_picture* want) {
    struct Lines seen = {want, 0, 0, 0};
    const korumi_mag_stream_callbacks callbacks = {on_prepared, on_line};
    korumi_mag_stream* stream = NULL;
    check(korumi_mag_stream_new(&callbacks, &seen, &stream) == 0 && stream,
          "korumi_mag_stream_new");
    if (!stream) return;
    int fed = 0;
    for (size_t at = 0; at < size && fed == 0; at += 7) {
        fed =
            korumi_mag_stream_feed(stream, (const uint8_t*)mag + at, size - at < 7 ? size - at : 7);
    }
    check(fed == 0, "korumi_mag_stream_feed");
    check(korumi_mag_stream_finish(stream) == 0, "korumi_mag_stream_finish");
    korumi_mag_stream_free(stream);
    check(seen.prepared == 1 && seen.lines == want->height && seen.wrong == 0,
          "the stream's lines are korumi_decode_mag's");
}

int main(int argc, char** argv) {
    if (argc != 5) return 100;
    const char *bmp = argv[1], *mag = argv[2], *back = argv[3], *header_text = argv[4];

    check(strcmp(korumi_version(), KORUMI_VERSION_TEXT) == 0, "korumi_version");
    check(CNV_TOMAG(bmp, mag, header_text, "") == 0, "CNV_TOMAG");
    check(korumi_last_error() == 0, "korumi_last_error after CNV_TOMAG");
    check(CNV_TOBMP(mag, back) == 0, "CNV_TOBMP");
    check(CNV_TOBMP("missing.mag", back) == -1 && korumi_last_error() != 0 &&
              strlen(korumi_error_text(korumi_last_error())) > 0,
          "CNV_TOBMP of a missing file, its reason");

    size_t bmp_size = 0, mag_size = 0, back_size = 0;
    unsigned char* bmp_bytes = read_file(bmp, &bmp_size);
    unsigned char* mag_bytes = read_file(mag, &mag_size);
    unsigned char* back_bytes = read_file(back, &back_size);
    check(bmp_bytes && mag_bytes && back_bytes, "reading the files");

    korumi_picture* read = NULL;
    check(korumi_read_bmp(bmp_bytes, bmp_size, &read) == 0 && read, "korumi_read_bmp");
    void* encoded = NULL;
    size_t encoded_size = 0;
    if (read) {
        check(korumi_encode_mag(read, header_text, 0, &encoded, &encoded_size) == 0,
              "korumi_encode_mag");
        check(same(encoded, encoded_size, mag_bytes, mag_size),
              "korumi_encode_mag gives CNV_TOMAG's bytes");
        void* threaded = NULL;
        size_t threaded_size = 0;
        check(korumi_encode_mag_threads(read, header_text, 0, 4, &threaded, &threaded_size) == 0,
              "korumi_encode_mag_threads");
        check(same(threaded, threaded_size, mag_bytes, mag_size),
              "korumi_encode_mag_threads on 4 threads gives CNV_TOMAG's bytes");
        korumi_free(threaded);
    }
    korumi_free(encoded);
    korumi_picture_free(read);

    korumi_picture* decoded = NULL;
    check(korumi_decode_mag(mag_bytes, mag_size, &decoded) == 0 && decoded, "korumi_decode_mag");
    if (decoded) {
        void* written = NULL;
        size_t written_size = 0;
        check(korumi_write_bmp(decoded, &written, &written_size) == 0, "korumi_write_bmp");
        check(same(written, written_size, back_bytes, back_size),
              "korumi_write_bmp gives CNV_TOBMP's bytes");
        korumi_free(written);
        if (mag_bytes) check_stream(mag_bytes, mag_size, decoded);
    }
    korumi_picture_free(decoded);
    free(bmp_bytes);
    free(mag_bytes);
    free(back_bytes);

    printf("link probe: %d checks, %s, WEP %d\n", checks, korumi_version(), WEP(0));
    return failures;
}
