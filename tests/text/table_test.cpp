// The table made at build time converts exactly as iconv's CP932 does, both ways: every
// single byte, every pair of bytes, every code point, and mixed texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "cp932.hpp"
#include "cp932_codec.hpp"
#include "utf8_text.hpp"

namespace korumi::text {
namespace {

const Cp932Codec& iconv_codec() {
    return iconv_cp932_codec();
}
const Cp932Codec& table_codec() {
    return table_cp932_codec();
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// What each converter makes of `in` in one step: the converted start and its length.
struct Step {
    std::size_t length;
    std::string out;
    bool operator==(const Step&) const = default;
};
Step decode(const Cp932Codec& codec, std::string_view in) {
    Step step{0, {}};
    step.length = codec.decode(in, step.out);
    return step;
}
Step encode(const Cp932Codec& codec, std::string_view in) {
    Step step{0, {}};
    step.length = codec.encode(in, step.out);
    return step;
}

TEST(Cp932Table, DecodesEverySingleByteAsIconv) {
    std::size_t characters = 0;
    for (unsigned b = 0; b < 256; ++b) {
        const std::string in(1, static_cast<char>(b));
        const Step expected = decode(iconv_codec(), in);
        EXPECT_EQ(decode(table_codec(), in), expected) << hex(in);
        characters += expected.length;
    }
    EXPECT_GT(characters, 128u);  // ASCII and the half-width katakana at least
}

TEST(Cp932Table, DecodesEveryPairOfBytesAsIconv) {
    std::size_t double_byte = 0;
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            const std::string in{static_cast<char>(lead), static_cast<char>(trail)};
            const Step expected = decode(iconv_codec(), in);
            ASSERT_EQ(decode(table_codec(), in), expected) << hex(in);
            ASSERT_EQ(utf8_from_cp932_lossy(in, utf8_replacement, table_codec()),
                      utf8_from_cp932_lossy(in, utf8_replacement, iconv_codec()))
                << hex(in);
            if (cp932_is_lead(static_cast<unsigned char>(lead)) && expected.length == 2)
                ++double_byte;
        }
    }
    EXPECT_GT(double_byte, 7000u);  // JIS X 0208 alone has more
}

TEST(Cp932Table, EncodesEveryCodePointAsIconv) {
    std::size_t encoded = 0;
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        const std::string in = utf8_of(code);
        const Step expected = encode(iconv_codec(), in);
        ASSERT_EQ(encode(table_codec(), in), expected) << "U+" << std::hex << unsigned{code};
        if (expected.length != 0) ++encoded;
    }
    EXPECT_GT(encoded, 7000u);
}

TEST(Cp932Table, EncodesWhatEveryCodeDecodesToAsIconv) {
    // The characters that have several codes (NEC's and IBM's extensions) take one of them.
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string_view in = cp932_is_lead(static_cast<unsigned char>(lead))
                                            ? std::string_view(code)
                                            : std::string_view(code).substr(0, 1);
            std::string utf8;
            if (iconv_codec().decode(in, utf8) != in.size()) continue;
            ASSERT_EQ(cp932_from_utf8(utf8, table_codec()), cp932_from_utf8(utf8, iconv_codec()))
                << hex(in);
        }
    }
}

TEST(Cp932Table, ReadsUtf8AsIconv) {
    // Every string of one or two bytes, and the sequences of three and four bytes around the
    // edges of what is valid.
    for (unsigned a = 0; a < 256; ++a) {
        const std::string one(1, static_cast<char>(a));
        ASSERT_EQ(encode(table_codec(), one), encode(iconv_codec(), one)) << hex(one);
        for (unsigned b = 0; b < 256; ++b) {
            const std::string two{static_cast<char>(a), static_cast<char>(b)};
            ASSERT_EQ(encode(table_codec(), two), encode(iconv_codec(), two)) << hex(two);
        }
    }
    const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                   0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE3, 0xED,
                                   0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFF};
    for (unsigned char a : edges) {
        for (unsigned char b : edges) {
            for (unsigned char c : edges) {
                const std::string three{static_cast<char>(a), static_cast<char>(b),
                                        static_cast<char>(c)};
                ASSERT_EQ(encode(table_codec(), three), encode(iconv_codec(), three)) << hex(three);
                for (unsigned char d : edges) {
                    const std::string four = three + static_cast<char>(d);
                    ASSERT_EQ(encode(table_codec(), four), encode(iconv_codec(), four))
                        << hex(four);
                }
            }
        }
    }
}

TEST(Cp932Table, ConvertsMixedTextsAsIconv) {
    // Texts of characters mostly, with a byte that is none here and there, through every
    // conversion of the module.
    std::mt19937 random(932);
    const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    const auto byte = [&] { return static_cast<char>(below(256)); };
    std::size_t whole_cp932 = 0;
    std::size_t whole_utf8 = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string bytes;
        std::string utf8;
        const unsigned length = below(24);
        for (unsigned i = 0; i < length; ++i) {
            switch (below(8)) {
                case 0:  // any byte
                    bytes += byte();
                    utf8 += byte();
                    break;
                case 1:
                case 2:  // ASCII and the half-width katakana
                    bytes += static_cast<char>(below(2) ? below(0x80) : 0xA1 + below(0x3F));
                    utf8 += utf8_of(below(2) ? below(0x80) : 0xFF61 + below(0x3F));
                    break;
                case 3:  // any code point of the first plane that is no surrogate
                    utf8 += utf8_of(below(0xD800));
                    bytes += byte();
                    break;
                default:  // a double-byte code, and kana or kanji
                    bytes += static_cast<char>(below(2) ? 0x81 + below(0x1F) : 0xE0 + below(0x1D));
                    bytes += static_cast<char>(0x40 + below(0xBD));
                    utf8 += utf8_of(below(2) ? 0x3041 + below(0xB6) : 0x4E00 + below(0x51A0));
                    break;
            }
        }
        const std::optional<std::string> decoded = utf8_from_cp932(bytes, iconv_codec());
        ASSERT_EQ(utf8_from_cp932(bytes, table_codec()), decoded) << hex(bytes);
        ASSERT_EQ(utf8_from_cp932_lossy(bytes, "?", table_codec()),
                  utf8_from_cp932_lossy(bytes, "?", iconv_codec()))
            << hex(bytes);
        const std::optional<std::string> encoded = cp932_from_utf8(utf8, iconv_codec());
        ASSERT_EQ(cp932_from_utf8(utf8, table_codec()), encoded) << hex(utf8);
        ASSERT_EQ(cp932_from_utf8_lossy(utf8, "?", table_codec()),
                  cp932_from_utf8_lossy(utf8, "?", iconv_codec()))
            << hex(utf8);
        whole_cp932 += decoded.has_value();
        whole_utf8 += encoded.has_value();
    }
    // Some of the texts convert as a whole, some do not.
    EXPECT_GT(whole_cp932, 100u);
    EXPECT_LT(whole_cp932, 4900u);
    EXPECT_GT(whole_utf8, 100u);
    EXPECT_LT(whole_utf8, 4900u);
}

}  // namespace
}  // namespace korumi::text
