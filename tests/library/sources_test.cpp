// What the encoder and the decoder are given to read: BMP headers that current programs
// write (V4, V5, a gap before the rows), files that are no plain files, files that change
// while they are read, sources and destinations handed over open or in memory, and the
// system's reason when a file cannot be opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fault_platform.hpp"
#include "korumi/bmp_info.hpp"
#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/mag_info.hpp"
#include "korumi/storage_thresholds.hpp"
#include "test_support.hpp"

namespace korumi {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ScratchDir;

const std::string kText = build_header_text({"PC98", "SOURCES", "memo"});

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

Bytes reshaped(const Bytes& plain, std::uint32_t info_size, std::uint32_t gap) {
    return test::laid_out(plain, info_size, gap);
}

Bytes encoded(const ScratchDir& dir, const Bytes& bmp, Result* result = nullptr) {
    test::write_file(dir.file("in.bmp"), bmp);
    fs::remove(dir.file("out.mag"));
    const Result r = encode_mag({dir.file("in.bmp"), dir.file("out.mag"), kText, dir.path()},
                                {nullptr}, StorageThresholds{0, 0});
    if (result) *result = r;
    return r ? test::read_file(dir.file("out.mag")) : Bytes{};
}

TEST(BmpLayout, LongerHeadersAndGapsGiveThePlainFilesBytes) {
    for (const char* fixture :
         {"wizard_61x77_4bit.bmp", "rose_70x46_8bit.bmp", "rose_70x46_8bit_pillow.bmp"}) {
        ScratchDir dir;
        const Bytes plain = test::read_file(test::data_file(fixture));
        const Bytes want = encoded(dir, plain);
        ASSERT_FALSE(want.empty()) << fixture;
        const struct {
            const char* name;
            Bytes file;
        } cases[] = {
            {"V4", reshaped(plain, 108, 0)},
            {"V5", reshaped(plain, 124, 0)},
            {"gap", reshaped(plain, 40, 6)},
            {"V5 and gap", reshaped(plain, 124, 1000)},
        };
        for (const auto& c : cases) {
            Result r;
            EXPECT_EQ(encoded(dir, c.file, &r), want)
                << fixture << ", " << c.name << ": " << r.message();
            BmpInfo info;
            ASSERT_TRUE(read_bmp_info(dir.file("in.bmp"), info).ok());
            EXPECT_TRUE(info.convertible.ok()) << fixture << ", " << c.name;
        }
        // A bfOffBits at or before the end of the table: the rows follow the table.
        for (std::uint32_t off : {0u, 54u, get32(plain, 10) - 1}) {
            Bytes low = plain;
            put32(low, 10, off);
            EXPECT_EQ(encoded(dir, low), want) << fixture << ", bfOffBits " << off;
        }
    }
}

TEST(BmpLayout, HeadersOfOtherSizesAreRefusedWithTheirReason) {
    const Bytes plain = test::read_file(test::data_file("rose_70x46_8bit.bmp"));
    // An OS/2 file: a 12-byte header with 16-bit fields, then 3-byte table entries.
    Bytes os2(26 + 3 * 256 + 72 * 46, 0);
    os2[0] = 'B';
    os2[1] = 'M';
    put32(os2, 14, 12);
    const struct {
        const char* name;
        Bytes file;
        Error error;
    } cases[] = {
        {"OS/2", os2, Error::os2_bmp},
        {"OS/2, shorter than 54 bytes", Bytes(os2.begin(), os2.begin() + 30), Error::os2_bmp},
        {"64-byte OS/2 2.x header", reshaped(plain, 64, 0), Error::unsupported_bmp_header},
        {"56-byte header", reshaped(plain, 56, 0), Error::unsupported_bmp_header},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        Result r;
        EXPECT_TRUE(encoded(dir, c.file, &r).empty()) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name << ": " << r.message();
        EXPECT_FALSE(fs::exists(dir.file("out.mag"))) << c.name;
        BmpInfo info;
        ASSERT_TRUE(read_bmp_info(dir.file("in.bmp"), info).ok()) << c.name;
        EXPECT_EQ(info.convertible.error(), c.error) << c.name;
    }
}

// The file is cut short once its header and table have been read: a row read short is the
// same error as a truncated file, never a picture with lines made up.
TEST(ChangingSource, ABmpThatShrinksWhileItIsReadIsTruncated) {
    for (const std::uint64_t keep : {1078u, 1078u + 72u * 20u, 1078u + 72u * 45u + 10u}) {
        ScratchDir dir;
        test::write_file(dir.file("in.bmp"),
                         test::read_file(test::data_file("rose_70x46_8bit.bmp")));
        int reads = 0;
        FaultPlatform platform;
        platform.set_hook([&](PlatformOp op) {
            // Read 1 is the header, read 2 the colour table; then come the rows.
            if (op == PlatformOp::read && ++reads == 3) fs::resize_file(dir.file("in.bmp"), keep);
        });
        const Result r =
            encode_mag({dir.file("in.bmp"), dir.file("out.mag"), kText, ""}, {&platform, {}});
        EXPECT_EQ(r.error(), Error::truncated_bmp) << keep;
        EXPECT_FALSE(fs::exists(dir.file("out.mag"))) << keep;
    }
}

// Sources that are no plain files are refused at once and for that reason: a pipe that
// nobody writes never holds the call, and a device is no picture.
TEST(SpecialSource, PipesDevicesAndDirectoriesAreRefusedAtOnce) {
    ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    const struct {
        std::string path;
        Error error;
        int os_error;
    } cases[] = {
        {dir.file("pipe"), Error::source_not_a_file, 0},
        {"/dev/zero", Error::source_not_a_file, 0},
        {"/dev/null", Error::source_not_a_file, 0},
        {dir.path().string(), Error::cannot_open_source, EISDIR},
        {dir.file("none"), Error::cannot_open_source, ENOENT},
    };
    for (const auto& c : cases) {
        const Result tomag = encode_mag({c.path, dir.file("out.mag"), kText, ""});
        EXPECT_EQ(tomag.error(), c.error) << c.path;
        EXPECT_EQ(tomag.os_error(), c.os_error) << c.path;
        const Result tobmp = decode_bmp({c.path, dir.file("out.bmp")});
        EXPECT_EQ(tobmp.error(), c.error) << c.path;
        MagInfo mag;
        EXPECT_EQ(read_mag_info(c.path, mag).error(), c.error) << c.path;
        BmpInfo bmp;
        EXPECT_EQ(read_bmp_info(c.path, bmp).error(), c.error) << c.path;
        EXPECT_FALSE(fs::exists(dir.file("out.mag")));
        EXPECT_FALSE(fs::exists(dir.file("out.bmp")));
    }
    EXPECT_EQ(Result(Error::cannot_open_source, ENOENT).message(),
              "cannot open the source file: No such file or directory");
    EXPECT_EQ(Result(Error::not_a_bmp).message(), "not a BMP file");
}

// Handed over open or in memory, a conversion gives exactly the bytes of the conversion
// between named files, and leaves the caller's descriptors open.
TEST(HandedOver, SourcesAndSinksGiveTheBytesOfNamedFiles) {
    ScratchDir dir;
    const Bytes bmp = test::read_file(test::data_file("gradient_181x181_8bit.bmp"));
    test::write_file(dir.file("in.bmp"), bmp);
    ASSERT_TRUE(encode_mag({dir.file("in.bmp"), dir.file("named.mag"), kText, dir.path()}).ok());
    const Bytes mag = test::read_file(dir.file("named.mag"));
    ASSERT_TRUE(decode_bmp({dir.file("named.mag"), dir.file("named.bmp")}).ok());
    const Bytes back = test::read_file(dir.file("named.bmp"));

    std::vector<std::uint8_t> memory_mag;
    OutputSink to_memory = OutputSink::memory(memory_mag);
    const InputSource from_memory = InputSource::memory(bmp.data(), bmp.size());
    EncodeRequest encode{"picture", "picture.mag", kText, dir.path()};
    encode.source = &from_memory;
    encode.sink = &to_memory;
    ASSERT_TRUE(encode_mag(encode).ok());
    EXPECT_EQ(memory_mag, mag);

    // A descriptor with old bytes in it and its offset elsewhere: the output starts at 0
    // and nothing of the old bytes is left.
    const int out = ::open(dir.file("fd.bmp").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    const Bytes old(300000, 0x55);
    ASSERT_EQ(::write(out, old.data(), old.size()), static_cast<ssize_t>(old.size()));
    const int in = ::open(dir.file("named.mag").c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    ASSERT_EQ(::lseek(in, 17, SEEK_SET), 17);
    const InputSource from_fd = InputSource::descriptor(in);
    OutputSink to_fd = OutputSink::descriptor(out);
    DecodeRequest decode{"picture.mag", "picture.bmp"};
    decode.source = &from_fd;
    decode.sink = &to_fd;
    ASSERT_TRUE(decode_bmp(decode).ok());
    EXPECT_EQ(test::read_file(dir.file("fd.bmp")), back);
    EXPECT_GE(::fcntl(in, F_GETFD), 0);  // still open
    EXPECT_EQ(::close(in), 0);
    EXPECT_EQ(::close(out), 0);

    MagInfo info;
    const InputSource mag_bytes = InputSource::memory(mag.data(), mag.size());
    ASSERT_TRUE(read_mag_info(mag_bytes, info).ok());
    EXPECT_EQ(info.comment, kText.substr(comment_offset));
    EXPECT_EQ(info.file_size, mag.size());
    // The sizes the decoder's plan gives: the info reader carries them.
    EXPECT_TRUE(info.decodable.ok());
    EXPECT_TRUE(info.sections_consistent);
    EXPECT_EQ(info.palette_size, 3u * 256);
    EXPECT_EQ(info.flag_a_size, info.header.flag_b_offset - info.header.flag_a_offset);
    EXPECT_EQ(info.bmp_size, back.size());
}

// A comment is kept up to a bound and measured whole; one that never ends is given up
// where the header could no longer be addressed, not read to the end of the file.
TEST(LongComment, IsCutInTheInfoAndBoundedInTheScan) {
    ScratchDir dir;
    const Bytes bmp = test::read_file(test::data_file("rose_70x46_8bit.bmp"));
    const std::string text = build_header_text({"PC98", "LONG", ""}) + std::string(100000, 'c');
    test::write_file(dir.file("in.bmp"), bmp);
    ASSERT_TRUE(encode_mag({dir.file("in.bmp"), dir.file("long.mag"), text, ""}).ok());
    MagInfo info;
    ASSERT_TRUE(read_mag_info(dir.file("long.mag"), info).ok());
    EXPECT_EQ(info.comment_size, text.size() - 30);
    EXPECT_EQ(info.comment, text.substr(30, comment_keep));
    ASSERT_TRUE(decode_bmp({dir.file("long.mag"), dir.file("back.bmp")}).ok());

    // 4 GiB and a little more of a comment without its end, as a sparse file.
    const int fd = ::open(dir.file("endless.mag").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "MAKI02  ", 8), 8);
    ASSERT_EQ(::ftruncate(fd, (off_t{1} << 32) + 65536), 0);
    ::close(fd);
    EXPECT_EQ(read_mag_info(dir.file("endless.mag"), info).error(), Error::no_comment_end);
}

}  // namespace
}  // namespace korumi
