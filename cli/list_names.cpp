#include "list_names.hpp"

#include <cstddef>
#include <cstdint>

namespace korumi::cli {
namespace {

// The size of the valid UTF-8 character at `i`, or 0 (overlong forms, surrogates and
// values past U+10FFFF are none).
std::size_t utf8_character(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t size = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + size > text.size() || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < size; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    return size;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t size = utf8_character(text, i);
        if (size == 0) return false;
        i += size;
    }
    return true;
}

void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// "line 3" or, in a list of NUL-ended names, "name 3".
std::string place(char separator, std::size_t number) {
    return (separator == '\n' ? "line " : "name ") + std::to_string(number);
}

// UTF-16 (after its byte-order mark) as UTF-8; false with the problem, which names the
// line where the text breaks off.
bool from_utf16(std::string_view bytes, bool big_endian, char separator, std::string& out,
                std::string& problem) {
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(big_endian ? (a << 8) | b : (b << 8) | a);
    };
    std::size_t number = 1;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        if (i + 1 == bytes.size()) {
            problem = place(separator, number) + " ends in the middle of a UTF-16 character";
            return false;
        }
        std::uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            problem = place(separator, number) + " is not valid UTF-16 (a lone surrogate)";
            return false;
        }
        if (c == static_cast<unsigned char>(separator)) ++number;
        append_utf8(out, c);
    }
    return true;
}

// The text of a Windows list as UTF-8, by its byte-order mark, else UTF-8 when it is
// valid UTF-8, else the ANSI code page line by line.
bool windows_text(std::string_view bytes, char separator, const ListReading& reading,
                  std::string& out, std::string& problem) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        for (std::size_t i = 0, number = 1; i < bytes.size();) {
            const std::size_t size = utf8_character(bytes, i);
            if (size == 0) {
                problem = place(separator, number) +
                          " is not valid UTF-8 (the list begins with UTF-8's byte-order mark)";
                return false;
            }
            if (bytes[i] == separator) ++number;
            i += size;
        }
        out = bytes;
        return true;
    }
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return from_utf16(bytes.substr(2), bytes[0] == '\xFE', separator, out, problem);
    if (valid_utf8(bytes)) {
        out = bytes;
        return true;
    }
    // The separator is the same byte in every ANSI code page, and never the second byte
    // of a double-byte character.
    std::size_t number = 1;
    for (std::size_t start = 0; start <= bytes.size(); ++number) {
        std::size_t end = bytes.find(separator, start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        const std::optional<std::string> text = line.empty() || !reading.from_ansi
                                                    ? std::optional<std::string>(std::string(line))
                                                    : reading.from_ansi(line);
        if (!text) {
            problem = place(separator, number) + " is neither UTF-8 nor text in the ANSI code page";
            return false;
        }
        out += *text;
        if (end < bytes.size()) out += separator;
        start = end + 1;
    }
    return true;
}

}  // namespace

ListNames list_names(std::string_view bytes, char separator, const ListReading& reading) {
    ListNames list;
    std::string decoded;
    std::string_view text = bytes;
    if (reading.windows_text) {
        if (!windows_text(bytes, separator, reading, decoded, list.problem)) return list;
        text = decoded;
    }
    std::size_t number = 1;
    for (std::size_t start = 0; start < text.size(); ++number) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view name = text.substr(start, end - start);
        // No Windows name ends in CR: it is the first half of the line end CR LF.
        if (reading.windows_text && separator == '\n' && name.ends_with('\r'))
            name.remove_suffix(1);
        // A name is given to the system up to its first NUL: one that holds a NUL would
        // open another file than the list names.
        if (name.find('\0') != std::string_view::npos) {
            list.problem = place(separator, number) +
                           " holds a NUL byte (-0 reads a list of "
                           "names that each end with one)";
            list.names.clear();
            return list;
        }
        if (!name.empty()) list.names.emplace_back(name);
        start = end + 1;
    }
    return list;
}

}  // namespace korumi::cli
