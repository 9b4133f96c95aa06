/*
 * Converts text between CP932 and UTF-8 on top of a codec that turns only the longest convertible
 * start of its input and returns that length. Two shared helpers build whole conversions from such
 * a step: the strict one gives up at the first stop, the lossy one puts in a replacement and
 * resumes. The public overloads without a codec pass on the one chosen at build time.
 */
#include "cp932.hpp"

#include "cp932_codec.hpp"
#include "korumi/cp932_chars.hpp"
#include "utf8_text.hpp"

namespace korumi::text {
namespace {

using Step = std::size_t (Cp932Codec::*)(std::string_view, std::string&) const;

std::optional<std::string> convert_all(std::string_view in, const Cp932Codec& codec, Step step) {
    std::string out;
    // A short count means a bad or cut-off character, so the part already in `out` is dropped
    // rather than returned.
    if ((codec.*step)(in, out) != in.size()) return std::nullopt;
    return out;
}

std::string convert_lossy(std::string_view in, std::string_view replacement,
                          const Cp932Codec& codec, Step step,
                          std::size_t (*skip)(std::string_view)) {
    // `skip`: how many input bytes a replacement stands for, where the converter stopped.
    std::string out;
    // Each round appends a converted run, then one replacement. `skip` must return 1 to in.size():
    // 0 would loop forever, more would overrun the view. With "?", "a", U+1F600, "b" going to
    // CP932 gives "a?b", the four bytes of the emoji skipped as one.
    while (!in.empty()) {
        in.remove_prefix((codec.*step)(in, out));
        if (in.empty()) break;
        out += replacement;
        in.remove_prefix(skip(in));
    }
    return out;
}

}  // namespace

// The library's lead-byte rule, the one the header texts are cut by.
bool cp932_is_lead(unsigned char byte) {
    // The qualifier is needed: unqualified, the name would find this function and recurse.
    return korumi::cp932_is_lead(byte);
}

std::size_t cp932_char_size(std::string_view rest) {
    return korumi::cp932_char_size(rest);
}

std::string cp932_upper_ascii(std::string_view bytes) {
    std::string out(bytes);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (cp932_is_lead(byte)) {
            // Bytes 0x83 0x61 0x61 become 0x83 0x61 0x41: only the last is a letter. A lead byte
            // at the very end just ends the loop.
            ++i;  // the trail byte may fall in the ASCII letter range
        } else if (byte >= 'a' && byte <= 'z') {
            out[i] = static_cast<char>(byte - 'a' + 'A');
        }
    }
    return out;
}

bool utf8_is_valid(std::string_view bytes) {
    char32_t code = 0;
    while (!bytes.empty()) {
        const std::size_t size = utf8_sequence(bytes, code);
        // Size 0 marks an invalid sequence; an empty text is valid.
        if (size == 0) return false;
        bytes.remove_prefix(size);
    }
    return true;
}

std::optional<std::string> cp932_from_utf8(std::string_view utf8, const Cp932Codec& codec) {
    return convert_all(utf8, codec, &Cp932Codec::encode);
}

std::string cp932_from_utf8_lossy(std::string_view utf8, std::string_view replacement,
                                  const Cp932Codec& codec) {
    return convert_lossy(utf8, replacement, codec, &Cp932Codec::encode, utf8_announced_size);
}

std::optional<std::string> utf8_from_cp932(std::string_view cp932, const Cp932Codec& codec) {
    return convert_all(cp932, codec, &Cp932Codec::decode);
}

std::string utf8_from_cp932_lossy(std::string_view cp932, std::string_view replacement,
                                  const Cp932Codec& codec) {
    return convert_lossy(cp932, replacement, codec, &Cp932Codec::decode, cp932_char_size);
}

std::optional<std::string> cp932_from_utf8(std::string_view utf8) {
    return cp932_from_utf8(utf8, cp932_codec());
}

std::string cp932_from_utf8_lossy(std::string_view utf8, std::string_view replacement) {
    return cp932_from_utf8_lossy(utf8, replacement, cp932_codec());
}

std::optional<std::string> utf8_from_cp932(std::string_view cp932) {
    return utf8_from_cp932(cp932, cp932_codec());
}

std::string utf8_from_cp932_lossy(std::string_view cp932, std::string_view replacement) {
    return utf8_from_cp932_lossy(cp932, replacement, cp932_codec());
}

bool cp932_fits(std::string_view utf8, std::size_t max_bytes) {
    const std::optional<std::string> bytes = cp932_from_utf8(utf8);
    // Counts CP932 bytes, not UTF-8 ones: "a" plus U+3042 is 4 bytes in UTF-8 but fits 3 here.
    // Unconvertible text never fits.
    return bytes && bytes->size() <= max_bytes;
}

const Cp932Codec& cp932_codec() {
#if defined(_WIN32)
    // Windows is tested first, so KORUMI_CP932_TABLE has no effect there.
    return windows_cp932_codec();
#elif defined(KORUMI_CP932_TABLE)
    return table_cp932_codec();
#else
    return iconv_cp932_codec();
#endif
}

}  // namespace korumi::text
