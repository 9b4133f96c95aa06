// The owner of an iconv descriptor: the shift state is closed at the end of every
// conversion, and a conversion that iconv lacks is a failure, never an empty text or the
// input passed through.
#include <gtest/gtest.h>

#include "cp932.hpp"
#include "cp932_iconv.hpp"
#include "iconv_converter.hpp"

namespace korumi::text {
namespace {

TEST(IconvConverter, EndsInTheInitialShiftState) {
    // ISO-2022-JP switches to JIS X 0208 for "あ" and must switch back to ASCII at the end.
    IconvConverter converter("ISO-2022-JP", "UTF-8");
    std::string out;
    const std::string_view in = "\xE3\x81\x82";
    ASSERT_EQ(converter.convert(in, out), in.size());
    EXPECT_EQ(out, "\x1B$B\x24\x22\x1B(B");
}

TEST(IconvConverter, StopsWhereTheInputStopsConverting) {
    // The shift state is closed before the stop too, so that a replacement put there is
    // read as ASCII.
    IconvConverter converter("ISO-2022-JP", "UTF-8");
    std::string out;
    const std::string_view in = "a\xE3\x81\x82\xF0\x9F\x98\x80z";  // U+1F600 has no JIS form
    EXPECT_EQ(converter.convert(in, out), 4u);
    EXPECT_EQ(out, "a\x1B$B\x24\x22\x1B(B");
}

TEST(IconvConverter, ConvertsMoreThanItsBufferHolds) {
    IconvConverter converter("UTF-8", "CP932");
    std::string in;
    for (int i = 0; i < 1000; ++i) in += "\x82\xA0";
    std::string out;
    EXPECT_EQ(converter.convert(in, out), in.size());
    std::string expected;
    for (int i = 0; i < 1000; ++i) expected += "\xE3\x81\x82";
    EXPECT_EQ(out, expected);
}

TEST(IconvConverter, AnUnknownEncodingIsReported) {
    EXPECT_THROW(IconvConverter("NO-SUCH-ENCODING", "UTF-8"), ConversionUnavailable);
    EXPECT_THROW(IconvConverter("UTF-8", "NO-SUCH-ENCODING"), ConversionUnavailable);
}

TEST(IconvCp932, WithoutTheConversionEveryCallFails) {
    const IconvCp932Codec missing("NO-SUCH-ENCODING");
    EXPECT_THROW(cp932_from_utf8("abc", missing), ConversionUnavailable);
    EXPECT_THROW(cp932_from_utf8_lossy("abc", "?", missing), ConversionUnavailable);
    EXPECT_THROW(utf8_from_cp932("abc", missing), ConversionUnavailable);
    EXPECT_THROW(utf8_from_cp932_lossy("abc", utf8_replacement, missing), ConversionUnavailable);
}

}  // namespace
}  // namespace korumi::text
