/* Prints the GError that the MAG loader gives for a file's bytes through gdk-pixbuf (a
 * GdkPixbufLoader of the type "mag", as a GTK program feeds one), under the locale of the
 * environment: "pixbuf_reason FILE". Exit status 0 when loading failed. */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <locale.h>
#include <stdio.h>

int main(int argc, char** argv) {
    setlocale(LC_ALL, "");
    if (argc != 2) return 2;
    gchar* bytes = NULL;
    gsize size = 0;
    GError* error = NULL;
    if (!g_file_get_contents(argv[1], &bytes, &size, &error)) return 2;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("mag", &error);
    if (!loader) return 2;
    const gboolean ok = gdk_pixbuf_loader_write(loader, (const guchar*)bytes, size, &error) &&
                        gdk_pixbuf_loader_close(loader, &error);
    if (!ok && error) puts(error->message);
    if (ok) puts("loaded");
    g_clear_error(&error);
    g_object_unref(loader);
    g_free(bytes);
    return ok ? 1 : 0;
}
