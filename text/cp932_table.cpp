// CP932 from tables made at build time from iconv's CP932, for targets whose C library has
// no CP932 of its own.
#include <algorithm>

#include "cp932_codec.hpp"
#include "cp932_table_data.hpp"
#include "utf8_text.hpp"

namespace korumi::text {
namespace {

// Looks characters up in the generated tables. Both binary searches rely on the tables' order, by
// code for decoding and by code point for encoding. The object has no state of its own.
class TableCp932 final : public Cp932Codec {
public:
    std::size_t decode(std::string_view cp932, std::string& out) const override {
        using namespace cp932_table;
        const DoubleByte* const end = double_byte + double_byte_count;
        std::size_t i = 0;
        while (i < cp932.size()) {
            const auto lead = static_cast<unsigned char>(cp932[i]);
            // Single bytes go first: `none` means the byte is no character alone and can only
            // begin a pair.
            if (single_byte[lead] != none) {
                append_utf8(static_cast<char32_t>(single_byte[lead]), out);
                ++i;
                continue;
            }
            // A first byte with nothing after it stays unconsumed, so the returned length points
            // at it.
            if (i + 1 == cp932.size()) break;
            // The pair becomes one number, as in the table: 0x82 0xA0 is looked up as 0x82A0.
            const auto code =
                static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>(cp932[i + 1]));
            const DoubleByte* found = std::lower_bound(
                double_byte, end, code,
                [](const DoubleByte& entry, std::uint16_t wanted) { return entry.code < wanted; });
            // lower_bound gives the first entry not below the code, which may be a different one,
            // so equality has to be checked too.
            if (found == end || found->code != code) break;
            append_utf8(found->unicode, out);
            i += 2;
        }
        return i;
    }

    std::size_t encode(std::string_view utf8, std::string& out) const override {
        using namespace cp932_table;
        const Encoding* const end = encoding + encoding_count;
        std::size_t i = 0;
        while (i < utf8.size()) {
            char32_t unicode = 0;
            const std::size_t size = utf8_sequence(utf8.substr(i), unicode);
            if (size == 0) break;
            const Encoding* found = std::lower_bound(
                encoding, end, unicode,
                [](const Encoding& entry, char32_t wanted) { return entry.unicode < wanted; });
            if (found == end || found->unicode != unicode) break;
            // The high byte goes out first, as CP932 puts the lead byte before the trail byte. An
            // entry of size 0 writes nothing, yet its UTF-8 bytes still count as converted.
            if (found->size == 2) out += static_cast<char>(found->code >> 8);
            if (found->size >= 1) out += static_cast<char>(found->code & 0xFF);
            i += size;
        }
        return i;
    }
};

}  // namespace

const Cp932Codec& table_cp932_codec() {
    static const TableCp932 codec;
    return codec;
}

}  // namespace korumi::text
