// Any bytes as a MAG file, through the gdk-pixbuf loader's own functions (its vtable, as
// gdk-pixbuf calls them) in pieces of sizes drawn from the bytes: never a crash or a leak;
// a file decode_mag takes loads to its pixels through the palette (a 200-line picture
// with every line doubled) and reports every row once, top to bottom; a file it refuses
// gives a GError.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "fuzz_support.hpp"
#include "korumi/picture.hpp"

extern "C" void fill_vtable(GdkPixbufModule* module);

namespace {

using korumi::fuzz::fail;

struct Load {
    GdkPixbuf* pixbuf = nullptr;
    int prepared = 0;
    int next_row = 0;
};

void on_size(gint* width, gint* height, gpointer) {
    if (*width <= 0 || *height <= 0) fail("the size is the picture's");
}
void on_prepared(GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer user) {
    auto* load = static_cast<Load*>(user);
    if (load->prepared++ > 0) fail("prepared once");
    load->pixbuf = GDK_PIXBUF(g_object_ref(pixbuf));
}
void on_updated(GdkPixbuf* pixbuf, int x, int y, int width, int height, gpointer user) {
    auto* load = static_cast<Load*>(user);
    if (pixbuf != load->pixbuf || x != 0 || width != gdk_pixbuf_get_width(pixbuf) ||
        y != load->next_row || height <= 0 || y + height > gdk_pixbuf_get_height(pixbuf))
        fail("rows are reported once, top to bottom");
    load->next_row = y + height;
}

// The pixbuf rows of each of the picture's lines: a 200-line picture's come twice.
std::uint32_t line_rows(const korumi::Picture& picture) {
    return picture.two_hundred_lines ? 2 : 1;
}

void expect_picture(GdkPixbuf* pixbuf, const korumi::Picture& picture) {
    const std::uint32_t rows = picture.height * line_rows(picture);
    if (gdk_pixbuf_get_width(pixbuf) != static_cast<int>(picture.width) ||
        gdk_pixbuf_get_height(pixbuf) != static_cast<int>(rows))
        fail("the pixbuf has the picture's size");
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const auto rowstride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    for (std::uint32_t y = 0; y < rows; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x)
            if (std::memcmp(pixels + y * rowstride + 3 * x,
                            picture.palette[picture.at(x, y / line_rows(picture))].data(), 3) != 0)
                fail("every pixel is the palette's colour of its index");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static GdkPixbufModule module = [] {
        GdkPixbufModule m{};
        fill_vtable(&m);
        return m;
    }();
    korumi::Picture expected;
    const korumi::Result whole =
        korumi::decode_mag(korumi::InputSource::memory(data, size), expected);

    Load load;
    GError* error = nullptr;
    gpointer context = module.begin_load(on_size, on_prepared, on_updated, &load, &error);
    if (!context) fail("a load begins");
    std::mt19937 rng(korumi::fuzz::seed_of(data, size));
    const std::size_t most = 1 + rng() % 4096;
    gboolean ok = TRUE;
    for (std::size_t at = 0; at < size && ok;) {
        const std::size_t n = std::min<std::size_t>(size - at, 1 + rng() % most);
        const std::vector<guchar> piece(data + at, data + at + n);
        ok = module.load_increment(context, piece.data(), static_cast<guint>(n), &error);
        at += n;
    }
    // stop_load runs on success and on failure, and frees the load either way.
    const gboolean stopped = module.stop_load(context, ok ? &error : nullptr);
    ok = ok && stopped;
    if (ok != whole.ok()) fail("the loader takes what decode_mag takes");
    if (!ok && !error) fail("a refusal comes with a GError");
    if (ok) {
        if (load.next_row != static_cast<int>(expected.height * line_rows(expected)))
            fail("every row is reported");
        expect_picture(load.pixbuf, expected);
    }
    g_clear_error(&error);
    if (load.pixbuf) g_object_unref(load.pixbuf);
    return 0;
}
