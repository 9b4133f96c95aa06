/* The gdk-pixbuf loader of MAG pictures: GTK programs and everything else that reads
 * pictures through gdk-pixbuf open MAG files with it, as they arrive (GdkPixbufLoader) or
 * from a file. It runs the library's stream decoder (korumi_mag_stream_*), which hands on
 * the picture's facts once the header and the palette are in - the pixbuf is made then -
 * and each line as soon as its bytes are, which the loader turns into RGB through the
 * palette and reports as an updated row.
 *
 * The pixbuf is RGB, 8 bits, no alpha, of the picture's width and height as stored (but
 * see 200-line pictures below). The format bounds its size: flag_a holds at most 65,535
 * bytes, one bit for every 8 pixels at 16 colours (4 at 256), so a picture has at most
 * 4,194,240 pixels, 12.6 MB of pixbuf (twice that with its lines doubled);
 * the library refuses larger headers before the loader allocates anything, and a failed
 * allocation is GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY. The pixbuf starts black, so that
 * the lines a cut file never delivers show nothing of the memory it was made from.
 *
 * A 200-line picture (its pixels twice as tall as wide) comes with every line doubled, as
 * `korumi thumbnail` counts it: a 640 x 200 file is a 640 x 400 pixbuf, rows 2k and 2k + 1
 * both the file's line k, and the size function is told that height. gdk-pixbuf's hosts
 * only display pictures and take no notice of a pixel's shape, so square pixels are what
 * shows the picture in its proportions; the option "korumi::lines" = "200" says that the
 * lines were doubled. The loader does not save, so no doubled picture is written back.
 *
 * Every failure is a GError with the library's reason, in the user's language where the
 * library's message catalogue has it (korumi/translate.h). Each load has a state of its own
 * and the library keeps none between calls, so the module is marked thread-safe. */
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <korumi.h>
#include <korumi/translate.h>
#include <stdio.h>
#include <string.h>

/* The values the stream's callbacks stop it with. */
enum {
    STOP_SIZE_ONLY = -1, /* the size function asked for the size only */
    STOP_FAILED = -2,    /* the loader failed; its GError says why */
};

typedef struct {
    GdkPixbufModuleSizeFunc size_func;
    GdkPixbufModulePreparedFunc prepared_func;
    GdkPixbufModuleUpdatedFunc updated_func;
    gpointer user_data;
    korumi_mag_stream* stream;
    GdkPixbuf* pixbuf;
    guint8 palette[256][3];
    guint32 line_rows;    /* pixbuf rows of each line of the file: 2 for 200 lines, else 1 */
    guint32 rows_done;    /* rows filled so far */
    guint32 rows_updated; /* rows reported to updated_func so far */
    gboolean size_only;
    GError* error; /* why the loader stopped the stream (STOP_FAILED) */
} MagContext;

static void context_free(MagContext* context) {
    korumi_mag_stream_free(context->stream);
    if (context->pixbuf) g_object_unref(context->pixbuf);
    g_clear_error(&context->error);
    g_free(context);
}

static int on_prepared(void* user, const korumi_picture* facts) {
    MagContext* context = user;
    context->line_rows = facts->two_hundred_lines ? 2u : 1u;
    const gint rows = (gint)(facts->height * context->line_rows);
    gint width = (gint)facts->width;
    gint height = rows;
    if (context->size_func) {
        context->size_func(&width, &height, context->user_data);
        if (width == 0 || height == 0) {
            context->size_only = TRUE;
            return STOP_SIZE_ONLY;
        }
    }
    context->pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, (int)facts->width, rows);
    if (!context->pixbuf) {
        g_set_error(&context->error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                    korumi_translate("Not enough memory for a MAG picture of %u x %u pixels"),
                    facts->width, facts->height);
        return STOP_FAILED;
    }
    gdk_pixbuf_fill(context->pixbuf, 0x000000ff);
    memcpy(context->palette, facts->palette, sizeof context->palette);
    if (facts->two_hundred_lines) gdk_pixbuf_set_option(context->pixbuf, "korumi::lines", "200");
    if (context->prepared_func) context->prepared_func(context->pixbuf, NULL, context->user_data);
    return 0;
}

