#include "display_text.hpp"

#include <cstdint>
#include <cstdio>

#include "cp932.hpp"
#include "locale_cp932.hpp"
#include "utf8_text.hpp"

namespace korumi::text {
namespace {

bool is_c0_or_del(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

std::string hex_escape(unsigned char c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", unsigned{c});
    return buffer;
}

// "\t", "\n", "\r" by name, every other control byte as "\xNN".
std::string control_escape(unsigned char c) {
    switch (c) {
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        default:
            return hex_escape(c);
    }
}

struct Utf8Char {
    std::size_t size = 0;  // 0: the bytes do not begin with a valid sequence
    std::uint32_t code = 0;
};

// The UTF-8 sequence at the start of `rest` (which is not empty).
Utf8Char utf8_char(std::string_view rest) {
    char32_t code = 0;
    const std::size_t size = text::utf8_sequence(rest, code);
    return {size, static_cast<std::uint32_t>(code)};
}

bool is_c1(std::uint32_t code) {
    return code >= 0x80 && code <= 0x9F;
}

// Bytes of the CP932 character that starts `rest`: the lead bytes 0x81-0x9F and 0xE0-0xFC
// begin a double-byte character, whose second byte is 0x40 or more.
std::size_t shown_char_size(std::string_view rest) {
    // A lead byte before a control character stands alone: the control is escaped.
    const bool double_byte = text::cp932_is_lead(static_cast<unsigned char>(rest[0]));
    return double_byte && rest.size() >= 2 && static_cast<unsigned char>(rest[1]) >= 0x40 ? 2 : 1;
}

}  // namespace

std::string shown_name(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (is_c0_or_del(c)) {
            out += control_escape(c);
            ++i;
            continue;
        }
        const Utf8Char ch = utf8_char(bytes.substr(i));
        if (ch.size == 0) {  // not UTF-8: kept, unless it could act as an 8-bit C1 control
            out += c >= 0x80 && c <= 0x9F ? hex_escape(c) : std::string(1, bytes[i]);
            ++i;
            continue;
        }
        if (is_c1(ch.code)) {
            for (std::size_t k = 0; k < ch.size; ++k)
                out += hex_escape(static_cast<unsigned char>(bytes[i + k]));
        } else {
            out.append(bytes.substr(i, ch.size));
        }
        i += ch.size;
    }
    return out;
}

std::string shown_cp932(std::string_view cp932) {
    std::string out;
    std::size_t run = 0;  // start of the text not yet converted
    for (std::size_t i = 0; i < cp932.size();) {
        const auto c = static_cast<unsigned char>(cp932[i]);
        if (!is_c0_or_del(c)) {
            i += shown_char_size(cp932.substr(i));
            continue;
        }
        out += cp932_to_locale(cp932.substr(run, i - run));
        out += control_escape(c);
        run = ++i;
    }
    return out + cp932_to_locale(cp932.substr(run));
}

bool is_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Char ch = utf8_char(bytes.substr(i));
        if (ch.size == 0) return false;
        i += ch.size;
    }
    return true;
}

std::string json_string(std::string_view bytes) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Char ch = utf8_char(bytes.substr(i));
        if (ch.size == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
            continue;
        }
        if (ch.code == '"' || ch.code == '\\') {
            out += '\\';
            out += static_cast<char>(ch.code);
        } else if (ch.code == '\n') {
            out += "\\n";
        } else if (ch.code == '\r') {
            out += "\\r";
        } else if (ch.code == '\t') {
            out += "\\t";
        } else if (ch.code < 0x20 || ch.code == 0x7F || is_c1(ch.code)) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned{ch.code});
            out += buffer;
        } else {
            out.append(bytes.substr(i, ch.size));
        }
        i += ch.size;
    }
    return out + "\"";
}

std::string_view trim_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string hex_bytes(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        out += digits[u >> 4];
        out += digits[u & 0x0F];
    }
    return out;
}

}  // namespace korumi::text
