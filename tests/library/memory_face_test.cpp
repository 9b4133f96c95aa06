// The codec in memory, through its C functions: it decodes and encodes every fixture and
// generated picture exactly as the conversions of named files do, its round trip with the
// levels kept is exact, and the reasons of failures reach C callers as codes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

#include "korumi.h"
#include "korumi/bmp_info.hpp"
#include "korumi/busy_guard.hpp"
#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/picture.hpp"
#include "test_support.hpp"

namespace korumi {
ConversionGate& export_gate();

namespace {

using test::Bytes;
using test::ScratchDir;

const std::string kText = build_header_text({"PC98", "MEMORY", "in memory"});

struct CPicture {
    korumi_picture* p = nullptr;
    ~CPicture() { korumi_picture_free(p); }
};
struct CBuffer {
    void* data = nullptr;
    size_t size = 0;
    ~CBuffer() { korumi_free(data); }
    Bytes bytes() const {
        const auto* b = static_cast<const std::uint8_t*>(data);
        return Bytes(b, b + size);
    }
};

// The BMPs of the round-trip set: the fixtures the encoder takes and generated pictures
// of both depths, every width from 1 to 40 and a few large ones, with a full colour table
// (as the memory face writes it) and with a short one.
std::vector<std::pair<std::string, Bytes>> round_trip_set() {
    std::vector<std::pair<std::string, Bytes>> set;
    for (const std::string& name : test::convertible_fixtures())
        set.emplace_back(name, test::read_file(test::data_file(name)));
    std::mt19937 rng(4242);
    const auto add = [&](int w, int h, unsigned bits, std::uint32_t clr_used) {
        const unsigned levels = bits == 4 ? 16 : 256;
        const int kind = static_cast<int>(rng() % 3);
        test::Picture p = test::make_picture(w, h, bits, [&](int x, int y) {
            if (kind == 0) return static_cast<int>(rng() % levels);
            if (kind == 1) return (x / 3 + y) % 5;
            return rng() % 9 == 0 ? static_cast<int>(rng() % levels) : (x + y) % 2;
        });
        p.colours.resize(clr_used != 0 ? clr_used : levels);
        for (auto& c : p.colours) c = rng() & 0xFFFFFF;
        p.clr_used = clr_used;
        set.emplace_back(std::to_string(bits) + "bit_" + std::to_string(w) + "x" +
                             std::to_string(h) + "_clr" + std::to_string(clr_used),
                         test::make_bmp(p));
    };
    for (int w = 1; w <= 40; ++w)
        for (unsigned bits : {4u, 8u}) add(w, 1 + w % 7, bits, 0);
    add(640, 400, 8, 0);
    add(1000, 40, 4, 0);
    add(181, 181, 8, 20);
    add(33, 9, 4, 5);
    return set;
}

TEST(MemoryFace, ThreadCountsGiveTheSameBytes) {
    auto set = round_trip_set();
    // Rows enough for several threads, and for more than one batch of them.
    set.emplace_back("3852x300", test::make_bmp(test::striped_random_picture(3852, 300, 8, 9, 3)));
    set.emplace_back("7704x200", test::make_bmp(test::striped_random_picture(7704, 200, 4, 9, 3)));
    for (const auto& [name, bmp] : set) {
        SCOPED_TRACE(name);
        CPicture read;
        ASSERT_EQ(korumi_read_bmp(bmp.data(), bmp.size(), &read.p), 0);
        CBuffer one;
        ASSERT_EQ(korumi_encode_mag(read.p, kText.c_str(), 0, &one.data, &one.size), 0);
        for (unsigned threads : {0u, 1u, 2u, 3u, 8u}) {
            CBuffer many;
            ASSERT_EQ(korumi_encode_mag_threads(read.p, kText.c_str(), 0, threads, &many.data,
                                                &many.size),
                      0);
            EXPECT_EQ(many.bytes(), one.bytes()) << threads << " threads";
        }
    }
}

bool declares_full_table(const Bytes& bmp) {
    const std::uint32_t clr = bmp[46] | bmp[47] << 8 | bmp[48] << 16 | bmp[49] << 24;
    const unsigned bits = bmp[28];
    return clr == 0 || clr == (1u << bits);
}

TEST(MemoryFace, CFunctionsConvertTheRoundTripSetAsTheFileConversionsDo) {
    ScratchDir dir;
    for (const auto& [name, bmp] : round_trip_set()) {
        SCOPED_TRACE(name);
        test::write_file(dir.file("in.bmp"), bmp);
        ASSERT_EQ(CNV_TOMAG(dir.file("in.bmp").c_str(), dir.file("out.mag").c_str(), kText.c_str(),
                            dir.path().c_str()),
                  0);
        ASSERT_EQ(CNV_TOBMP(dir.file("out.mag").c_str(), dir.file("back.bmp").c_str()), 0);
        const Bytes file_mag = test::read_file(dir.file("out.mag"));
        const Bytes file_back = test::read_file(dir.file("back.bmp"));

        CPicture read;
        ASSERT_EQ(korumi_read_bmp(bmp.data(), bmp.size(), &read.p), 0);
        CBuffer mag;
        ASSERT_EQ(korumi_encode_mag(read.p, kText.c_str(), 0, &mag.data, &mag.size), 0);
        // A short table gives a whole one in memory, so the bytes differ there only.
        if (declares_full_table(bmp)) {
            EXPECT_EQ(mag.bytes(), file_mag);
        }

        CPicture decoded;
        ASSERT_EQ(korumi_decode_mag(file_mag.data(), file_mag.size(), &decoded.p), 0);
        CBuffer back;
        ASSERT_EQ(korumi_write_bmp(decoded.p, &back.data, &back.size), 0);
        EXPECT_EQ(back.bytes(), file_back);
        // The pixels are the BMP's, whatever the table.
        ASSERT_EQ(decoded.p->width, read.p->width);
        ASSERT_EQ(decoded.p->height, read.p->height);
        for (std::uint32_t y = 0; y < read.p->height; ++y)
            ASSERT_EQ(0, std::memcmp(decoded.p->pixels + y * decoded.p->stride,
                                     read.p->pixels + y * read.p->stride, read.p->width))
                << "line " << y;
    }
}

Picture random_picture(std::uint32_t w, std::uint32_t h, unsigned bits, std::mt19937& rng) {
    Picture p;
    p.width = w;
    p.height = h;
    p.bits = bits;
    p.colours = 1u << bits;
    for (std::uint32_t n = 0; n < p.colours; ++n)
        p.palette[n] = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                        static_cast<std::uint8_t>(rng())};
    p.stride = w + 3;  // rows further apart than the width: only the width counts
    p.pixels.resize(std::size_t{p.stride} * h);
    for (auto& v : p.pixels) v = static_cast<std::uint8_t>(rng() % p.colours);
    return p;
}

// Random pictures of every width from 1 to 40 at both depths come back exactly, levels
// included, with the levels kept; without it every non-zero level gets its low bits set.
TEST(MemoryFace, RoundTripWithTheLevelsKeptIsExact) {
    std::mt19937 rng(77);
    for (unsigned bits : {4u, 8u}) {
        for (std::uint32_t w = 1; w <= 40; ++w) {
            SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(w));
            Picture p = random_picture(w, 1 + w % 9, bits, rng);
            p.two_hundred_lines = w % 2 == 0;
            std::vector<std::uint8_t> mag;
            OutputSink sink = OutputSink::memory(mag);
            ASSERT_TRUE(encode_mag(p, kText, sink, {true}).ok());
            EXPECT_EQ(mag[kText.size() + 1 + 3], (bits == 8 ? 0x80 : 0x00) | (w % 2 == 0 ? 1 : 0));
            Picture back;
            MagInfo info;
            ASSERT_TRUE(decode_mag(InputSource::memory(mag.data(), mag.size()), back, &info).ok());
            EXPECT_EQ(back.two_hundred_lines, p.two_hundred_lines);
            ASSERT_EQ(back.width, w);
            ASSERT_EQ(back.height, p.height);
            EXPECT_EQ(back.palette, p.palette);
            for (std::uint32_t y = 0; y < p.height; ++y)
                for (std::uint32_t x = 0; x < w; ++x)
                    ASSERT_EQ(back.at(x, y), p.at(x, y)) << x << "," << y;

            ASSERT_TRUE(encode_mag(p, kText, sink).ok());
            ASSERT_TRUE(decode_mag(InputSource::memory(mag.data(), mag.size()), back).ok());
            for (std::uint32_t n = 0; n < p.colours; ++n)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(back.palette[n][c], level_fill(p.palette[n][c]));
        }
    }
}

