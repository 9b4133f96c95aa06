// The rules of Windows names and of --files-from lists, which the Windows build applies:
// plain text functions, held here on every host.
#include "name_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "list_names.hpp"

namespace korumi::cli {
namespace {

// A pattern has to cover the whole name: "*a*b" fails on "xxaxxbxxc" because the final c is left
// over. "*" may stand for nothing, so "*.bmp" takes ".bmp".
TEST(WildcardMatch, Table) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.bmp", "a.bmp", true},
        {"*.bmp", "a.bmpx", false},
        {"*.bmp", ".bmp", true},
        {"*.bmp", "a.bmp.mag", false},
        {"a?.bmp", "ab.bmp", true},
        {"a?.bmp", "a.bmp", false},
        {"a?.bmp", "abc.bmp", false},
        {"?.bmp", "魔.bmp", true},  // one character of three bytes
        {"??.bmp", "魔.bmp", false},
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b", "xxaxxbxxc", false},
        {"*", "", true},
        {"", "a", false},
        {"*.*", "noext", false},
        {"w*_4bit.bmp", "wizard_61x77_4bit.bmp", true},
        {"🎨?.png", "🎨x.png", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    EXPECT_TRUE(has_wildcards("*.bmp"));
    EXPECT_TRUE(has_wildcards("a?.bmp"));
    EXPECT_FALSE(has_wildcards("sub\\a.bmp"));
}

// Letter case, an extension and blanks or dots after the name do not hide a device. The escapes
// are the UTF-8 forms of superscript 1 and 3, which count as port digits too.
TEST(DeviceName, Table) {
    for (const char* device :
         {"CON", "con.bmp", "Nul.mag", "nul.bmp", "PRN.x.y", "aux", "COM1", "com9.mag", "LPT1.mag",
          "lpt9", "con .bmp", "aux.", "COM\xC2\xB9", "lpt\xC2\xB3.mag"})
        EXPECT_TRUE(is_device_name(device)) << device;
    // Near misses that stay ordinary names: port 0 or 10, no digit, a device name only in the
    // extension, a leading space, and the acute accent, which shares its first UTF-8 byte with the
    // superscripts.
    for (const char* name : {"console.bmp", "com0.mag", "COM10.mag", "lpt", "nul_.bmp", "a.con",
                             " con.bmp", "xcon", "COM\xC2\xB4", ""})
        EXPECT_FALSE(is_device_name(name)) << name;
}

// Dots and blanks go from the end in any mix, but "." and ".." stay, as they name directories.
// "..." is neither, so a caller has to expect an empty result.
TEST(TrailingDots, Table) {
    EXPECT_EQ(without_trailing_dots("a.bmp."), "a.bmp");
    EXPECT_EQ(without_trailing_dots("a.bmp. . "), "a.bmp");
    EXPECT_EQ(without_trailing_dots("a.bmp"), "a.bmp");
    EXPECT_EQ(without_trailing_dots("."), ".");
    EXPECT_EQ(without_trailing_dots(".."), "..");
    EXPECT_EQ(without_trailing_dots("..."), "");
}

// Latin-1 as the ANSI code page, and bytes it is said to have no character for.
std::optional<std::string> latin1(std::string_view bytes) {
    // Converts to UTF-8 byte by byte: below 0x80 a byte stays, from there on it becomes two. For
    // 0xE9 these are 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9, which is é.
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // One byte without a character refuses the whole text, so no half-converted name can come
        // out.
        if (c == 0x81) return std::nullopt;
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

const ListReading windows{true, latin1};

std::string utf16(std::u16string_view text, bool big_endian) {
    // The byte-order mark goes first. Code units are then written without any check, so a lone
    // surrogate in a test passes through as it is.
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t c : text) {
        const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        out += big_endian ? high : low;
        out += big_endian ? low : high;
    }
    return out;
}

using Names = std::vector<std::string>;

TEST(ListNames, WindowsLists) {
    struct Case {
        std::string bytes;
        char separator;
        Names names;
    };
    // Strings with NUL bytes carry their length, as a plain literal would end at the first one.
    // When NUL separates the names, a CR belongs to the name; before a line feed it is dropped.
    // Blank lines give no name.
    const Case cases[] = {
        {"a.bmp\r\nb.bmp\r\n", '\n', {"a.bmp", "b.bmp"}},
        {"\xEF\xBB\xBF"
         "a.bmp\r\n\r\nb.bmp",
         '\n',
         {"a.bmp", "b.bmp"}},
        {utf16(u"a.bmp\r\n魔法.bmp\r\n", false), '\n', {"a.bmp", "魔法.bmp"}},
        {utf16(u"a.bmp\r\n\U0001F3A8.bmp", true), '\n', {"a.bmp", "🎨.bmp"}},
        {"caf\xE9.bmp\r\nb.bmp\r\n", '\n', {"café.bmp", "b.bmp"}},  // not UTF-8: ANSI
        {"café.bmp\n", '\n', {"café.bmp"}},                         // valid UTF-8
        {std::string("a.bmp\0b\r.bmp\0", 13), '\0', {"a.bmp", "b\r.bmp"}},
        {utf16(std::u16string(u"a.bmp\0b.bmp", 11), false), '\0', {"a.bmp", "b.bmp"}},
        {"\xEF\xBB\xBF", '\n', {}},
    };
    for (const Case& c : cases) {
        const ListNames list = list_names(c.bytes, c.separator, windows);
        EXPECT_EQ(list.problem, "") << c.bytes;
        EXPECT_EQ(list.names, c.names) << c.bytes;
    }
}

TEST(ListNames, WhatCannotBeReadIsNamed) {
    struct Case {
        std::string bytes;
        char separator;
        const char* problem;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "a.bmp\r\nb\xE9.bmp\r\n",
         '\n', "line 2 is not valid UTF-8 (the list begins with UTF-8's byte-order mark)"},
        {"a.bmp\r\n\r\nb\x81.bmp\r\n", '\n',
         "line 3 is neither UTF-8 nor text in the ANSI code page"},
        {utf16(u"a.bmp\nb\xD800.bmp\n", false), '\n',
         "line 2 is not valid UTF-16 (a lone surrogate)"},
        {utf16(u"a.bmp\n", true) + "x", '\n', "line 2 ends in the middle of a UTF-16 character"},
        {std::string("a.bmp\nb\0.bmp\n", 13), '\n',
         "line 2 holds a NUL byte (-0 reads a list of names that each end with one)"},
        {std::string("a.bmp\0b\x81", 8), '\0',
         "name 2 is neither UTF-8 nor text in the ANSI code page"},
    };
    for (const Case& c : cases) {
        const ListNames list = list_names(c.bytes, c.separator, windows);
        EXPECT_EQ(list.problem, c.problem) << c.bytes;
        // A list with one bad name gives none of its names, not even the good ones before it.
        EXPECT_TRUE(list.names.empty());
    }
}

// POSIX names are bytes: a CR, a byte-order mark and bytes of no encoding stay.
TEST(ListNames, PosixTakesTheBytes) {
    const ListNames list = list_names(
        "\xEF\xBB\xBF"
        "a.bmp\r\nb\xE9.bmp\n",
        '\n', {});
    EXPECT_EQ(list.problem, "");
    EXPECT_EQ(list.names, (Names{"\xEF\xBB\xBF"
                                 "a.bmp\r",
                                 "b\xE9.bmp"}));
    // A NUL would end the name the system is given: refused, with the line.
    EXPECT_EQ(list_names(std::string("a.bmp\nb\0.bmp\n", 13), '\n', {}).problem,
              "line 2 holds a NUL byte (-0 reads a list of names that each end with one)");
}

}  // namespace
}  // namespace korumi::cli
