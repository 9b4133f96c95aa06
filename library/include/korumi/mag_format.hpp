// The MAG picture format as this system writes and reads it.
//
// A MAG file is, in this order and without gaps:
//
//   preamble   offset 0   8 bytes  magic         "MAKI02  " (six characters, two blanks)
//              offset 8   4 bytes  machine_code  name of the machine that made the picture
//              offset 12 18 bytes  user_name     name of the author
//              offset 30  any      comment       free text, ended by the first 0x1A at or
//                                                after offset 30
//              (this system writes a blank at 12, the user name of at most 17 bytes from
//              13 padded with blanks to 30, a blank at 31 and the comment from 32)
//   MagHeader  32 bytes at header_top (the byte right after that 0x1A); every offset in
//              it counts from header_top, not from the start of the file
//   palette    3 bytes per entry: green, red, blue
//   flag_a     one bit per stored flag byte (set: the byte is non-zero and is the next
//              byte of flag_b), packed from bit 7 down, padded to an even byte count
//   flag_b     the non-zero stored flag bytes, padded with one 0 to an even count
//   pixels     the units whose flag is 0, 2 bytes each, in picture order
//
// MagHeader, little-endian:
//
//   off size field          meaning                                   written
//    0   1   header_top     start of the header                       0
//    1   1   machine        machine number                            0
//    2   1   machine_flags  machine-dependent flags                   0
//    3   1   screen_mode    bit 7: 256 colours (8 bpp), else 16       0x80 or 0x00
//                           bit 0: 200 lines (pixels twice as tall)
//                           bit 1: 8 colours; bit 2: digital palette
//    4   2   x_start        left edge in pixels                       0
//    6   2   y_start        top edge in lines                         0
//    8   2   x_end          right edge, inclusive                     width - 1
//   10   2   y_end          bottom edge, inclusive                    height - 1
//   12   4   flag_a_offset  position of flag_a                        32 + 3 * palette entries
//   16   4   flag_b_offset  position of flag_b                        flag_a_offset + flag_a size
//   20   4   flag_b_size    bytes of flag_b (even)                    as built
//   24   4   pixel_offset   position of the pixel data                flag_b_offset + flag_b_size
//   28   4   pixel_size     bytes of pixel data (even)                2 * units with flag 0
//
// A line is cut into pixel units of 2 bytes (4 pixels at 16 colours, left pixel in the
// high nibble; 2 pixels at 256 colours). Each unit has a 4-bit flag: 0 takes the next
// unit of the pixel data, 1..15 repeat the unit dx units left and dy lines up (position
// table below). Units 2k and 2k+1 share flag byte k (even unit in the high nibble). Every
// line of flag bytes is stored XORed with the true flag bytes of the line above.
//
// Stored lines are aligned to whole flag bytes: at 16 colours a flag byte covers 8 pixels
// and a line runs from x_start rounded down to a multiple of 8 up to x_end rounded up to
// one less than a multiple of 8; at 256 colours the same with 4. This system writes
// x_start 0, so its lines begin at the picture's left edge; other writers' may not.
// Bits 0 to 2 of screen_mode describe the screen the picture was made for; they change
// neither the pixels nor the palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korumi/cp932_chars.hpp"
#include "korumi/export.hpp"

namespace korumi {

inline constexpr std::string_view mag_magic = "MAKI02  ";
inline constexpr std::size_t magic_size = 8;
inline constexpr std::size_t machine_code_size = 4;
inline constexpr std::size_t user_name_size = 18;
inline constexpr std::size_t comment_offset = 30;  // magic + machine_code + user_name
inline constexpr std::uint8_t comment_end = 0x1A;
inline constexpr std::size_t mag_header_size = 32;

inline constexpr std::uint8_t screen_mode_256 = 0x80;        // bit 7: 256 colours, 8 bits per pixel
inline constexpr std::uint8_t screen_mode_200_lines = 0x01;  // bit 0: pixels twice as tall
inline constexpr std::uint8_t screen_mode_8_colours = 0x02;  // bit 1: an 8-colour screen
inline constexpr std::uint8_t screen_mode_digital = 0x04;    // bit 2: digital palette

// Every block is addressed with 16-bit offsets, and every single read or write moves at
// most this many bytes.
inline constexpr std::uint32_t block_limit = 65535;
// Data up to this size is held in one block; larger intermediate data goes through
// temporary files (encoder) or is read line by line (decoder).
inline constexpr std::uint32_t in_memory_limit = 32767;
// The line window holds the 16 lines a copy position can reach and the current line.
inline constexpr std::uint32_t window_lines = 17;

struct KORUMI_API MagHeader {
    std::uint8_t header_top = 0;
    std::uint8_t machine = 0;
    std::uint8_t machine_flags = 0;
    std::uint8_t screen_mode = 0;
    std::uint16_t x_start = 0;
    std::uint16_t y_start = 0;
    std::uint16_t x_end = 0;
    std::uint16_t y_end = 0;
    std::uint32_t flag_a_offset = 0;
    std::uint32_t flag_b_offset = 0;
    std::uint32_t flag_b_size = 0;
    std::uint32_t pixel_offset = 0;
    std::uint32_t pixel_size = 0;

