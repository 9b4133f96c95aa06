/*
 * Turns the header's fields into bytes and back, and derives the values that the layout of a MAG
 * file rests on: the padded preamble text, the measures of a line, the copy distances and the
 * section offsets. Preamble text goes through compose_header_text, which fills in the user name,
 * refuses text holding comment_end and then has build_header_text cut and pad; build_header_text
 * itself refuses nothing.
 */
#include "korumi/mag_format.hpp"

#include <utility>

#include "korumi/byte_order.hpp"
#include "korumi/translation.hpp"

namespace korumi {

// The fields fill bytes 0 to 31 without a gap. from_bytes reads the same offsets, so a change to
// one must be made in both.
std::array<std::uint8_t, mag_header_size> MagHeader::to_bytes() const {
    std::array<std::uint8_t, mag_header_size> b{};
    b[0] = header_top;
    b[1] = machine;
    b[2] = machine_flags;
    b[3] = screen_mode;
    put_u16(&b[4], x_start);
    put_u16(&b[6], y_start);
    put_u16(&b[8], x_end);
    put_u16(&b[10], y_end);
    put_u32(&b[12], flag_a_offset);
    put_u32(&b[16], flag_b_offset);
    put_u32(&b[20], flag_b_size);
    put_u32(&b[24], pixel_offset);
    put_u32(&b[28], pixel_size);
    return b;
}

// `b` must have 32 readable bytes. The values are taken as they stand; whether offsets and sizes
// fit the file is left to the caller.
MagHeader MagHeader::from_bytes(const std::uint8_t* b) {
    MagHeader h;
    h.header_top = b[0];
    h.machine = b[1];
    h.machine_flags = b[2];
    h.screen_mode = b[3];
    h.x_start = get_u16(&b[4]);
    h.y_start = get_u16(&b[6]);
    h.x_end = get_u16(&b[8]);
    h.y_end = get_u16(&b[10]);
    h.flag_a_offset = get_u32(&b[12]);
    h.flag_b_offset = get_u32(&b[16]);
    h.flag_b_size = get_u32(&b[20]);
    h.pixel_offset = get_u32(&b[24]);
    h.pixel_size = get_u32(&b[28]);
    return h;
}

// The text cut at a whole character to `most` bytes, padded with blanks to `width`.
static void append_fitted(std::string& out, std::string_view text, std::size_t most,
                          std::size_t width) {
    text = cp932_whole_prefix(text, most);
    out.append(text);
    // `width` must be at least `most`: the subtraction is unsigned and would wrap to a huge count
    // of blanks.
    out.append(width - text.size(), ' ');
}

std::string build_header_text(const MagPreambleFields& fields) {
    std::string text(mag_magic);
    append_fitted(text, fields.machine_code, machine_code_max, machine_code_size);
    text += ' ';
    append_fitted(text, fields.user_name, user_name_max, user_name_size);
    text += ' ';
    // The comment goes in at full length, and no comment_end is added after it here.
    text.append(fields.comment);
    return text;
}

PreambleField field_with_comment_end(const MagPreambleFields& fields) {
    const std::pair<std::string_view, PreambleField> all[] = {
        {fields.machine_code, PreambleField::machine_code},
        {fields.user_name, PreambleField::user_name},
        {fields.comment, PreambleField::comment}};
    // When several fields hold the byte, the first in this order is the one reported.
    for (const auto& [text, field] : all)
        if (text.find(static_cast<char>(comment_end)) != std::string_view::npos) return field;
    return PreambleField::none;
}

namespace {

// comment_end_in_field, as the catalogue's message id.
constexpr const char* comment_end_text =
    KORUMI_N_("the text contains the byte 0x1A, which would end the comment");
// Stops the build if the wording here and comment_end_in_field drift apart.
static_assert(comment_end_in_field == comment_end_text);

}  // namespace

std::string comment_end_refusal(std::string_view field) {
    return fill_pattern("%s: %s", std::string(field), translate(comment_end_text));
}

ComposedHeaderText compose_header_text(const MagPreambleFields& fields,
                                       std::string_view user_when_empty) {
    MagPreambleFields used = fields;
    if (used.user_name.empty()) used.user_name = user_when_empty;
    ComposedHeaderText composed;
    // Checked after the default name is filled in and before the cut, so the default is tested
    // too, and a comment_end that the cut would drop still refuses. On refusal only `refused` is
    // set.
    composed.refused = field_with_comment_end(used);
    if (composed.refused != PreambleField::none) return composed;
    // The same cuts that build_header_text makes, repeated so that the caller learns which names
    // went into the text and whether they were shortened.
    const std::string_view machine = cp932_whole_prefix(used.machine_code, machine_code_max);
    const std::string_view user = cp932_whole_prefix(used.user_name, user_name_max);
    composed.text = build_header_text(used);
    composed.machine_code = machine;
    composed.user_name = user;
    composed.machine_code_cut = machine.size() < used.machine_code.size();
    composed.user_name_cut = user.size() < used.user_name.size();
    return composed;
}

// A unit is 2 bytes and a flag byte covers two units, which is why the stride is a multiple of 4.
// At 4 bits, 5 pixels take 3 bytes, so a stride of 4, 2 units and 1 flag byte. Every depth but 8
// counts as two pixels a byte.
LineGeometry LineGeometry::from_width(std::uint32_t width, unsigned bits_per_pixel) {
    LineGeometry g;
    g.row_bytes = bits_per_pixel == 8 ? width : (width + 1) / 2;
    g.stride = round_up_4(g.row_bytes);
    g.unit_width = g.stride / 2;
    g.flag_width = g.stride / 4;
    return g;
}

// Distances are in units, counted as if the lines were one run: with a stride of 320, a source 2
// lines up and 1 unit left is 2 * 160 + 1 = 321 units back. Entry 0 stays 0, since flag 0 copies
// nothing.
BackDistances back_distance(std::uint32_t stride) {
    BackDistances d{};
    for (std::size_t v = 1; v < position_table.size(); ++v) {
        d[v] = position_table[v].dy * (stride / 2) + position_table[v].dx;
    }
    return d;
}

MagHeader MagHeader::for_sections(std::uint32_t width, std::uint32_t height, bool colours_256,
                                  std::uint32_t palette_entries, std::uint32_t flag_a_size,
                                  std::uint32_t flag_b_size, std::uint32_t pixel_size,
                                  bool two_hundred_lines) {
    MagHeader h;
    h.screen_mode = colours_256 ? screen_mode_256 : 0;
    if (two_hundred_lines) h.screen_mode |= screen_mode_200_lines;
    // The ends are inclusive, 639 for a width of 640. Sides must be 1 to 65536, as 0 would wrap to
    // 65535.
    h.x_end = static_cast<std::uint16_t>(width - 1);
    h.y_end = static_cast<std::uint16_t>(height - 1);
    // Offsets count from the header's first byte, and the sections follow one another without
    // gaps: the palette at 3 bytes an entry (48 for 16 entries), flag_a, flag_b, then the pixel
    // data.
    h.flag_a_offset = static_cast<std::uint32_t>(mag_header_size) + 3 * palette_entries;
    h.flag_b_offset = h.flag_a_offset + flag_a_size;
    h.flag_b_size = flag_b_size;
    h.pixel_offset = h.flag_b_offset + flag_b_size;
    h.pixel_size = pixel_size;
    return h;
}

}  // namespace korumi
