// The gdk-pixbuf loader through gdk-pixbuf's own calls, with the loader cache of this
// build (GDK_PIXBUF_MODULE_FILE): files give the library's pixels through the palette,
// exactly; a GdkPixbufLoader fed in small pieces prepares the pixbuf once the header and
// the palette are in and reports rows while the pixel data still arrives; 200-line
// pictures come with every line doubled and say so in an option; broken and cut files give
// a GError with the library's reason.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "korumi.h"
#include "korumi/mag_info.hpp"
#include "korumi/picture.hpp"
#include "test_support.hpp"

namespace korumi {
namespace {

using test::Bytes;

// Before gdk-pixbuf's first call: the loader cache of this build, and the MIME database
// with the project's type of MAG files (the system's directories after it).
class BuildTreeLoader : public ::testing::Environment {
public:
    void SetUp() override {
        g_setenv("GDK_PIXBUF_MODULE_FILE", KORUMI_PIXBUF_CACHE, TRUE);
        g_setenv("XDG_DATA_HOME", KORUMI_MIME_SHARE, TRUE);
        g_setenv("XDG_DATA_DIRS", KORUMI_MIME_SHARE ":/usr/local/share:/usr/share", TRUE);
    }
};
[[maybe_unused]] ::testing::Environment* const build_tree_loader =
    ::testing::AddGlobalTestEnvironment(new BuildTreeLoader);

struct PixbufRef {
    GdkPixbuf* p = nullptr;
    ~PixbufRef() {
        if (p) g_object_unref(p);
    }
};
struct ErrorRef {
    GError* e = nullptr;
    ~ErrorRef() { g_clear_error(&e); }
};

Picture decoded(const Bytes& mag, MagInfo* info = nullptr) {
    Picture p;
    EXPECT_TRUE(decode_mag(InputSource::memory(mag.data(), mag.size()), p, info));
    return p;
}

// The pixbuf rows of each line of the picture: a 200-line picture's lines are doubled.
std::uint32_t line_rows(const Picture& picture) {
    return picture.two_hundred_lines ? 2 : 1;
}
std::uint32_t pixbuf_rows(const Picture& picture) {
    return picture.height * line_rows(picture);
}

// Every pixel of `pixbuf` is the palette's colour of the picture's index, for the first
// `rows` rows of the pixbuf (row y showing the picture's line y / line_rows).
void expect_pixels(GdkPixbuf* pixbuf, const Picture& picture, const std::string& what,
                   std::uint32_t rows) {
    ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), static_cast<int>(picture.width)) << what;
    ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), static_cast<int>(pixbuf_rows(picture))) << what;
    ASSERT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 3) << what;
    ASSERT_FALSE(gdk_pixbuf_get_has_alpha(pixbuf)) << what;
    ASSERT_EQ(gdk_pixbuf_get_bits_per_sample(pixbuf), 8) << what;
    ASSERT_EQ(gdk_pixbuf_get_colorspace(pixbuf), GDK_COLORSPACE_RGB) << what;
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    for (std::uint32_t y = 0; y < rows; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const guchar* rgb = pixels + std::size_t{y} * rowstride + 3 * x;
            const auto& want = picture.palette[picture.at(x, y / line_rows(picture))];
            ASSERT_TRUE(rgb[0] == want[0] && rgb[1] == want[1] && rgb[2] == want[2])
                << what << ": pixel " << x << ", " << y;
        }
    }
}

// The fixtures as MAG files, and one of them as a 200-line picture.
std::vector<std::pair<std::string, Bytes>> mag_set() {
    std::vector<std::pair<std::string, Bytes>> set;
    for (const std::string& name : test::convertible_fixtures())
        set.emplace_back(name, test::mag_of_bmp(test::read_file(test::data_file(name))));
    set.emplace_back(
        "200 lines",
        test::mag_of_bmp(test::read_file(test::data_file("wizard_61x77_8bit_16colours_pillow.bmp")),
                         true));
    return set;
}