    bool colours_256() const { return (screen_mode & screen_mode_256) != 0; }
    // Reported only: the decoded pixels and palette are the same with or without them.
    bool two_hundred_lines() const { return (screen_mode & screen_mode_200_lines) != 0; }
    bool eight_colours() const { return (screen_mode & screen_mode_8_colours) != 0; }
    bool digital_palette() const { return (screen_mode & screen_mode_digital) != 0; }
    // Width and height are computed in 16 bits, as the format defines them.
    std::uint16_t width() const { return static_cast<std::uint16_t>(x_end - x_start + 1); }
    std::uint16_t height() const { return static_cast<std::uint16_t>(y_end - y_start + 1); }

    // The header of a picture whose sections follow each other without gaps:
    // `palette_entries` entries, then flag_a, flag_b and the pixel data.
    static MagHeader for_sections(std::uint32_t width, std::uint32_t height, bool colours_256,
                                  std::uint32_t palette_entries, std::uint32_t flag_a_size,
                                  std::uint32_t flag_b_size, std::uint32_t pixel_size,
                                  bool two_hundred_lines = false);

    std::array<std::uint8_t, mag_header_size> to_bytes() const;
    static MagHeader from_bytes(const std::uint8_t* bytes);
};

// The most bytes of a text that build_header_text writes into each fixed field: the
// machine code's 4, and 17 of the user name's 18, since the blank before the user name
// takes byte 12 and an 18th byte would lie at byte 30, where readers take the comment from.
inline constexpr std::size_t machine_code_max = machine_code_size;
inline constexpr std::size_t user_name_max = user_name_size - 1;

// The text fields at the start of the file, as separate values, in CP932.
struct MagPreambleFields {
    std::string_view machine_code;  // cut to machine_code_max bytes, padded to 4
    std::string_view user_name;     // cut to user_name_max bytes, padded to 18
    std::string_view comment;       // any length, without 0x1A
};

// "MAKI02  ", the machine code cut to 4 bytes and padded to 4 with blanks, a blank, the
// user name cut to 17 bytes and padded to 18 with blanks, a blank, the comment: the header
// text that every front end hands to the encoder. A text is cut between two CP932
// characters, never inside one (cp932_whole_prefix), so a double-byte character that does
// not fit whole is left out whole and its place padded. Texts that fit are written as they
// are: a user name of at most 17 bytes gives the same bytes as it always did.
KORUMI_API std::string build_header_text(const MagPreambleFields& fields);

// The first of the fields that holds the byte 0x1A. The encoder writes the header text
// unchanged before the 0x1A that ends the comment, so the same byte inside a field would
// end the comment early and the file could not be read back: the front ends refuse such
// texts (compose_header_text) before they compose the header.
enum class PreambleField : std::uint8_t { none, machine_code, user_name, comment };
KORUMI_API PreambleField field_with_comment_end(const MagPreambleFields& fields);

// Why a field holding 0x1A is refused.
inline constexpr std::string_view comment_end_in_field =
    "the text contains the byte 0x1A, which would end the comment";
// The one message of that refusal, under the name each front end gives the field
// ("--memo", "comment", "\"Comment\""): "NAME: the text contains the byte 0x1A, ...".
KORUMI_API std::string comment_end_refusal(std::string_view field);

// The user name that the command-line tool and the page write when none is given.
inline constexpr std::string_view default_user_name = "KAPRONE";

// The header text composed from the three texts a user types (already in CP932), or the
// field that cannot go in; and what of the two fixed fields went in, so that a front end
// can say that a text was cut.
struct ComposedHeaderText {
    using Field = PreambleField;
    std::string text;             // complete when `refused` is none
    Field refused = Field::none;  // field_with_comment_end of the fields
    // The machine code and the user name as written (whole characters, without the blanks
    // that pad them; the user name `user_when_empty` when none was given), and whether
    // that is less than was given.
    std::string machine_code;
    std::string user_name;
    bool machine_code_cut = false;
    bool user_name_cut = false;
};

// build_header_text of the fields, the user name `user_when_empty` when it is empty
// (default_user_name, as the tool and the page write it; the Qt plugin gives ""); nothing
// but `refused` when a field holds the byte 0x1A, even in a part that would be cut off.
// The one composition of the header texts for every front end.
KORUMI_API ComposedHeaderText compose_header_text(
    const MagPreambleFields& fields, std::string_view user_when_empty = default_user_name);

// Line geometry. The MAG line is the BMP row rounded up to whole 4-byte groups.
struct KORUMI_API LineGeometry {
    std::uint32_t row_bytes = 0;   // bytes of one BMP row without padding
    std::uint32_t stride = 0;      // row_bytes rounded up to a multiple of 4
    std::uint32_t unit_width = 0;  // stride / 2: pixel units per line
    std::uint32_t flag_width = 0;  // stride / 4: flag bytes per line

