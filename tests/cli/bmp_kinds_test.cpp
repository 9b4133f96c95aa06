// Every kind of BMP file of today's programs through `korumi tomag`: files written by
// Pillow and ImageMagick and files laid out by tests/data/bmp_kinds/make_files.py. The MAG
// file decodes to the pixels of the reference picture (the levels as the MAG palette holds
// them), at the depth its colours call for; `korumi info` says the tool converts it, and
// to that depth; the kinds refused are refused with their reason, which info gives too.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/picture.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

struct Kind {
    const char* file;       // in tests/data
    const char* reference;  // in tests/data: a picture of the same pixels; empty: refused
    unsigned colours;       // of the MAG file; refused: 0
    const char* message;    // converted: a warning ("" none); refused: the reason
    bool exact = false;     // 8-bit levels throughout: --exact-levels keeps them as they are
};

const Kind kinds[] = {
    {"bmp_kinds/pillow_23x13_1bit.bmp", "bmp_kinds/pillow_23x13_1bit.png", 16, "", true},
    {"bmp_kinds/pillow_23x13_24bit.bmp", "bmp_kinds/pillow_23x13_24bit.png", 16, "", true},
    // BI_RGB: the fourth byte (here alpha, 0 at some pixels) is no channel.
    {"bmp_kinds/pillow_23x13_32bit_bgra.bmp", "bmp_kinds/pillow_23x13_32bit_bgra.png", 256, "",
     true},
    {"bmp_kinds/made_23x13_16bit_555.bmp", "bmp_kinds/made_23x13_16bit_555.png", 256, ""},
    {"bmp_kinds/made_23x13_16bit_565.bmp", "bmp_kinds/made_23x13_16bit_565.png", 256, ""},
    {"bmp_kinds/made_23x13_16bit_565_v5_top_down.bmp",
     "bmp_kinds/made_23x13_16bit_565_v5_top_down.png", 256, ""},
    {"bmp_kinds/made_23x13_16bit_1555_v5.bmp", "bmp_kinds/made_23x13_16bit_1555_v5.png", 256,
     "transparent pixels become palette entry 0, black"},
    {"bmp_kinds/made_23x13_32bit_rgb_masks.bmp", "bmp_kinds/made_23x13_32bit_rgb_masks.png", 16, "",
     true},
    {"bmp_kinds/made_23x13_32bit_10bit_v4.bmp", "bmp_kinds/made_23x13_32bit_10bit_v4.png", 256, "",
     true},
    {"bmp_kinds/made_23x13_32bit_alpha_v5.bmp", "bmp_kinds/made_23x13_32bit_alpha_v5.png", 256,
     "transparent pixels become palette entry 0, black", true},
    {"bmp_kinds/made_23x13_os2v2_64_8bit.bmp", "bmp_kinds/made_23x13_os2v2_64_8bit.png", 256, "",
     true},
    {"bmp_kinds/made_23x13_os2v2_16_4bit.bmp", "bmp_kinds/made_23x13_os2v2_16_4bit.png", 16, "",
     true},
    {"bmp_kinds/made_23x13_os2v1_24bit.bmp", "bmp_kinds/made_23x13_os2v1_24bit.png", 16, "", true},
    {"bmp_kinds/made_23x13_rle4.bmp", "bmp_kinds/made_23x13_rle4.png", 16, "", true},
    {"rose_70x46_rle8.bmp", "bmp_kinds/imagemagick_rose_70x46_rle8.png", 256, "", true},
    {"logo_64x48_1bit.bmp", "bmp_kinds/imagemagick_logo_64x48_1bit.png", 16, "", true},
    {"variants/imagemagick_13x9_os2.bmp", "variants/plain_13x9.bmp", 16, "", true},
    {"variants/imagemagick_13x9_rle.bmp", "variants/plain_13x9.bmp", 256, "", true},
    {"bmp_kinds/made_23x13_32bit_partial_alpha_v5.bmp", "", 0,
     "partial transparency (alpha 128 at x 5, y 2): MAG pixels are opaque"},
    {"bmp_kinds/made_23x13_os2v2_huffman.bmp", "", 0, "OS/2 Huffman 1D compression"},
    {"bmp_kinds/made_40x30_16bit_565_many.bmp", "", 0, "colours; MAG holds at most 256"},
    {"rose_70x46_24bit.bmp", "", 0, "has 3019 colours; MAG holds at most 256"},
};