TEST(PixbufLoader, FilesGiveTheLibrarysPixelsThroughThePaletteByNameAndByContent) {
    test::ScratchDir dir;
    for (const auto& [name, mag] : mag_set()) {
        const Picture picture = decoded(mag);
        // A .mag name, and a name that says nothing: gdk-pixbuf goes by the signature.
        for (const std::string file : {"picture.mag", "picture"}) {
            test::write_file(dir.file(file), mag);
            ErrorRef error;
            PixbufRef pixbuf{gdk_pixbuf_new_from_file(dir.file(file).c_str(), &error.e)};
            ASSERT_NE(pixbuf.p, nullptr) << name << ": " << error.e->message;
            expect_pixels(pixbuf.p, picture, name + " as " + file, pixbuf_rows(picture));
            int width = 0, height = 0;
            GdkPixbufFormat* format =
                gdk_pixbuf_get_file_info(dir.file(file).c_str(), &width, &height);
            ASSERT_NE(format, nullptr) << name;
            gchar* format_name = gdk_pixbuf_format_get_name(format);
            EXPECT_STREQ(format_name, "mag");
            g_free(format_name);
            EXPECT_EQ(width, static_cast<int>(picture.width));
            EXPECT_EQ(height, static_cast<int>(pixbuf_rows(picture))) << name;
        }
    }
}

// What a GdkPixbufLoader reported, and how many bytes had been written by then.
struct Progress {
    std::size_t written = 0;  // bytes handed to gdk_pixbuf_loader_write so far
    std::size_t prepared_at = 0;
    int prepared = 0;
    std::vector<std::array<int, 2>> sizes;    // width and height of each size-prepared
    std::vector<std::array<int, 4>> updates;  // x, y, width, height
    std::vector<std::size_t> updated_at;
};

void on_prepared(GdkPixbufLoader*, gpointer user) {
    auto* p = static_cast<Progress*>(user);
    ++p->prepared;
    p->prepared_at = p->written;
}
void on_size(GdkPixbufLoader*, gint width, gint height, gpointer user) {
    static_cast<Progress*>(user)->sizes.push_back({width, height});
}
void on_updated(GdkPixbufLoader*, gint x, gint y, gint width, gint height, gpointer user) {
    auto* p = static_cast<Progress*>(user);
    p->updates.push_back({x, y, width, height});
    p->updated_at.push_back(p->written);
}

struct LoaderRun {
    Progress progress;
    bool writes_ok = true;
    bool closed_ok = false;
    ErrorRef error;
    PixbufRef pixbuf;
};

// Writes `mag` to a loader for the MAG type in pieces of `chunk` bytes, then closes it.
void run_loader(const Bytes& mag, std::size_t chunk, LoaderRun& run) {
    ErrorRef type_error;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("mag", &type_error.e);
    ASSERT_NE(loader, nullptr) << type_error.e->message;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size), &run.progress);
    g_signal_connect(loader, "area-prepared", G_CALLBACK(on_prepared), &run.progress);
    g_signal_connect(loader, "area-updated", G_CALLBACK(on_updated), &run.progress);
    for (std::size_t at = 0; at < mag.size() && run.writes_ok; at += chunk) {
        const std::size_t n = std::min(chunk, mag.size() - at);
        run.progress.written = at + n;
        run.writes_ok = gdk_pixbuf_loader_write(loader, mag.data() + at, n, &run.error.e);
    }
    run.closed_ok = gdk_pixbuf_loader_close(loader, run.writes_ok ? &run.error.e : nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) run.pixbuf.p = GDK_PIXBUF(g_object_ref(pixbuf));
    g_object_unref(loader);
}

