/* A program of a GTK user: loads a MAG file through gdk-pixbuf - the loader found through
 * the loader cache that GDK_PIXBUF_MODULE_FILE names - and checks it against the BMP file
 * it was made from, read with the installed library.
 *
 *   pixbuf_probe PICTURE.mag PICTURE.bmp
 *
 * Checks: gdk-pixbuf takes the file as format "mag"; the pixbuf is RGB, 8 bits, no alpha,
 * of the BMP's width and height; every pixel has the colour of its index in the BMP's
 * palette. Exit status 0 when all hold. */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <korumi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "pixbuf_probe: %s\n", what);
        ++failures;
    }
}

/* The whole file in a new buffer (*size bytes), or NULL. */
static unsigned char* read_whole(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    unsigned char* bytes = NULL;
    long length = -1;
    if (fseek(f, 0, SEEK_END) == 0) length = ftell(f);
    if (length > 0 && fseek(f, 0, SEEK_SET) == 0) {
        bytes = malloc((size_t)length);
        if (bytes && fread(bytes, 1, (size_t)length, f) != (size_t)length) {
            free(bytes);
            bytes = NULL;
        }
    }
    fclose(f);
    *size = (size_t)length;
    return bytes;
}

static void compare(GdkPixbuf* pixbuf, const korumi_picture* bmp) {
    check(gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
              gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
              gdk_pixbuf_get_n_channels(pixbuf) == 3 && !gdk_pixbuf_get_has_alpha(pixbuf),
          "the pixbuf is not RGB with 8 bits and no alpha");
    if (gdk_pixbuf_get_width(pixbuf) != (int)bmp->width ||
        gdk_pixbuf_get_height(pixbuf) != (int)bmp->height) {
        check(0, "the pixbuf does not have the BMP's size");
        return;
    }
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const size_t rowstride = (size_t)gdk_pixbuf_get_rowstride(pixbuf);
    size_t wrong = 0;
    for (uint32_t y = 0; y < bmp->height; ++y) {
        for (uint32_t x = 0; x < bmp->width; ++x) {
            const uint8_t index = bmp->pixels[(size_t)y * bmp->stride + x];
            if (memcmp(pixels + y * rowstride + 3 * (size_t)x, bmp->palette[index], 3) != 0)
                ++wrong;
        }
    }
    if (wrong != 0) fprintf(stderr, "pixbuf_probe: %zu pixels of the wrong colour\n", wrong);
    check(wrong == 0, "the pixels differ from the BMP's colours");
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: pixbuf_probe PICTURE.mag PICTURE.bmp\n");
        return 2;
    }
    size_t size = 0;
    unsigned char* bytes = read_whole(argv[2], &size);
    korumi_picture* bmp = NULL;
    const int code = bytes ? korumi_read_bmp(bytes, size, &bmp) : -1;
    free(bytes);
    if (code != 0) {
        fprintf(stderr, "pixbuf_probe: %s: %s\n", argv[2],
                code < 0 ? "cannot read it" : korumi_error_text(code));
        return 1;
    }

    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(argv[1], NULL, NULL);
    gchar* name = format ? gdk_pixbuf_format_get_name(format) : NULL;
    check(name && strcmp(name, "mag") == 0, "gdk-pixbuf does not take the file as \"mag\"");
    g_free(name);

    GError* error = NULL;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[1], &error);
    if (pixbuf) {
        compare(pixbuf, bmp);
        g_object_unref(pixbuf);
    } else {
        fprintf(stderr, "pixbuf_probe: %s: %s\n", argv[1], error ? error->message : "no reason");
        g_clear_error(&error);
        ++failures;
    }
    korumi_picture_free(bmp);
    return failures == 0 ? 0 : 1;
}