static int on_line(void* user, uint32_t y, const uint8_t* indices) {
    MagContext* context = user;
    const int width = gdk_pixbuf_get_width(context->pixbuf);
    const gsize rowstride = (gsize)gdk_pixbuf_get_rowstride(context->pixbuf);
    guchar* const first =
        gdk_pixbuf_get_pixels(context->pixbuf) + (gsize)y * context->line_rows * rowstride;
    guchar* row = first;
    for (int x = 0; x < width; ++x, row += 3) memcpy(row, context->palette[indices[x]], 3);
    /* The copy of a doubled line: the row below, of the same bytes. */
    if (context->line_rows == 2) memcpy(first + rowstride, first, (gsize)width * 3);
    context->rows_done = (y + 1) * context->line_rows;
    return 0;
}

/* The rows filled since the last report, as one rectangle. */
static void report_rows(MagContext* context) {
    if (!context->pixbuf || context->rows_done == context->rows_updated) return;
    if (context->updated_func) {
        context->updated_func(
            context->pixbuf, 0, (int)context->rows_updated, gdk_pixbuf_get_width(context->pixbuf),
            (int)(context->rows_done - context->rows_updated), context->user_data);
    }
    context->rows_updated = context->rows_done;
}

/* A stream's code as the GError of the load: the library's reason, or the loader's own. */
static gboolean succeeded(MagContext* context, int code, GError** error) {
    if (code == 0 || context->size_only) return TRUE;
    if (code == STOP_FAILED) {
        /* The loader's own reason stays with the load: later calls report it again. */
        if (error) *error = g_error_copy(context->error);
        return FALSE;
    }
    g_set_error(error, GDK_PIXBUF_ERROR,
                code == KORUMI_OUT_OF_MEMORY ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
                                             : GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                korumi_translate("Cannot read the MAG picture: %s"),
                korumi_translate(korumi_error_text(code)));
    return FALSE;
}

static gpointer mag_begin_load(GdkPixbufModuleSizeFunc size_func,
                               GdkPixbufModulePreparedFunc prepared_func,
                               GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data,
                               GError** error) {
    static const korumi_mag_stream_callbacks callbacks = {on_prepared, on_line};
    MagContext* context = g_try_new0(MagContext, 1);
    if (!context || korumi_mag_stream_new(&callbacks, context, &context->stream) != 0) {
        g_free(context);
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            korumi_translate("Not enough memory to start reading a MAG picture"));
        return NULL;
    }
    context->size_func = size_func;
    context->prepared_func = prepared_func;
    context->updated_func = updated_func;
    context->user_data = user_data;
    return context;
}

static gboolean mag_load_increment(gpointer data, const guchar* buf, guint size, GError** error) {
    MagContext* context = data;
    const int code = korumi_mag_stream_feed(context->stream, buf, size);
    report_rows(context);
    return succeeded(context, code, error);
}

static gboolean mag_stop_load(gpointer data, GError** error) {
    MagContext* context = data;
    const int code = korumi_mag_stream_finish(context->stream);
    report_rows(context);
    const gboolean ok = succeeded(context, code, error);
    context_free(context);
    return ok;
}

/* A whole file through the same stream. */
static GdkPixbuf* mag_load(FILE* f, GError** error) {
    MagContext* context = mag_begin_load(NULL, NULL, NULL, NULL, error);
    if (!context) return NULL;
    guchar buffer[65536];
    int code = 0;
    size_t got;
    while (code == 0 && (got = fread(buffer, 1, sizeof buffer, f)) > 0)
        code = korumi_mag_stream_feed(context->stream, buffer, got);
    if (code == 0 && ferror(f)) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                            korumi_translate("Cannot read the MAG file"));
        context_free(context);
        return NULL;
    }
    if (code == 0) code = korumi_mag_stream_finish(context->stream);
    GdkPixbuf* pixbuf = NULL;
    if (succeeded(context, code, error) && context->pixbuf) pixbuf = g_object_ref(context->pixbuf);
    context_free(context);
    return pixbuf;
}

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info);

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->load = mag_load;
    module->begin_load = mag_begin_load;
    module->stop_load = mag_stop_load;
    module->load_increment = mag_load_increment;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    /* The library finds the magic at offset 0 only, so the pattern is anchored there. */
    static GdkPixbufModulePattern signature[] = {{"MAKI02  ", NULL, 100}, {NULL, NULL, 0}};
    static gchar* mime_types[] = {"image/x-mag", NULL};
    static gchar* extensions[] = {"mag", NULL};
    info->name = "mag";
    info->signature = signature;
    info->description = "MAG picture (MAKI02)";
    info->mime_types = mime_types;
    info->extensions = extensions;
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = "MIT";
}