TEST(PixbufLoader, PreparesOnceTheHeaderIsInAndReportsRowsWhileThePixelDataArrives) {
    for (const auto& [name, mag] : mag_set()) {
        MagInfo info;
        const Picture picture = decoded(mag, &info);
        LoaderRun run;
        const std::size_t chunk = 64;
        run_loader(mag, chunk, run);
        ASSERT_TRUE(run.writes_ok && run.closed_ok) << name << ": " << run.error.e->message;
        const Progress& p = run.progress;
        EXPECT_EQ(p.prepared, 1) << name;
        // The piece that completed the palette prepared the pixbuf: before any of the
        // flags, let alone the pixel data.
        const std::size_t palette_end = info.header_pos + mag_header_size + info.palette_size;
        EXPECT_GE(p.prepared_at, palette_end) << name;
        EXPECT_LT(p.prepared_at, palette_end + chunk) << name;
        EXPECT_LT(p.prepared_at, info.header_pos + std::size_t{info.header.flag_a_offset} + chunk)
            << name;
        // Whole rows, top to bottom, each once; the first of them long before the last write.
        ASSERT_FALSE(p.updates.empty()) << name;
        int next_row = 0;
        for (const auto& [x, y, width, height] : p.updates) {
            EXPECT_EQ(x, 0);
            EXPECT_EQ(width, static_cast<int>(picture.width));
            EXPECT_EQ(y, next_row) << name;
            next_row = y + height;
        }
        EXPECT_EQ(next_row, static_cast<int>(pixbuf_rows(picture))) << name;
        EXPECT_LT(p.updated_at.front(), mag.size()) << name;
        EXPECT_GT(p.updates.size(), 1u) << name;
        expect_pixels(run.pixbuf.p, picture, name + " through the loader", pixbuf_rows(picture));
    }
}

// A 200-line picture (pixels twice as tall as wide) is shown by hosts that know nothing of
// a pixel's shape: every line comes twice, rows 2k and 2k + 1 both the file's line k, the
// size is the doubled one from the start, and the option "korumi::lines" says so. A
// 400-line picture of the same pixels is exact and has no such option.
TEST(PixbufLoader, TwoHundredLinePicturesComeWithEveryLineDoubledAndSaySo) {
    test::ScratchDir dir;
    const Bytes bmp = test::read_file(test::data_file("wizard_61x77_4bit.bmp"));
    struct Case {
        bool two_hundred;
        int rows;
        const char* lines_option;
    };
    for (const Case& c : {Case{true, 154, "200"}, Case{false, 77, nullptr}}) {
        const std::string what = c.two_hundred ? "200 lines" : "400 lines";
        const Bytes mag = test::mag_of_bmp(bmp, c.two_hundred);
        const Picture picture = decoded(mag);
        ASSERT_EQ(picture.height, 77u);
        test::write_file(dir.file("picture.mag"), mag);
        ErrorRef error;
        PixbufRef file{gdk_pixbuf_new_from_file(dir.file("picture.mag").c_str(), &error.e)};
        ASSERT_NE(file.p, nullptr) << what << ": " << error.e->message;
        LoaderRun run;
        run_loader(mag, 100, run);
        ASSERT_TRUE(run.writes_ok && run.closed_ok) << what << ": " << run.error.e->message;
        ASSERT_EQ(run.progress.sizes.size(), 1u) << what;
        EXPECT_EQ(run.progress.sizes[0][0], 61) << what;
        EXPECT_EQ(run.progress.sizes[0][1], c.rows) << what;
        int width = 0, height = 0;
        ASSERT_NE(gdk_pixbuf_get_file_info(dir.file("picture.mag").c_str(), &width, &height),
                  nullptr);
        EXPECT_EQ(height, c.rows) << what;
        for (const auto& [pixbuf, how] :
             {std::pair{file.p, " from a file"}, std::pair{run.pixbuf.p, " through the loader"}}) {
            ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), c.rows) << what << how;
            const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
            const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
            const int per_line = c.rows / 77;
            for (int y = 0; y < c.rows; ++y) {
                for (std::uint32_t x = 0; x < picture.width; ++x) {
                    const guchar* rgb = pixels + std::size_t(y) * rowstride + 3 * x;
                    const auto& want =
                        picture.palette[picture.at(x, static_cast<std::uint32_t>(y / per_line))];
                    ASSERT_TRUE(rgb[0] == want[0] && rgb[1] == want[1] && rgb[2] == want[2])
                        << what << how << ": pixel " << x << ", " << y;
                }
            }
            EXPECT_STREQ(gdk_pixbuf_get_option(pixbuf, "korumi::lines"), c.lines_option)
                << what << how;
            // Square pixels now: no resolution that would have a host stretch them again.
            EXPECT_EQ(gdk_pixbuf_get_option(pixbuf, "x-dpi"), nullptr) << what << how;
            EXPECT_EQ(gdk_pixbuf_get_option(pixbuf, "y-dpi"), nullptr) << what << how;
        }
    }
}

