// Files made to break a converter: sizes that overflow, offsets past the end, extremes
// of every field. Each is refused with its reason by the C++ API and with -1 by the C
// exports (and, for the BMP files, gets the built-in converter's own outcome), after few
// platform calls and without blocks beyond the limits.
#include <gtest/gtest.h>

#include <filesystem>

#include "conversions.hpp"
#include "korumi.h"
#include "mag_builder.hpp"

namespace korumi::test {
namespace {

// A small valid MAG file to spoil: 8 x 4 at 256 colours, every unit of lines 1 to 3 a copy
// of the unit above, so that every line needs flag_b.
MagFile plain_mag() {
    const LineGeometry g = LineGeometry::from_width(8, 8);
    std::vector<std::uint8_t> flags(std::size_t{g.unit_width} * 4, 4);
    std::fill(flags.begin(), flags.begin() + g.unit_width, 0);
    Bytes pixels(2 * g.unit_width);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37);
    return pack_mag(8, 4, 8, flags, pixels);
}

Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes mag_with(void (*spoil)(MagFile&)) {
    MagFile m = plain_mag();
    spoil(m);
    return m.bytes();
}

Bytes mag_without_flag_b(void (*spoil)(MagFile&)) {
    MagFile m = plain_mag();
    spoil(m);
    return cut(m.bytes(), m.at(m.header.flag_b_offset));
}

struct MagCase {
    const char* name;
    Bytes file;
    Error error;
};

std::vector<MagCase> mag_cases() {
    Bytes endless_comment(std::string_view("MAKI02  PC98USER").begin(),
                          std::string_view("MAKI02  PC98USER").end());
    endless_comment.resize(65536, 'A');
    return {
        {"pixel_offset_plus_size_past_32_bits", mag_with([](MagFile& m) {
             m.header.pixel_offset = 0xFFFFFFF0u;
             m.header.pixel_size = 0x40;
         }),
         Error::inconsistent_mag},
        {"flag_b_offset_plus_size_past_32_bits",
         mag_without_flag_b([](MagFile& m) { m.header.flag_b_size = 0xFFFFFFF0u; }),
         Error::inconsistent_mag},
        {"flag_a_offset_near_4_GiB", mag_with([](MagFile& m) {
             m.header.flag_a_offset = 0xFFFFFFF8u;
             m.header.flag_b_offset = 0xFFFFFFFCu;
         }),
         Error::inconsistent_mag},
        {"flag_b_offset_before_flag_a",
         mag_with([](MagFile& m) { m.header.flag_b_offset = m.header.flag_a_offset - 1; }),
         Error::inconsistent_mag},
        {"offsets_past_the_end", mag_with([](MagFile& m) {
             m.header.flag_a_offset += 1000000;
             m.header.flag_b_offset += 1000000;
             m.header.pixel_offset += 1000000;
         }),
         Error::inconsistent_mag},
        {"pixel_offset_past_the_end",
         mag_with([](MagFile& m) { m.header.pixel_offset += 1000000; }), Error::inconsistent_mag},
        {"flag_b_size_0xFFFFFFFF",
         mag_without_flag_b([](MagFile& m) { m.header.flag_b_size = 0xFFFFFFFFu; }),
         Error::inconsistent_mag},
        {"pixel_size_0xFFFFFFFF",
         cut(mag_with([](MagFile& m) { m.header.pixel_size = 0xFFFFFFFFu; }),
             plain_mag().at(plain_mag().header.pixel_offset) + 3),
         Error::inconsistent_mag},
        {"width_65535", mag_with([](MagFile& m) { m.header.x_end = 65534; }), Error::too_large},
        {"height_65535", mag_with([](MagFile& m) { m.header.y_end = 65534; }),
         Error::inconsistent_mag},  // flag_a holds the bits of 4 lines, not 65,535
        {"width_and_height_65535", mag_with([](MagFile& m) {
             m.header.x_end = 65534;
             m.header.y_end = 65534;
         }),
         Error::too_large},
        {"end_before_start", mag_with([](MagFile& m) { m.header.x_start = 9; }), Error::too_large},
        {"comment_without_an_end_byte", endless_comment, Error::no_comment_end},
        {"comment_end_but_no_header", cut(plain_mag().bytes(), plain_mag().header_pos() + 31),
         Error::short_mag_header},
    };
}

// What every refusal must keep to: few calls, blocks within the limits, all released.
void expect_contained(const Platform& platform, const std::string& name) {
    std::uint64_t calls = 0;
    for (std::size_t op = 0; op < platform_op_count; ++op)
        calls += platform.calls(static_cast<PlatformOp>(op));
    EXPECT_LT(calls, 400u) << name;
    EXPECT_LE(platform.largest_block(), block_limit) << name;
    // The decoder's eight working blocks, each within one block's limit.
    EXPECT_LE(platform.peak_block_bytes(), 8u * block_limit) << name;
    EXPECT_EQ(platform.open_files(), 0) << name;
    EXPECT_EQ(platform.live_blocks(), 0) << name;
}

TEST(HostileFiles, MagFilesAreRefusedWithTheirReason) {
    for (const MagCase& c : mag_cases()) {
        ScratchDir dir;
        write_file(dir.file("in.mag"), c.file);
        Platform platform;
        const Result r = decode_bmp({dir.file("in.mag"), dir.file("out.bmp")}, {&platform});
        EXPECT_EQ(r.error(), c.error) << c.name << ": " << r.text();
        expect_contained(platform, c.name);
        EXPECT_EQ(CNV_TOBMP(dir.file("in.mag").c_str(), dir.file("again.bmp").c_str()), -1)
            << c.name;
    }
}

// The unspoilt file decodes, so every case above fails for its own reason.
TEST(HostileFiles, TheUnspoiltFilesConvert) {
    ScratchDir dir;
    write_file(dir.file("in.mag"), plain_mag().bytes());
    EXPECT_EQ(CNV_TOBMP(dir.file("in.mag").c_str(), dir.file("out.bmp").c_str()), 0);
    write_file(dir.file("in.bmp"), banded_bmp(8, 4, 8, 5));
    EXPECT_EQ(CNV_TOMAG(dir.file("in.bmp").c_str(), dir.file("out.mag").c_str(),
                        sweep_header_text().c_str(), dir.path().c_str()),
              0);
    Platform platform;
    EXPECT_TRUE(run_conversion(Conversion::builtin,
                               {dir.file("in.bmp"), dir.file("low.mag"), dir.path()}, platform)
                    .ok);
}

struct BmpCase {
    const char* name;
    Bytes file;
    Error error;
    const char* builtin;  // the built-in converter's outcome
};

Bytes bmp_with(std::size_t offset, std::uint32_t value, int bytes = 4) {
    Bytes bmp = banded_bmp(8, 4, 8, 5);
    for (int i = 0; i < bytes; ++i) bmp[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bmp;
}

std::vector<BmpCase> bmp_cases() {
    const Bytes whole = banded_bmp(8, 4, 8, 5);
    return {
        // The built-in converter keeps its rows L bytes apart and its palette at 256
        // entries whatever the header says, so it converts these two.
        {"size_image_4_GiB", bmp_with(34, 0xFFFFFFFFu), Error::too_large, "completed"},
        {"clr_used_2_to_the_31", bmp_with(46, 0x80000000u), Error::colour_table_too_large,
         "completed"},
        {"negative_height", bmp_with(22, static_cast<std::uint32_t>(-4)), Error::top_down_bmp,
         "cannot convert"},
        {"negative_width", bmp_with(18, static_cast<std::uint32_t>(-8)), Error::bad_dimensions,
         "cannot convert"},
        {"width_65535", bmp_with(18, 65535), Error::too_large, "cannot convert"},
        {"height_65535", bmp_with(22, 65535), Error::truncated_bmp, "cannot convert"},
        {"height_32767", bmp_with(22, 32767), Error::truncated_bmp, "cannot convert"},
        {"rows_past_the_end", cut(whole, whole.size() - 1), Error::truncated_bmp, "cannot convert"},
        {"no_rows_at_all", cut(whole, 54 + 1024), Error::truncated_bmp, "cannot convert"},
        {"header_only", cut(whole, 54), Error::truncated_bmp, "cannot convert"},
    };
}

TEST(HostileFiles, BmpFilesAreRefusedWithTheirReason) {
    for (const BmpCase& c : bmp_cases()) {
        ScratchDir dir;
        write_file(dir.file("in.bmp"), c.file);
        Platform platform;
        const Result r =
            encode_mag({dir.file("in.bmp"), dir.file("out.mag"), sweep_header_text(), dir.path()},
                       {&platform, {}});
        EXPECT_EQ(r.error(), c.error) << c.name << ": " << r.text();
        expect_contained(platform, c.name);
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.mag"))) << c.name;
        EXPECT_EQ(CNV_TOMAG(dir.file("in.bmp").c_str(), dir.file("out.mag").c_str(),
                            sweep_header_text().c_str(), dir.path().c_str()),
                  -1)
            << c.name;

        Platform builtin_platform;
        const Outcome b =
            run_conversion(Conversion::builtin,
                           {dir.file("in.bmp"), dir.file("low.mag"), dir.path()}, builtin_platform);
        EXPECT_EQ(b.reason, c.builtin) << c.name;
        EXPECT_EQ(builtin_platform.open_files(), 0) << c.name;
        EXPECT_EQ(std::filesystem::exists(dir.file("low.mag")), b.ok) << c.name;
    }
}

// The file that is one byte short of its last row is refused, the one that holds it but
// not its padding is not: the rows end with the last pixel.
TEST(HostileFiles, TheLastRowNeedsItsPixelsButNotItsPadding) {
    ScratchDir dir;
    const Bytes bmp = banded_bmp(7, 3, 8, 6);  // rows of 7 bytes padded to 8
    write_file(dir.file("in.bmp"), cut(bmp, bmp.size() - 1));
    Platform platform;
    EXPECT_TRUE(run_conversion(Conversion::encoder,
                               {dir.file("in.bmp"), dir.file("a.mag"), dir.path()}, platform)
                    .ok);
    write_file(dir.file("in.bmp"), cut(bmp, bmp.size() - 2));
    EXPECT_EQ(run_conversion(Conversion::encoder,
                             {dir.file("in.bmp"), dir.file("b.mag"), dir.path()}, platform)
                  .reason,
              error_text(Error::truncated_bmp));
}

}  // namespace
}  // namespace korumi::test
