// The facts of IHDR, PLTE, tRNS and pHYs as the Windows back end reads them from a file's
// chunks (png_chunks.hpp) are those libspng gives, and the files whose chunks break the
// format's rules are refused, or their chunks passed over, as libspng does.
#include "png_chunks.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "png_codec.hpp"
#include "png_maker.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

// PNG stores its numbers high byte first, so the shifts run from 24 down to 0: 13 becomes 00 00 00
// 0D.
void put_u32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A file of these chunks, each with its CRC.
Bytes assembled(const std::vector<PngChunk>& chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const PngChunk& c : chunks) {
        // The length counts the data alone, while the CRC covers type and data, hence the joined
        // copy in `typed`. Because the CRC is worked out afresh, a chunk changed before this call
        // breaks only the rule its test case is about.
        put_u32(out, static_cast<std::uint32_t>(c.data.size()));
        Bytes typed(c.type.begin(), c.type.end());
        typed.insert(typed.end(), c.data.begin(), c.data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        put_u32(out, static_cast<std::uint32_t>(
                         crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    }
    return out;
}

// The results of both readers are compared through this text, so that a failure prints them in
// full. The tRNS flag is written apart from the bytes, which keeps an empty tRNS distinct from
// none.
std::string facts(const picture::PngChunks& c) {
    std::string text = std::to_string(c.width) + "x" + std::to_string(c.height) + " depth " +
                       std::to_string(c.bit_depth) + " type " + std::to_string(c.colour_type) +
                       " plte";
    for (const auto& e : c.plte)
        for (const std::uint8_t level : e) text += " " + std::to_string(level);
    text += c.has_trns ? " trns" : " no trns";
    for (const std::uint8_t b : c.trns) text += " " + std::to_string(b);
    if (c.has_phys)
        text += " phys " + std::to_string(c.phys_x) + ":" + std::to_string(c.phys_y) + " unit " +
                std::to_string(c.phys_unit);
    return text;
}

// Has the PLTE, tRNS and pHYs chunks that the broken cases look up. The palette has three entries
// but two alphas, which the format allows; the 15 samples are 5 x 3 pixels.
PngContent palette_file() {
    PngContent c;
    c.width = 5;
    c.height = 3;
    c.colour_type = 3;
    c.bit_depth = 4;
    c.palette = {{1, 2, 3}, {40, 50, 60}, {200, 100, 0}};
    c.palette_alpha = {255, 0};
    c.phys = PngContent::Phys{2, 1, 0};
    for (unsigned i = 0; i < 15; ++i) c.samples.push_back(static_cast<std::uint16_t>(i % 3));
    return c;
}

TEST(PngChunks, FactsAreThoseOfLibspng) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& entry : fs::directory_iterator(data_file("png")))
        files.emplace_back(entry.path().filename(), read_file(entry.path().string()));
    files.emplace_back("palette, tRNS, pHYs", make_png(palette_file()));
    PngContent grey;
    grey.width = 3;
    grey.height = 2;
    grey.colour_type = 0;
    grey.bit_depth = 16;
    grey.samples = {0, 1000, 65535, 7, 8, 9};
    grey.grey_key = 1000;
    grey.phys = PngContent::Phys{5669, 2835, 1};
    files.emplace_back("grey, tRNS, pHYs in metres", make_png(grey));
    // Two files are made here, so more than four means that at least three came from the
    // directory; an empty one cannot pass unnoticed.
    ASSERT_GT(files.size(), 4u);
    for (const auto& [name, bytes] : files) {
        const picture::PngPixels decoded = picture::decode_png(bytes.data(), bytes.size());
        ASSERT_EQ(decoded.error, "") << name;
        picture::PngChunks read;
        EXPECT_EQ(picture::read_png_chunks(bytes.data(), bytes.size(), read), "") << name;
        EXPECT_EQ(facts(read), facts(decoded.chunks)) << name;
    }
}