// Broken and cut files, through a file and through a loader fed in pieces: a GError of
// gdk-pixbuf's domain with the library's reason, rows decoded before a cut as decode_mag
// gives them, and never a crash.
TEST(PixbufLoader, BrokenAndCutFilesGiveAGErrorWithTheLibrarysReason) {
    const Bytes good = test::mag_of_bmp(test::read_file(test::data_file("rose_70x46_8bit.bmp")));
    MagInfo info;
    const Picture picture = decoded(good, &info);
    const std::size_t header = info.header_pos;
    const auto cut = [&](std::size_t n) {
        return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    };
    const auto with_header = [&](auto change) {
        Bytes b = good;
        MagHeader h = MagHeader::from_bytes(&b[header]);
        change(h);
        const auto bytes = h.to_bytes();
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(header));
        return b;
    };
    struct Case {
        std::string what;
        Bytes bytes;
        Error reason;
    };
    const std::vector<Case> cases = {
        {"the comment never ends", cut(header - 1), Error::no_comment_end},
        {"cut in the header", cut(header + 20), Error::short_mag_header},
        {"cut in the palette", cut(header + 40), Error::inconsistent_mag},
        {"cut in flag_a", cut(header + info.header.flag_a_offset + 10), Error::inconsistent_mag},
        {"cut in the pixel data", cut(good.size() - 300), Error::inconsistent_mag},
        {"an end before its start", with_header([](MagHeader& h) {
             h.x_start = 9;
             h.x_end = 0;
         }),
         Error::too_large},
        {"flag_a too short",
         with_header([](MagHeader& h) { h.flag_b_offset = h.flag_a_offset + 2; }),
         Error::inconsistent_mag},
        {"pixel data too short", with_header([](MagHeader& h) { h.pixel_size = 10; }),
         Error::inconsistent_mag},
    };
    test::ScratchDir dir;
    for (const Case& c : cases) {
        Picture ignored;
        ASSERT_EQ(decode_mag(InputSource::memory(c.bytes.data(), c.bytes.size()), ignored).error(),
                  c.reason)
            << c.what;
        const std::string reason = korumi_error_text(static_cast<int>(c.reason));

        test::write_file(dir.file("broken.mag"), c.bytes);
        ErrorRef error;
        PixbufRef pixbuf{gdk_pixbuf_new_from_file(dir.file("broken.mag").c_str(), &error.e)};
        EXPECT_EQ(pixbuf.p, nullptr) << c.what;
        ASSERT_NE(error.e, nullptr) << c.what;
        EXPECT_TRUE(g_error_matches(error.e, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_CORRUPT_IMAGE))
            << c.what << ": " << error.e->message;
        EXPECT_NE(std::string(error.e->message).find(reason), std::string::npos)
            << c.what << ": " << error.e->message;

        for (const std::size_t chunk : {std::size_t{7}, c.bytes.size()}) {
            LoaderRun run;
            run_loader(c.bytes, chunk, run);
            EXPECT_FALSE(run.writes_ok && run.closed_ok) << c.what;
            ASSERT_NE(run.error.e, nullptr) << c.what;
            EXPECT_NE(std::string(run.error.e->message).find(reason), std::string::npos)
                << c.what << ": " << run.error.e->message;
            if (run.pixbuf.p) {
                // The rows reported before the failure are the picture's.
                const std::uint32_t rows =
                    run.progress.updates.empty()
                        ? 0
                        : static_cast<std::uint32_t>(run.progress.updates.back()[1] +
                                                     run.progress.updates.back()[3]);
                expect_pixels(run.pixbuf.p, picture, c.what + " through the loader", rows);
            }
        }
    }
}

}  // namespace
}  // namespace korumi
