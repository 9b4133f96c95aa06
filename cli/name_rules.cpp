/*
 * Judges and trims names purely as text, without asking the file system. Matching steps through
 * both strings by whole characters with character_size() and folds no case, while the device test
 * folds it itself with upper_ascii(). The view that without_trailing_dots() returns can point into
 * its argument, whose text must outlive it.
 */
#include "name_rules.hpp"

#include <array>
#include <cctype>
#include <cstddef>

namespace korumi::cli {
namespace {

// The length of the UTF-8 character that starts at `i` (1 for a byte that starts none).
std::size_t character_size(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone sets the length: 0xE3 gives 3, a stray 0x81 gives 1.
    const std::size_t size = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A character cut off or broken counts as one byte, so a walk keeps moving and never steps
    // past the end.
    if (i + size > text.size()) return 1;
    for (std::size_t k = 1; k < size; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    return size;
}

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    // toupper() is undefined for negative values, which a plain char may hold for UTF-8 bytes.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool has_wildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
    // The classic walk with one way back: the last "*" seen, and where in `name` its run
    // would end next.
    std::size_t p = 0, n = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            // The run starts out empty and grows only when what follows fails to match.
            resume = n;
            continue;
        }
        const std::size_t here = character_size(name, n);
        if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += here;
            continue;
        }
        if (p < pattern.size()) {
            const std::size_t wanted = character_size(pattern, p);
            if (pattern.substr(p, wanted) == name.substr(n, here)) {
                p += wanted;
                n += here;
                continue;
            }
        }
        if (star == std::string_view::npos) return false;
        // The last "*" takes one more character and the rest of the pattern is tried again. "*ab"
        // on "aab" fails at the second "a", resumes there and matches. Earlier stars need no
        // retry, as the last one can take whatever they would.
        p = star + 1;
        resume += character_size(name, resume);
        n = resume;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string_view without_trailing_dots(std::string_view last_part) {
    if (last_part == "." || last_part == "..") return last_part;
    // "a. ." becomes "a", and a name of nothing but dots and spaces becomes empty.
    const std::size_t end = last_part.find_last_not_of(". ");
    return end == std::string_view::npos ? std::string_view() : last_part.substr(0, end + 1);
}

bool is_device_name(std::string_view last_part) {
    // The cut is at the first dot, so "nul.tar.gz" leaves "nul"; the spaces before that dot go
    // next.
    std::string_view base = last_part.substr(0, last_part.find('.'));
    const std::size_t end = base.find_last_not_of(' ');
    base = end == std::string_view::npos ? std::string_view() : base.substr(0, end + 1);
    const std::string name = upper_ascii(base);
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") return true;
    if (!name.starts_with("COM") && !name.starts_with("LPT")) return false;
    // The prefix test ensures three characters. "COM" leaves an empty rest and "COM10" one of two
    // bytes, and neither is a device.
    const std::string_view digit = std::string_view(name).substr(3);
    // Each superscript is two bytes in UTF-8, so the one-byte test below cannot find it.
    constexpr std::array<std::string_view, 3> superscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
    for (std::string_view s : superscripts)
        if (digit == s) return true;
    return false;
}

}  // namespace korumi::cli