// Each broken file is refused by both, or read by both with the same facts (libspng passes
// over an ancillary chunk that breaks the rules).
TEST(PngChunks, BrokenChunksAreRefusedOrPassedOverAsLibspngDoes) {
    const std::vector<PngChunk> good = png_chunks(make_png(palette_file()));
    // Gives a position in `good`, not an iterator, so it can be applied to a copy. It holds there
    // only as long as nothing before that position was added or removed.
    const auto find = [&](const std::string& type) {
        return std::find_if(good.begin(), good.end(),
                            [&](const PngChunk& c) { return c.type == type; }) -
               good.begin();
    };
    const auto without = [&](const std::string& type) {
        std::vector<PngChunk> chunks = good;
        chunks.erase(chunks.begin() + find(type));
        return chunks;
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    std::vector<Case> cases;
    {
        Bytes file = assembled(good);
        // Signature 8, the whole IHDR chunk 8 + 13 + 4, then PLTE's length and type 8: offset 41.
        // PLTE must follow IHDR directly for this to hold.
        file[8 + 8 + 13 + 4 + 8] ^= 0x01;  // the first byte of PLTE's data
        cases.push_back({"a wrong CRC", file});
    }
    {
        Bytes file = assembled(good);
        const auto at =
            std::search(file.begin(), file.end(), std::begin("pHYs"), std::end("pHYs") - 1);
        // The first data byte lies just after the four letters of the type; the stored CRC stays
        // as it was.
        at[4] ^= 0x01;
        cases.push_back({"a wrong CRC of pHYs", file});
    }
    {
        std::vector<PngChunk> chunks = without("tRNS");
        // PLTE stands before tRNS in `good`, so taking tRNS out does not move the position of
        // PLTE.
        chunks.insert(chunks.begin() + find("PLTE"), good[static_cast<std::size_t>(find("tRNS"))]);
        cases.push_back({"tRNS before PLTE", assembled(chunks)});
    }
    {
        std::vector<PngChunk> chunks = good;
        chunks.insert(chunks.begin() + find("pHYs"), good[static_cast<std::size_t>(find("pHYs"))]);
        cases.push_back({"two pHYs", assembled(chunks)});
    }
    {
        std::vector<PngChunk> chunks = good;
        std::swap(chunks[0], chunks[static_cast<std::size_t>(find("PLTE"))]);
        cases.push_back({"IHDR not first", assembled(chunks)});
    }
    cases.push_back({"no IDAT", assembled(without("IDAT"))});
    {
        Bytes file = assembled(good);
        // 40 bytes are the signature (8), the IHDR chunk (25) and 7 of the 8 bytes of PLTE's
        // length and type.
        file.resize(40);
        cases.push_back({"cut inside PLTE", file});
    }
    {
        std::vector<PngChunk> chunks = good;
        chunks[static_cast<std::size_t>(find("tRNS"))].data.assign(4, 255);
        cases.push_back({"tRNS longer than PLTE", assembled(chunks)});
    }
    {
        std::vector<PngChunk> chunks = good;
        chunks.insert(chunks.begin() + find("tRNS"), good[static_cast<std::size_t>(find("tRNS"))]);
        cases.push_back({"two tRNS", assembled(chunks)});
    }
    {
        std::vector<PngChunk> chunks = good;
        chunks.insert(chunks.begin() + find("PLTE"), good[static_cast<std::size_t>(find("PLTE"))]);
        cases.push_back({"two PLTE", assembled(chunks)});
    }
    {
        std::vector<PngChunk> chunks = good;
        chunks[static_cast<std::size_t>(find("pHYs"))].data.resize(8);
        cases.push_back({"pHYs of 8 bytes", assembled(chunks)});
    }
    {
        std::vector<PngChunk> chunks = good;
        // Three entries take 9 bytes; 8 is no multiple of 3.
        chunks[static_cast<std::size_t>(find("PLTE"))].data.resize(8);
        cases.push_back({"PLTE of 8 bytes", assembled(chunks)});
    }
    {
        std::vector<PngChunk> chunks = without("pHYs");
        // The list is one chunk shorter than `good`, and pHYs stood before IEND, so IEND is now at
        // find("IEND") - 1. Without the - 1 the chunk would land behind IEND.
        chunks.insert(chunks.begin() + find("IEND") - 1,
                      good[static_cast<std::size_t>(find("pHYs"))]);
        cases.push_back({"pHYs after IDAT", assembled(chunks)});
    }
    {
        std::vector<PngChunk> chunks = good;
        // Byte 8 is the unit, after two four-byte numbers; the format defines 0 and 1.
        chunks[static_cast<std::size_t>(find("pHYs"))].data[8] = 7;
        cases.push_back({"pHYs of unit 7", assembled(chunks)});
    }
    for (const Case& c : cases) {
        const picture::PngPixels decoded = picture::decode_png(c.file.data(), c.file.size());
        picture::PngChunks read;
        const std::string error = picture::read_png_chunks(c.file.data(), c.file.size(), read);
        // What counts is whether both refuse the file; the wording of the two errors may differ.
        EXPECT_EQ(error.empty(), decoded.error.empty())
            << c.name << ": " << error << " / " << decoded.error;
        if (error.empty() && decoded.error.empty()) {
            EXPECT_EQ(facts(read), facts(decoded.chunks)) << c.name;
        }
    }
    picture::PngChunks read;
    // The untouched chunks must read without error, which shows that the refusals above come from
    // the changes and not from assembled().
    const Bytes whole = assembled(good);
    EXPECT_EQ(picture::read_png_chunks(whole.data(), whole.size(), read), "");
}

}  // namespace
}  // namespace korumi::test
