// Reading and writing UTF-8 one character at a time, for the converters that do not have
// the C library's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korumi::text {

// The UTF-8 sequence at the start of `rest`: its length, with its code point in `code`;
// 0 when `rest` is empty or does not begin with a valid, complete sequence.
inline std::size_t utf8_sequence(std::string_view rest, char32_t& code) {
    if (rest.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t size = 0;
    char32_t value = 0;
    char32_t least = 0;  // the smallest code point of this length: shorter is overlong
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2, value = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3, value = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4, value = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (rest.size() < size) return 0;
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i) & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    code = value;
    return size;
}

// How many bytes the UTF-8 sequence that starts `rest` (which is not empty) claims by its
// first byte (1 for a stray byte), but no more than `rest` has: what a replacement stands
// for where a conversion stopped.
inline std::size_t utf8_announced_size(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    const std::size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return announced < rest.size() ? announced : rest.size();
}

// Appends the UTF-8 sequence of `code` (a code point up to U+10FFFF).
inline void append_utf8(char32_t code, std::string& out) {
    const auto put = [&](char32_t bits) { out += static_cast<char>(bits); };
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
}

// The UTF-8 sequence of `code`.
inline std::string utf8_of(char32_t code) {
    std::string s;
    append_utf8(code, s);
    return s;
}

}  // namespace korumi::text