// A pixel whose index is not below the picture's colours is refused, by the encoder and
// the BMP writer, through C and C++ alike, and the reason names the first such pixel in
// reading order; an index one below the colours is taken, and so are bytes beyond the
// width of a row.
TEST(MemoryFace, IndicesOutsideThePaletteAreRefusedAtTheFirstPixel) {
    struct Pixel {
        std::uint32_t x, y;
        std::uint8_t index;
    };
    struct Case {
        const char* name;
        unsigned bits;
        std::uint32_t colours;
        std::vector<Pixel> pixels;  // set on a picture of index 0
        const char* reason;         // nullptr: taken
    };
    const Case cases[] = {
        {"index 200 at 4 bits",
         4,
         16,
         {{1, 0, 200}},
         "index 200 at x 1, y 0 is not in the 16-colour palette"},
        {"2^bits at 4 bits",
         4,
         16,
         {{69, 2, 16}},
         "index 16 at x 69, y 2 is not in the 16-colour palette"},
        {"colours at 4 bits",
         4,
         5,
         {{7, 4, 5}},
         "index 5 at x 7, y 4 is not in the 5-colour palette"},
        {"colours at 8 bits",
         8,
         20,
         {{40, 3, 20}},
         "index 20 at x 40, y 3 is not in the 20-colour palette"},
        {"colours - 1 at 8 bits", 8, 20, {{0, 0, 19}, {69, 4, 19}, {35, 2, 19}}, nullptr},
        {"colours - 1 at 4 bits", 4, 16, {{0, 0, 15}, {69, 4, 15}}, nullptr},
        {"255 of 256 colours", 8, 256, {{5, 1, 255}}, nullptr},
        {"the first in reading order",
         8,
         100,
         {{3, 4, 101}, {60, 1, 250}, {66, 1, 100}, {12, 2, 130}},
         "index 250 at x 60, y 1 is not in the 100-colour palette"},
        {"an empty palette", 8, 0, {}, "index 0 at x 0, y 0 is not in the empty palette"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        p.width = 70;  // whole vector steps, a word and a tail
        p.height = 5;
        p.bits = c.bits;
        p.colours = c.colours;
        p.stride = 73;
        p.pixels.assign(std::size_t{p.stride} * p.height, 0);
        for (std::uint32_t y = 0; y < p.height; ++y)  // past the width: not the picture's
            std::fill_n(p.pixels.begin() + y * p.stride + p.width, p.stride - p.width, 0xFF);
        for (const Pixel& px : c.pixels) p.pixels[px.y * p.stride + px.x] = px.index;

        std::vector<std::uint8_t> mag, bmp;
        OutputSink mag_sink = OutputSink::memory(mag);
        OutputSink bmp_sink = OutputSink::memory(bmp);
        const Result encoded = encode_mag(p, kText, mag_sink);
        const Result written = write_bmp(p, bmp_sink);
        korumi_picture cp{};
        cp.width = p.width;
        cp.height = p.height;
        cp.bits = p.bits;
        cp.colours = p.colours;
        cp.stride = p.stride;
        cp.pixels = p.pixels.data();
        CBuffer c_mag, c_bmp;
        const int c_encoded = korumi_encode_mag(&cp, kText.c_str(), 0, &c_mag.data, &c_mag.size);
        const int c_written = korumi_write_bmp(&cp, &c_bmp.data, &c_bmp.size);
        if (!c.reason) {
            EXPECT_TRUE(encoded.ok()) << encoded.message();
            EXPECT_TRUE(written.ok()) << written.message();
            EXPECT_EQ(c_encoded, 0);
            EXPECT_EQ(c_written, 0);
            Picture back;
            ASSERT_TRUE(decode_mag(InputSource::memory(mag.data(), mag.size()), back).ok());
            for (const Pixel& px : c.pixels) EXPECT_EQ(back.at(px.x, px.y), px.index);
            continue;
        }
        EXPECT_EQ(encoded.error(), Error::index_not_in_palette);
        EXPECT_EQ(encoded.message(), c.reason);
        EXPECT_EQ(written.error(), Error::index_not_in_palette);
        EXPECT_EQ(written.message(), c.reason);
        EXPECT_TRUE(mag.empty());
        EXPECT_EQ(c_encoded, KORUMI_INDEX_NOT_IN_PALETTE);
        EXPECT_EQ(c_written, KORUMI_INDEX_NOT_IN_PALETTE);
        EXPECT_EQ(c_mag.data, nullptr);
        EXPECT_STREQ(korumi_error_text(c_encoded),
                     "a pixel's index is not in the picture's palette");
    }
}

// A BMP whose pixels reach past its short colour table reads as a picture that holds
// those entries (0, as the file encoder writes them), and so encodes.
TEST(MemoryFace, PixelsPastAShortTableReadAsEntriesOfThePalette) {
    test::Picture p = test::make_picture(9, 3, 8, [](int x, int y) { return x * 20 + y; });
    p.colours = {0x102030, 0x405060, 0x708090};
    p.clr_used = 3;
    const Bytes bmp = test::make_bmp(p);
    CPicture read;
    ASSERT_EQ(korumi_read_bmp(bmp.data(), bmp.size(), &read.p), 0);
    EXPECT_EQ(read.p->colours, 8u * 20 + 2 + 1);
    EXPECT_EQ(read.p->palette[2][0], 0x70);  // the red of 0x708090
    EXPECT_EQ(read.p->palette[3][0], 0);
    CBuffer mag;
    EXPECT_EQ(korumi_encode_mag(read.p, kText.c_str(), 0, &mag.data, &mag.size), 0);
}

// biSizeImage sets the distance between rows only when it holds every row (stride x
// height bytes or more); a smaller one counts as 0, so the file is the picture its rows
// hold, through CNV_TOMAG, korumi_read_bmp and read_bmp_info alike. A larger one keeps
// its distance.
TEST(MemoryFace, SizeImageBelowTheRowsCountsAsZero) {
    struct Case {
        const char* name;
        unsigned bits;
        std::uint32_t size_image;
        std::uint32_t row_step;  // where make_bmp puts the rows; 0: a stride apart
    };
    const Case cases[] = {
        {"48 bytes for 48 rows of 64", 8, 48, 0},
        {"one byte short of the rows", 8, 64 * 48 - 1, 0},
        {"a row's worth at 16 colours", 4, 32, 0},
        {"the rows exactly", 8, 64 * 48, 0},
        {"larger: rows 100 bytes apart", 8, 100 * 48, 100},
    };
    ScratchDir dir;
    const auto tomag = [&](const Bytes& bmp) {
        test::write_file(dir.file("in.bmp"), bmp);
        EXPECT_EQ(CNV_TOMAG(dir.file("in.bmp").c_str(), dir.file("out.mag").c_str(), kText.c_str(),
                            dir.path().c_str()),
                  0);
        return test::read_file(dir.file("out.mag"));
    };
    const auto pixels = [](const Bytes& bmp) {
        CPicture read;
        EXPECT_EQ(korumi_read_bmp(bmp.data(), bmp.size(), &read.p), 0);
        return read.p ? Bytes(read.p->pixels, read.p->pixels + read.p->stride * read.p->height)
                      : Bytes{};
    };
    for (const Case& c : cases) {
        test::Picture p = test::random_picture(64, 48, c.bits, 17, c.bits == 4 ? 16 : 256);
        const Bytes plain = test::make_bmp(p);
        p.size_image = c.size_image;
        p.row_step = c.row_step;
        const Bytes claimed = test::make_bmp(p);
        EXPECT_TRUE(tomag(claimed) == tomag(plain)) << c.name;
        EXPECT_TRUE(pixels(claimed) == pixels(plain)) << c.name;
    }
    // Rows taken a stride apart must all be in the file: one cut short inside them is
    // refused, not read at the distance the small biSizeImage gives.
    test::Picture p = test::random_picture(64, 48, 8, 17, 256);
    p.size_image = 48;
    Bytes cut = test::make_bmp(p);
    cut.resize(cut.size() - 64);
    BmpInfo info;
    ASSERT_TRUE(read_bmp_info(InputSource::memory(cut.data(), cut.size()), info).ok());
    EXPECT_EQ(info.convertible.error(), Error::truncated_bmp);
    CPicture none;
    EXPECT_EQ(korumi_read_bmp(cut.data(), cut.size(), &none.p),
              static_cast<int>(Error::truncated_bmp));
}

// Reasons reach C callers: the codes of the memory face, the calling thread's last
// conversion of named files (its own, not another thread's), the refusal while busy.
TEST(MemoryFace, ReasonsReachCCallersAsCodes) {
    const Bytes text = {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    CPicture none;
    EXPECT_EQ(korumi_decode_mag(text.data(), text.size(), &none.p),
              static_cast<int>(Error::not_a_mag));
    EXPECT_EQ(none.p, nullptr);
    EXPECT_EQ(korumi_read_bmp(text.data(), text.size(), &none.p),
              static_cast<int>(Error::not_a_bmp));
    EXPECT_EQ(korumi_decode_mag(text.data(), text.size(), nullptr),
              static_cast<int>(Error::invalid_argument));
    EXPECT_STREQ(korumi_error_text(static_cast<int>(Error::not_a_mag)), "not a MAG file");
    EXPECT_STREQ(korumi_error_text(0), "success");
    EXPECT_STREQ(korumi_error_text(-1), "unknown error");
    EXPECT_STREQ(korumi_error_text(static_cast<int>(last_error_value) + 1), "unknown error");

    korumi_picture bad{};
    CBuffer out;
    EXPECT_EQ(korumi_encode_mag(&bad, kText.c_str(), 0, &out.data, &out.size),
              static_cast<int>(Error::invalid_argument));  // no pixels
    std::vector<std::uint8_t> pixels(16, 1);
    bad.width = 4;
    bad.height = 4;
    bad.bits = 8;
    bad.colours = 2;
    bad.stride = 4;
    bad.pixels = pixels.data();
    EXPECT_EQ(korumi_encode_mag(&bad, "MAKI02  ", 0, &out.data, &out.size),
              static_cast<int>(Error::bad_header_text));
    EXPECT_EQ(korumi_encode_mag(&bad, kText.c_str(), 0, &out.data, &out.size), 0);
    EXPECT_GT(out.size, kText.size());

    ScratchDir dir;
    test::write_file(dir.file("in.bmp"), test::read_file(test::data_file("rose_70x46_8bit.bmp")));
    EXPECT_EQ(CNV_TOBMP(dir.file("in.bmp").c_str(), dir.file("x.bmp").c_str()), -1);
    EXPECT_EQ(korumi_last_error(), static_cast<int>(Error::not_a_mag));
    int other_thread = -1;
    std::thread([&] {
        other_thread = korumi_last_error();  // nothing called on this thread yet
        EXPECT_EQ(CNV_TOMAG(dir.file("in.bmp").c_str(), dir.file("x.mag").c_str(), kText.c_str(),
                            dir.path().c_str()),
                  0);
    }).join();
    EXPECT_EQ(other_thread, 0);
    EXPECT_EQ(korumi_last_error(), static_cast<int>(Error::not_a_mag));
    {
        BusyGuard running(export_gate());
        EXPECT_EQ(CNV_TOBMP(dir.file("x.mag").c_str(), dir.file("x.bmp").c_str()), -1);
        EXPECT_EQ(korumi_last_error(), KORUMI_BUSY);
    }
    EXPECT_EQ(CNV_TOBMP(dir.file("x.mag").c_str(), dir.file("x.bmp").c_str()), 0);
    EXPECT_EQ(korumi_last_error(), 0);
}

}  // namespace
}  // namespace korumi