// The value of "key" in the tool's JSON, as written; empty when it is not there.
std::string json_value(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\": ");
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size() + 4;
    return json.substr(from, json.find_first_of(",}", from) - from);
}

// Each pixel of the MAG file against the reference: black where it is transparent, the
// level as given (exact) or with its low four bits set.
void expect_reference_pixels(const Kind& k, const Bytes& mag, bool exact) {
    korumi::Picture p;
    ASSERT_TRUE(decode_mag(InputSource::memory(mag.data(), mag.size()), p)) << k.file;
    EXPECT_EQ(1u << p.bits, k.colours) << k.file;
    const QImage ref = QImage(QString::fromStdString(data_file(k.reference)))
                           .convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(ref.isNull()) << k.reference;
    ASSERT_EQ(p.width, static_cast<std::uint32_t>(ref.width())) << k.file;
    ASSERT_EQ(p.height, static_cast<std::uint32_t>(ref.height())) << k.file;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        const uchar* row = ref.constScanLine(static_cast<int>(y));
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const uchar* c = row + 4 * x;
            std::array<std::uint8_t, 3> want{};
            if (c[3] != 0)
                for (int i = 0; i < 3; ++i) want[i] = exact ? c[i] : level_fill(c[i]);
            ASSERT_EQ(p.palette[p.at(x, y)], want)
                << k.file << (exact ? " (exact levels)" : "") << " at " << x << ", " << y;
        }
    }
}

TEST(BmpKinds, EveryKindConvertsToTheReferencePixelsOrIsRefusedWithItsReason) {
    for (const Kind& k : kinds) {
        ScratchDir dir;
        const std::string in = data_file(k.file);
        const ToolResult info = run_korumi({"info", "--json", in});
        EXPECT_EQ(info.status, 0) << k.file << ": " << info.err;
        const QImage shape(QString::fromStdString(data_file(*k.reference ? k.reference : k.file)));
        if (!shape.isNull()) {
            EXPECT_EQ(json_value(info.out, "width"), std::to_string(shape.width())) << k.file;
            // As stored: negative for rows stored top line first.
            EXPECT_EQ(std::abs(std::stoi(json_value(info.out, "height"))), shape.height())
                << k.file;
        }
        const ToolResult r = run_korumi({"tomag", "-o", dir.file("out.mag"), in});
        if (!*k.reference) {
            EXPECT_EQ(r.status, 1) << k.file;
            EXPECT_NE(r.err.find(k.message), std::string::npos) << k.file << ": " << r.err;
            EXPECT_EQ(json_value(info.out, "tool_converts_to"), "") << k.file;
            const std::size_t reason = info.out.find("\"tool_reason\": \"");
            EXPECT_NE(reason, std::string::npos) << k.file << ": " << info.out;
            EXPECT_NE(info.out.find(k.message, reason), std::string::npos) << k.file;
            continue;
        }
        ASSERT_EQ(r.status, 0) << k.file << ": " << r.err;
        if (*k.message)
            EXPECT_NE(r.err.find(k.message), std::string::npos) << k.file << ": " << r.err;
        else
            EXPECT_EQ(r.err, "") << k.file;
        EXPECT_EQ(json_value(info.out, "tool_converts_to"), std::to_string(k.colours)) << k.file;
        expect_reference_pixels(k, read_file(dir.file("out.mag")), false);
        if (k.exact) {
            const ToolResult e =
                run_korumi({"tomag", "--exact-levels", "-f", "-o", dir.file("out.mag"), in});
            ASSERT_EQ(e.status, 0) << k.file << ": " << e.err;
            expect_reference_pixels(k, read_file(dir.file("out.mag")), true);
        }
    }
}

}  // namespace
}  // namespace korumi::test