    static LineGeometry from_width(std::uint32_t width, unsigned bits_per_pixel);
};

inline constexpr std::uint32_t round_up_4(std::uint32_t n) {
    return n + ((4 - n % 4) % 4);
}

// Bytes of flag_a for n stored flag bytes: one bit each, rounded up to whole bytes and
// then to an even count.
inline constexpr std::uint64_t flag_a_size_for(std::uint64_t flag_bytes) {
    std::uint64_t bytes = (flag_bytes + 7) / 8;
    return bytes + (bytes & 1);
}

// The fifteen copy positions: flag v repeats the unit dx[v] units left, dy[v] lines up.
struct CopyPosition {
    std::uint8_t dx;
    std::uint8_t dy;
};
inline constexpr std::array<CopyPosition, 16> position_table = {{
    {0, 0},  // flag 0: the next unit of the pixel data
    {1, 0},
    {2, 0},
    {4, 0},
    {0, 1},
    {1, 1},
    {0, 2},
    {1, 2},
    {2, 2},
    {0, 4},
    {1, 4},
    {2, 4},
    {0, 8},
    {1, 8},
    {2, 8},
    {0, 16},
}};

// The order in which both encoders try the copy positions; the first equal one wins.
inline constexpr std::array<std::uint8_t, 15> search_order = {1, 4,  5,  6,  7,  9, 10, 2,
                                                              8, 11, 12, 13, 14, 3, 15};

// Distance in pixel units from a unit back to the source of flag v, counted through the
// line window line after line: dy(v) * unit_width + dx(v). Entry 0 is 0.
using BackDistances = std::array<std::uint32_t, 16>;
KORUMI_API BackDistances back_distance(std::uint32_t stride);

// Level written into the palette: a non-zero level gets its low four bits set.
inline constexpr std::uint8_t level_fill(std::uint8_t level) {
    return level == 0 ? 0 : static_cast<std::uint8_t>(level | 0x0F);
}

// The flag of unit x of a line: the first copy position in search order that lies inside
// the picture (y is the line's number) and holds the same two bytes; 0 when none does.
// line_at(dy) gives the line dy lines up, line_at(0) the line itself.
template <typename LineAt>
std::uint8_t unit_flag(LineAt&& line_at, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* unit = line_at(0u) + 2 * std::size_t{x};
    for (const std::uint8_t v : search_order) {
        const CopyPosition p = position_table[v];
        if (p.dx > x || p.dy > y) continue;
        const std::uint8_t* source = line_at(unsigned{p.dy}) + 2 * std::size_t{x - p.dx};
        if (source[0] == unit[0] && source[1] == unit[1]) return v;
    }
    return 0;
}

}  // namespace korumi
