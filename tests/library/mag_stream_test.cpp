// The stream decoder against decode_mag: the same picture and facts for every way of
// cutting a file into pieces, the same reason for broken and cut files, the facts as soon
// as the header and the palette are in and each line as soon as its bytes are, sections in
// any order within the bound, and the C face's callbacks and codes.
#include "korumi/mag_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "korumi.h"
#include "korumi/convert.hpp"
#include "korumi/picture.hpp"
#include "mag_builder.hpp"
#include "test_support.hpp"

namespace korumi {
namespace {

using test::Bytes;

// What a stream delivered: the facts, the lines put together into a picture, and how many
// bytes had been fed when each arrived.
struct Delivered : MagStreamReceiver {
    Picture picture;
    bool prepared_seen = false;
    std::size_t fed = 0;  // bytes fed before the current feed call
    std::size_t prepared_at = 0;
    std::vector<std::size_t> line_at;
    bool order_broken = false;  // a line before the facts, or out of order

    Result prepared(const Picture& facts) override {
        if (prepared_seen) order_broken = true;
        prepared_seen = true;
        picture = facts;
        picture.pixels.assign(std::size_t{facts.stride} * facts.height, 0);
        prepared_at = fed;
        return {};
    }
    Result line(std::uint32_t y, const std::uint8_t* indices) override {
        if (!prepared_seen || y != line_at.size()) order_broken = true;
        if (y < picture.height)
            std::memcpy(&picture.pixels[std::size_t{y} * picture.stride], indices, picture.width);
        line_at.push_back(fed);
        return {};
    }
};

struct StreamRun {
    Result result;  // the first failure of a feed, else finish's
    Delivered delivered;
};

// Feeds `mag` in pieces of the sizes `next` gives, then finishes. Each piece is a copy of
// its own, so the stream cannot read past what it was given.
template <typename NextSize>
StreamRun run_stream(const Bytes& mag, NextSize&& next) {
    StreamRun run;
    MagStream stream(run.delivered);
    for (std::size_t at = 0; at < mag.size() && run.result.ok();) {
        const std::size_t n = std::min(next(), mag.size() - at);
        const Bytes piece(mag.begin() + static_cast<std::ptrdiff_t>(at),
                          mag.begin() + static_cast<std::ptrdiff_t>(at + n));
        // At the last byte (fed == k), the stream's deliveries count k bytes fed.
        run.delivered.fed = at + n;
        run.result = stream.feed(piece.data(), piece.size());
        at += n;
    }
    if (run.result.ok()) run.result = stream.finish();
    return run;
}

StreamRun run_in_chunks(const Bytes& mag, std::size_t chunk) {
    return run_stream(mag, [&] { return chunk; });
}

Result decode_whole(const Bytes& mag, Picture& picture) {
    return decode_mag(InputSource::memory(mag.data(), mag.size()), picture);
}

// The decoder of files on the same bytes, to a BMP in memory: the reason it refuses them
// for, which decode_mag (the stream decoder given the file whole) must share.
Result decode_as_file(const Bytes& mag) {
    const InputSource source = InputSource::memory(mag.data(), mag.size());
    Bytes bmp;
    OutputSink sink = OutputSink::memory(bmp);
    DecodeRequest request{"in.mag", "out.bmp"};
    request.source = &source;
    request.sink = &sink;
    return decode_bmp(request);
}

void expect_same_picture(const Picture& expected, const Picture& got, const std::string& what) {
    ASSERT_EQ(expected.width, got.width) << what;
    ASSERT_EQ(expected.height, got.height) << what;
    EXPECT_EQ(expected.bits, got.bits) << what;
    EXPECT_EQ(expected.colours, got.colours) << what;
    EXPECT_EQ(expected.palette, got.palette) << what;
    EXPECT_EQ(expected.two_hundred_lines, got.two_hundred_lines) << what;
    EXPECT_EQ(expected.eight_colours, got.eight_colours) << what;
    EXPECT_EQ(expected.digital_palette, got.digital_palette) << what;
    for (std::uint32_t y = 0; y < expected.height; ++y) {
        ASSERT_EQ(0, std::memcmp(&expected.pixels[std::size_t{expected.stride} * y],
                                 &got.pixels[std::size_t{got.stride} * y], expected.width))
            << what << ", line " << y;
    }
}

// The file with its sections laid out in the order of `order` (a permutation of
// "afbp": flag_a, flag_b, pixels, and the palette at its place after the header), `gap`
// bytes of 0xEE between them, and the offsets to match.
Bytes in_order(const test::MagFile& m, const std::string& order, std::size_t gap) {
    test::MagFile out = m;
    Bytes body = m.palette;
    for (const char part : order) {
        body.insert(body.end(), gap, 0xEE);
        const auto offset = static_cast<std::uint32_t>(mag_header_size + body.size());
        const Bytes* bytes = part == 'a' ? &m.flag_a : part == 'b' ? &m.flag_b : &m.pixels;
        if (part == 'a') out.header.flag_a_offset = offset;
        if (part == 'b') out.header.flag_b_offset = offset;
        if (part == 'p') out.header.pixel_offset = offset;
        body.insert(body.end(), bytes->begin(), bytes->end());
    }
    out.palette = body;
    out.flag_a.clear();
    out.flag_b.clear();
    out.pixels.clear();
    // flag_a is read up to flag_b's offset: with flag_b before it, a gap of that size.
    if (out.header.flag_b_offset < out.header.flag_a_offset) return {};
    return out.bytes();
}

// MAG files of every kind the decoder takes: the fixtures, 200-line and reordered files,
// sections large enough for the decoder of files to read them line by line, a picture
// whose left edge is not on a flag byte, files with gaps and trailing bytes, and sections
// that overlap the header and the palette.
std::vector<std::pair<std::string, Bytes>> stream_set() {
    std::vector<std::pair<std::string, Bytes>> set;
    for (const std::string& name : test::convertible_fixtures())
        set.emplace_back(name, test::mag_of_bmp(test::read_file(test::data_file(name))));
    set.emplace_back(
        "200 lines",
        test::mag_of_bmp(test::read_file(test::data_file("wizard_61x77_4bit.bmp")), true));
    const test::MagFile three = test::three_lines();
    set.emplace_back("three lines", three.bytes());
    set.emplace_back("three lines read by line", test::three_lines_by_line().bytes());
    for (const std::string order : {"abp", "apb", "pab", "bap", "pba"}) {
        const Bytes b = in_order(three, order, 3);
        if (!b.empty()) set.emplace_back("order " + order, b);
    }
    // An offset that points back into the header: its bytes, and the palette's after
    // them, are the pixel data's too.
    test::MagFile overlapping = three;
    overlapping.header.pixel_offset = 20;
    set.emplace_back("pixel data in the header and the palette", overlapping.bytes());
    test::MagFile edge = test::pack_stored(8, 5, 8, test::random_bytes(40, 7));
    edge.header.x_start = 1;  // pixels 1 to 6 of stored lines 0 to 7
    edge.header.x_end = 6;
    edge.header.screen_mode |= screen_mode_8_colours | screen_mode_digital;
    edge.trailer = test::random_bytes(100, 8);
    set.emplace_back("left edge inside a flag byte", edge.bytes());
    return set;
}

TEST(MagStream, GivesDecodeMagsPictureForEveryChunkSizeAndRandomSplits) {
    std::mt19937 rng(1808);
    for (const auto& [name, mag] : stream_set()) {
        Picture expected;
        ASSERT_TRUE(decode_whole(mag, expected)) << name;
        // Every chunk size for small files; for large ones the small sizes, sizes spread
        // over the file and the whole file.
        std::vector<std::size_t> sizes;
        for (std::size_t n = 1; n <= mag.size(); ++n)
            if (mag.size() <= 3000 || n <= 40 || n % (mag.size() / 40) == 0) sizes.push_back(n);
        sizes.push_back(mag.size());
        for (const std::size_t n : sizes) {
            const StreamRun run = run_in_chunks(mag, n);
            const std::string what = name + ", chunks of " + std::to_string(n);
            ASSERT_TRUE(run.result) << what << ": " << run.result.text();
            EXPECT_FALSE(run.delivered.order_broken) << what;
            expect_same_picture(expected, run.delivered.picture, what);
        }
        for (int split = 0; split < 20; ++split) {
            const std::size_t most = 1 + rng() % 5000;
            const StreamRun run = run_stream(mag, [&] { return 1 + rng() % most; });
            ASSERT_TRUE(run.result) << name << ", random split";
            expect_same_picture(expected, run.delivered.picture, name + ", random split");
        }
    }
}

// The facts arrive with the palette's last byte, and each line with the last byte it
// needs: the file cut one byte before does not give it.
TEST(MagStream, DeliversTheFactsAndEachLineAsSoonAsTheirBytesAreIn) {
    for (const std::string name : {"logo_160x120_4bit.bmp", "rose_70x46_8bit.bmp"}) {
        const Bytes mag = test::mag_of_bmp(test::read_file(test::data_file(name)));
        MagInfo info;
        Picture picture;
        ASSERT_TRUE(decode_mag(InputSource::memory(mag.data(), mag.size()), picture, &info));
        const StreamRun run = run_in_chunks(mag, 1);
        ASSERT_TRUE(run.result);
        EXPECT_EQ(run.delivered.prepared_at, info.header_pos + mag_header_size + info.palette_size)
            << name;
        ASSERT_EQ(run.delivered.line_at.size(), picture.height);
        const std::size_t pixels_at = info.header_pos + info.header.pixel_offset;
        EXPECT_LT(run.delivered.line_at[picture.height / 2], mag.size()) << name;
        for (std::uint32_t y = 0; y < picture.height; y += 7) {
            const std::size_t at = run.delivered.line_at[y];
            ASSERT_GT(at, pixels_at) << name << ", line " << y;
            const Bytes shorter(mag.begin(), mag.begin() + static_cast<std::ptrdiff_t>(at - 1));
            EXPECT_LE(run_in_chunks(shorter, 1).delivered.line_at.size(), y) << name << ", " << y;
        }
    }
}

// Every cut of a file and a sweep of damaged bytes: the stream refuses what decode_mag
// and the decoder of files refuse, for the same reason, and the lines it delivered before
// are decode_mag's lines.
TEST(MagStream, RefusesCutAndDamagedFilesForDecodeMagsReasons) {
    struct Broken {
        std::string what;
        Bytes bytes;
        std::size_t source;  // the file it was made from, in `pictures`
    };
    std::vector<Picture> pictures;
    std::vector<Broken> broken;
    for (const auto& [name, mag] : stream_set()) {
        if (mag.size() > 3000) continue;
        pictures.emplace_back();
        ASSERT_TRUE(decode_whole(mag, pictures.back())) << name;
        const std::size_t source = pictures.size() - 1;
        for (std::size_t n = 0; n < mag.size(); ++n) {
            broken.push_back({name + " cut to " + std::to_string(n),
                              Bytes(mag.begin(), mag.begin() + static_cast<std::ptrdiff_t>(n)),
                              source});
        }
        // Damage in the preamble, the header and the first section bytes.
        std::mt19937 rng(static_cast<unsigned>(mag.size()));
        for (int d = 0; d < 200; ++d) {
            Bytes b = mag;
            b[rng() % std::min<std::size_t>(b.size(), 120)] ^=
                static_cast<std::uint8_t>(1 + rng() % 255);
            broken.push_back({name + " damaged " + std::to_string(d), b, source});
        }
    }
    for (const auto& [what, bytes, source] : broken) {
        Picture expected;
        const Result whole = decode_whole(bytes, expected);
        const StreamRun run = run_in_chunks(bytes, 5);
        ASSERT_EQ(run.result.error(), whole.error())
            << what << ": stream " << run.result.text() << ", decode_mag " << whole.text();
        const Result by_file = decode_as_file(bytes);
        ASSERT_EQ(whole.error(), by_file.error())
            << what << ": decode_mag " << whole.text() << ", file decoder " << by_file.text();
        // The check that keeps no lines says what both decoders say.
        ASSERT_EQ(check_mag(InputSource::memory(bytes.data(), bytes.size())).error(),
                  by_file.error())
            << what;
        EXPECT_FALSE(run.delivered.order_broken) << what;
        if (whole.ok()) {
            expect_same_picture(expected, run.delivered.picture, what);
        } else if (what.find(" cut to ") != std::string::npos) {
            // The lines delivered before the failure are those of the whole file.
            const Picture& truth = pictures[source];
            for (std::size_t y = 0; y < run.delivered.line_at.size(); ++y)
                EXPECT_EQ(0,
                          std::memcmp(&truth.pixels[y * truth.stride],
                                      &run.delivered.picture.pixels[y * truth.stride], truth.width))
                    << what << ", line " << y;
        }
    }
    for (const Bytes& bytes : {Bytes{}, Bytes{'M', 'A', 'K', 'I', '0', '1', 'A', ' '}}) {
        EXPECT_EQ(run_in_chunks(bytes, 1).result.error(), Error::not_a_mag);
    }
}

// The largest picture the format allows (flag_a of nearly 65,535 bytes) with its pixel
// data before both flag sections: the stream holds it until the flags come and decodes
// what decode_mag decodes.
TEST(MagStream, DecodesTheLargestPictureWithItsPixelDataFirst) {
    const std::uint16_t width = 2048, height = 1023;  // 523,776 flag bytes, 2 MiB of units
    const test::MagFile big =
        test::pack_stored(width, height, 8, test::random_bytes(std::size_t{width} * height, 9));
    for (const std::string order : {"abp", "pab"}) {
        const Bytes mag = in_order(big, order, 0);
        Picture expected;
        ASSERT_TRUE(decode_whole(mag, expected)) << order;
        const StreamRun run = run_in_chunks(mag, 65536);
        ASSERT_TRUE(run.result) << order << ": " << run.result.text();
        expect_same_picture(expected, run.delivered.picture, order);
        // In the usual order lines arrive while the pixel data does; pixel data first
        // waits for the flags at the end.
        const std::size_t first = run.delivered.line_at.front();
        const std::size_t flags_size = big.flag_a.size() + big.flag_b.size();
        if (order == "abp")
            EXPECT_LT(first, mag.size() / 2);
        else
            EXPECT_GT(first, mag.size() - flags_size);
    }
}

// Sections that claim far more bytes than the picture can take: in the usual order the
// stream holds little more than a piece, with the pixel data first at most the units of
// the whole picture, however many bytes follow.
TEST(MagStream, HoldsNoMoreThanThePictureCanTakeWhateverTheSectionsClaim) {
    const std::uint16_t width = 2048, height = 255;  // 522,240 bytes of units
    test::MagFile m =
        test::pack_stored(width, height, 8, test::random_bytes(std::size_t{width} * height, 11));
    const std::size_t units = m.pixels.size();
    const Bytes junk = test::random_bytes(8 << 20, 12);
    m.pixels.insert(m.pixels.end(), junk.begin(), junk.end());
    m.header.pixel_size = 0xFFFFFFF0;
    for (const std::string order : {"abp", "pab"}) {
        const Bytes mag = in_order(m, order, 0);
        Delivered delivered;
        MagStream stream(delivered);
        std::size_t most = 0;
        for (std::size_t at = 0; at < mag.size(); at += 65536) {
            ASSERT_TRUE(stream.feed(&mag[at], std::min<std::size_t>(65536, mag.size() - at)));
            most = std::max(most, stream.held_bytes());
        }
        EXPECT_TRUE(stream.complete()) << order;
        if (order == "abp")
            EXPECT_LE(most, std::size_t{65536}) << order;
        else
            EXPECT_LE(most, units) << order;
    }
}

// The C face: the callbacks see the facts and the lines, a callback's non-zero value stops
// the stream and comes back from every later call, and bad arguments are refused.
struct CRecord {
    korumi_picture facts{};
    std::vector<Bytes> lines;
    int stop_at_line = -1;  // the line whose callback returns 77
};

int record_facts(void* user, const korumi_picture* facts) {
    static_cast<CRecord*>(user)->facts = *facts;
    return 0;
}
int record_line(void* user, uint32_t y, const uint8_t* indices) {
    auto* r = static_cast<CRecord*>(user);
    r->lines.emplace_back(indices, indices + r->facts.width);
    return static_cast<int>(y) == r->stop_at_line ? 77 : 0;
}

TEST(MagStream, CFaceHandsOnTheFactsAndLinesAndStopsWhenACallbackSaysSo) {
    const Bytes mag =
        test::mag_of_bmp(test::read_file(test::data_file("wizard_61x77_4bit.bmp")), true);
    Picture expected;
    ASSERT_TRUE(decode_whole(mag, expected));
    const korumi_mag_stream_callbacks callbacks{record_facts, record_line};

    for (const int stop : {-1, 10}) {
        CRecord record;
        record.stop_at_line = stop;
        korumi_mag_stream* stream = nullptr;
        ASSERT_EQ(korumi_mag_stream_new(&callbacks, &record, &stream), 0);
        int code = 0;
        for (std::size_t at = 0; at < mag.size() && code == 0; at += 100)
            code = korumi_mag_stream_feed(stream, mag.data() + at,
                                          std::min<std::size_t>(100, mag.size() - at));
        const int finished = korumi_mag_stream_finish(stream);
        const int again = korumi_mag_stream_feed(stream, mag.data(), 1);
        korumi_mag_stream_free(stream);
        EXPECT_EQ(record.facts.width, expected.width);
        EXPECT_EQ(record.facts.height, expected.height);
        EXPECT_EQ(record.facts.bits, expected.bits);
        EXPECT_EQ(record.facts.two_hundred_lines, 1);
        EXPECT_EQ(record.facts.pixels, nullptr);
        EXPECT_EQ(0, std::memcmp(record.facts.palette, expected.palette.data(), 3 * 256));
        const std::size_t lines = stop < 0 ? expected.height : static_cast<std::size_t>(stop) + 1;
        ASSERT_EQ(record.lines.size(), lines);
        for (std::size_t y = 0; y < lines; ++y)
            EXPECT_EQ(0, std::memcmp(record.lines[y].data(), &expected.pixels[y * expected.stride],
                                     expected.width));
        if (stop < 0) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(finished, 0);
            EXPECT_EQ(again, static_cast<int>(Error::invalid_argument));  // fed after the end
        } else {
            EXPECT_EQ(code, 77);
            EXPECT_EQ(finished, 77);
            EXPECT_EQ(again, 77);
        }
    }

    korumi_mag_stream* stream = nullptr;
    EXPECT_EQ(korumi_mag_stream_new(&callbacks, nullptr, nullptr),
              static_cast<int>(Error::invalid_argument));
    ASSERT_EQ(korumi_mag_stream_new(nullptr, nullptr, &stream), 0);  // no callbacks at all
    EXPECT_EQ(korumi_mag_stream_feed(stream, nullptr, 1),
              static_cast<int>(Error::invalid_argument));
    EXPECT_EQ(korumi_mag_stream_feed(stream, mag.data(), 20), 0);
    EXPECT_EQ(korumi_mag_stream_finish(stream), static_cast<int>(Error::no_comment_end));
    korumi_mag_stream_free(stream);
    EXPECT_EQ(korumi_mag_stream_feed(nullptr, mag.data(), 1),
              static_cast<int>(Error::invalid_argument));
    EXPECT_EQ(korumi_mag_stream_finish(nullptr), static_cast<int>(Error::invalid_argument));
    korumi_mag_stream_free(nullptr);
}

}  // namespace
}  // namespace korumi
