// The one parser of BMP headers: every kind of information header gives its fields from
// their own places, the colour table's place after the header and its masks, and nothing
// from beyond the header or the bytes given.
#include "korumi/bmp_header.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using korumi::BmpHeader;
using korumi::BmpInfoKind;
using korumi::parse_bmp_header;
using Bytes = std::vector<std::uint8_t>;

void put(Bytes& b, std::size_t at, std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// 200 bytes that hold no zero, with "BM", bfOffBits 300 and biSize in place: every field the
// parser must not take from them shows as a value other than 0.
Bytes file_with(std::uint32_t info_size) {
    Bytes b(200, 0xA5);
    b[0] = 'B';
    b[1] = 'M';
    put(b, 2, 5000, 4);
    put(b, 10, 300, 4);
    put(b, 14, info_size, 4);
    return b;
}

// The fields of the 40-byte header at their offsets.
void put_windows(Bytes& b, std::int32_t width, std::int32_t height, unsigned bits,
                 std::uint32_t compression) {
    put(b, 18, static_cast<std::uint32_t>(width), 4);
    put(b, 22, static_cast<std::uint32_t>(height), 4);
    put(b, 26, 1, 2);
    put(b, 28, bits, 2);
    put(b, 30, compression, 4);
    put(b, 34, 1234, 4);
    put(b, 46, 7, 4);
}

void put_masks(Bytes& b, int count) {
    const std::uint32_t masks[] = {0xF800, 0x07E0, 0x001F, 0x8000};
    for (int n = 0; n < count; ++n) put(b, 54 + 4 * static_cast<std::size_t>(n), masks[n], 4);
}

struct Case {
    const char* name;
    std::uint32_t info_size;
    std::uint32_t compression;
    int masks_put;  // masks written at offset 54
    BmpInfoKind kind;
    std::uint32_t mask_count;
    std::uint32_t table_start;
};

TEST(BmpHeader, EachKindOfInformationHeaderGivesItsFields) {
    const Case cases[] = {
        {"40 bytes", 40, 0, 0, BmpInfoKind::windows, 0, 54},
        {"40 bytes, bit fields", 40, 3, 3, BmpInfoKind::windows, 3, 66},
        {"40 bytes, alpha bit fields", 40, 6, 4, BmpInfoKind::windows, 4, 70},
        {"52 bytes", 52, 3, 3, BmpInfoKind::windows, 3, 66},
        {"56 bytes", 56, 3, 4, BmpInfoKind::windows, 4, 70},
        {"V4", 108, 3, 4, BmpInfoKind::windows, 4, 122},
        {"V5", 124, 0, 4, BmpInfoKind::windows, 4, 138},
        {"OS/2 2.x, 64 bytes", 64, 3, 0, BmpInfoKind::os2, 0, 78},
        {"OS/2 2.x, 44 bytes", 44, 1, 0, BmpInfoKind::os2, 0, 58},
        {"unknown size", 150, 0, 0, BmpInfoKind::unknown, 0, 164},
    };
    for (const Case& c : cases) {
        Bytes b = file_with(c.info_size);
        put_windows(b, 321, -45, 16, c.compression);
        put_masks(b, c.masks_put);
        const BmpHeader h = parse_bmp_header(b.data(), b.size());
        EXPECT_EQ(h.bf_type, 0x4D42) << c.name;
        EXPECT_EQ(h.file_size, 5000u) << c.name;
        EXPECT_EQ(h.off_bits, 300u) << c.name;
        EXPECT_EQ(h.kind, c.kind) << c.name;
        EXPECT_EQ(h.width, 321) << c.name;
        EXPECT_EQ(h.height, -45) << c.name;
        EXPECT_TRUE(h.top_down()) << c.name;
        EXPECT_EQ(h.lines(), 45u) << c.name;
        EXPECT_EQ(h.planes, 1u) << c.name;
        EXPECT_EQ(h.bit_count, 16u) << c.name;
        EXPECT_EQ(h.compression, c.compression) << c.name;
        EXPECT_EQ(h.size_image, 1234u) << c.name;
        EXPECT_EQ(h.clr_used, 7u) << c.name;
        EXPECT_EQ(h.mask_count, c.mask_count) << c.name;
        const std::uint32_t want_masks[] = {0xF800, 0x07E0, 0x001F, 0x8000};
        for (std::uint32_t n = 0; n < 4; ++n)
            EXPECT_EQ(h.masks[n], n < c.mask_count ? want_masks[n] : 0u) << c.name << " " << n;
        EXPECT_EQ(h.table_start, c.table_start) << c.name;
        EXPECT_EQ(h.table_entry_size, 4u) << c.name;
        EXPECT_TRUE(h.whole) << c.name;
    }
}

TEST(BmpHeader, Os2CoreHeaderHasSixteenBitFieldsAndThreeByteEntries) {
    Bytes b = file_with(12);
    put(b, 18, 0xFFFE, 2);  // 65,534: unsigned
    put(b, 20, 300, 2);
    put(b, 22, 1, 2);
    put(b, 24, 8, 2);
    const BmpHeader h = parse_bmp_header(b.data(), b.size());
    EXPECT_EQ(h.kind, BmpInfoKind::os2_core);
    EXPECT_EQ(h.width, 65534);
    EXPECT_EQ(h.height, 300);
    EXPECT_FALSE(h.top_down());
    EXPECT_EQ(h.planes, 1u);
    EXPECT_EQ(h.bit_count, 8u);
    EXPECT_EQ(h.compression, 0u);
    EXPECT_EQ(h.clr_used, 0u);
    EXPECT_EQ(h.table_start, 26u);
    EXPECT_EQ(h.table_entry_size, 3u);
    EXPECT_TRUE(h.whole);
}

TEST(BmpHeader, ShortOs2HeaderEndsItsFields) {
    // 16 bytes: width, height, planes and bits; what follows is the colour table.
    Bytes b = file_with(16);
    put_windows(b, 70, 46, 24, 0);
    const BmpHeader h = parse_bmp_header(b.data(), b.size());
    EXPECT_EQ(h.kind, BmpInfoKind::os2);
    EXPECT_EQ(h.width, 70);
    EXPECT_EQ(h.height, 46);
    EXPECT_EQ(h.bit_count, 24u);
    EXPECT_EQ(h.compression, 0u);
    EXPECT_EQ(h.size_image, 0u);
    EXPECT_EQ(h.clr_used, 0u);
    EXPECT_EQ(h.table_start, 30u);
}

TEST(BmpHeader, BytesCutShortGiveNoFieldsBeyondThem) {
    Bytes b = file_with(124);
    put_windows(b, 9, 9, 32, 3);
    put_masks(b, 4);
    // Within the V5 header: the fields up to biSizeImage, no masks.
    BmpHeader h = parse_bmp_header(b.data(), 37);
    EXPECT_EQ(h.kind, BmpInfoKind::windows);
    EXPECT_EQ(h.bit_count, 32u);
    EXPECT_EQ(h.compression, 3u);
    EXPECT_EQ(h.size_image, 0u);
    EXPECT_EQ(h.masks[0], 0u);
    EXPECT_FALSE(h.whole);
    // The masks after a 40-byte header belong to it.
    Bytes f = file_with(40);
    put_windows(f, 9, 9, 32, 3);
    put_masks(f, 3);
    EXPECT_FALSE(parse_bmp_header(f.data(), 65).whole);
    EXPECT_TRUE(parse_bmp_header(f.data(), 66).whole);
    // Before biSize: the file header only.
    h = parse_bmp_header(b.data(), 17);
    EXPECT_EQ(h.kind, BmpInfoKind::none);
    EXPECT_EQ(h.bf_type, 0x4D42);
    EXPECT_EQ(h.off_bits, 300u);
    EXPECT_EQ(h.width, 0);
    h = parse_bmp_header(b.data(), 1);
    EXPECT_EQ(h.bf_type, 0u);
}

}  // namespace
