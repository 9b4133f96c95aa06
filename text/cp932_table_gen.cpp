// Writes cp932_table_data.cpp (see cp932_table_data.hpp) from iconv's CP932 of the host it
// runs on: every single byte and every pair of bytes that decodes to one character, the
// other way round the inverse of that, and the few characters that iconv encodes although
// no code decodes to them.
//
//   cp932_table_gen OUTPUT.cpp
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "iconv_converter.hpp"
#include "utf8_text.hpp"

namespace {

using korumi::text::IconvConverter;
using korumi::text::utf8_of;

struct Failure : std::exception {
    explicit Failure(std::string why) : message(std::move(why)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
};

// The one code point that `in` (all of it) decodes to, or -1.
long decode_one(const std::string& in) {
    IconvConverter decoder("UTF-8", "CP932");
    std::string out;
    if (decoder.convert(in, out) != in.size()) return -1;
    char32_t code = 0;
    if (korumi::text::utf8_sequence(out, code) != out.size() || out.empty())
        throw Failure("a CP932 code that is not one character");
    return static_cast<long>(code);
}

// Of several codes of one character, the one its encoding gives: not one of the NEC
// selection of IBM extensions (lead bytes 0xED and 0xEE) while there is another, and
// otherwise the lowest.
unsigned preferred(const std::vector<unsigned>& codes) {
    const auto nec_selected = [](unsigned code) { return code >> 8 == 0xED || code >> 8 == 0xEE; };
    unsigned best = codes.front();
    for (unsigned code : codes) {
        if (nec_selected(best) != nec_selected(code) ? nec_selected(best) : code < best)
            best = code;
    }
    return best;
}

struct Encoding {
    unsigned code;
    unsigned size;
};

void generate(const char* path) {
    long single[256];
    std::vector<std::pair<unsigned, char32_t>> pairs;  // ordered by code
    std::map<char32_t, std::vector<unsigned>> codes_of;
    for (unsigned lead = 0; lead < 256; ++lead) {
        single[lead] = decode_one(std::string(1, static_cast<char>(lead)));
        if (single[lead] >= 0) {
            codes_of[static_cast<char32_t>(single[lead])].push_back(lead);
            continue;
        }
        for (unsigned trail = 0; trail < 256; ++trail) {
            const long code = decode_one({static_cast<char>(lead), static_cast<char>(trail)});
            if (code < 0) continue;
            if (code > 0xFFFF) throw Failure("a double-byte character beyond U+FFFF");
            const unsigned both = lead << 8 | trail;
            pairs.emplace_back(both, static_cast<char32_t>(code));
            codes_of[static_cast<char32_t>(code)].push_back(both);
        }
    }
    std::map<char32_t, Encoding> encoding;
    for (const auto& [unicode, codes] : codes_of) {
        const unsigned code = preferred(codes);
        encoding[unicode] = {code, code > 0xFF ? 2u : 1u};
    }
    IconvConverter encoder("CP932", "UTF-8");
    for (char32_t unicode = 0; unicode <= 0x10FFFF; ++unicode) {
        if ((unicode >= 0xD800 && unicode <= 0xDFFF) || codes_of.count(unicode)) continue;
        const std::string in = utf8_of(unicode);
        std::string out;
        if (encoder.convert(in, out) != in.size()) continue;
        if (out.size() > 2) throw Failure("a character encoded in more than two bytes");
        unsigned code = 0;
        for (char c : out) code = code << 8 | static_cast<unsigned char>(c);
        encoding[unicode] = {code, static_cast<unsigned>(out.size())};
    }

    std::ofstream file(path);
    file << "// Written by cp932_table_gen from iconv's CP932.\n"
            "#include \"cp932_table_data.hpp\"\n\n"
            "namespace korumi::text::cp932_table {\n\n"
            "const std::int32_t single_byte[256] = {\n";
    for (unsigned b = 0; b < 256; ++b)
        file << "    " << (single[b] < 0 ? std::string("none") : std::to_string(single[b]))
             << ",\n";
    file << "};\n\nconst DoubleByte double_byte[] = {\n";
    for (const auto& [code, unicode] : pairs)
        file << "    {" << code << ", " << static_cast<unsigned long>(unicode) << "},\n";
    file << "};\nconst std::size_t double_byte_count = " << pairs.size()
         << ";\n\nconst Encoding encoding[] = {\n";
    for (const auto& [unicode, e] : encoding)
        file << "    {" << static_cast<unsigned long>(unicode) << ", " << e.code << ", " << e.size
             << "},\n";
    file << "};\nconst std::size_t encoding_count = " << encoding.size()
         << ";\n\n}  // namespace korumi::text::cp932_table\n";
    if (!file.flush()) throw Failure(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cp932_table_gen OUTPUT.cpp\n");
        return 2;
    }
    try {
        generate(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cp932_table_gen: %s\n", e.what());
        return 1;
    }
    return 0;
}
