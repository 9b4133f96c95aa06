/*
 * Turns the facts gathered about each file into the report of korumi info, as text or as JSON.
 * Both public functions go through the files in order and pick a builder by kind, and each builder
 * appends to a string it returns, so nothing is shared between calls. They differ on files that
 * could not be described: the text leaves them out, the JSON keeps an object with the error. The
 * JSON builders return members without braces, which facts_as_json adds around them together with
 * the file name.
 */
#include "info_format.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "cp932.hpp"
#include "display_text.hpp"
#include "locale_cp932.hpp"

namespace korumi::cli {
namespace {

// The comment as kept by the library, without a lead byte whose second byte was cut off,
// and how many bytes of the whole comment that leaves out.
struct KeptComment {
    // A view into the MagInfo's own comment, valid only as long as that object lives.
    std::string_view text;
    std::uint64_t left_out = 0;
};

KeptComment kept_comment(const MagInfo& mag) {
    std::string_view text = mag.comment;
    // Only a comment the library cut short can have lost half a character here; a lone lead byte
    // at the end of a complete comment is the file's own and stays.
    if (mag.comment_size > text.size()) {
        std::size_t i = 0;
        // The scan has to start at the front, because a second byte may have the value of a lead
        // byte and cannot be told apart from the end. With the bytes 41 82 kept of a comment of 5,
        // i stops at 1: the text is "A" and left_out is 5 - 1 = 4.
        while (i < text.size()) {
            const bool double_byte = text::cp932_is_lead(static_cast<unsigned char>(text[i]));
            if (double_byte && i + 1 == text.size()) break;
            i += double_byte ? 2 : 1;
        }
        text = text.substr(0, i);
    }
    // Taking the larger size keeps the unsigned subtraction below from wrapping should
    // comment_size be less than what was kept.
    const std::uint64_t whole = std::max<std::uint64_t>(mag.comment_size, mag.comment.size());
    return {text, whole - text.size()};
}

// A value without a name here is shown as its number.
std::string compression_name(std::uint32_t compression) {
    switch (compression) {
        case 0:
            return "none";
        case 1:
            return "RLE8";
        case 2:
            return "RLE4";
        case 3:
            return "bit fields";
        default:
            return std::to_string(compression);
    }
}

std::uint32_t mag_colours(const FileFacts& f) {
    return f.mag.header.colours_256() ? 256 : 16;
}

// The MAG's size as a fraction of the BMP's, 0 when the BMP size is 0 so that nothing is divided
// by it. 30000 of 120000 bytes gives 0.25, shown as 25.0% in the text and 0.2500 in the JSON.
double ratio(const FileFacts& f) {
    return f.mag.bmp_size
               ? static_cast<double>(f.mag.file_size) / static_cast<double>(f.mag.bmp_size)
               : 0;
}

// Output past 255 characters is cut off, so only numbers and short fixed words go through here;
// names, reasons and comments are appended with +. The pattern is an ordinary parameter, so
// argument types have to be matched to it by hand, hence the casts and unsigned{} at the calls.
std::string format(const char* pattern, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// The screen the picture was made for, by bits 0 to 2 of screen_mode; "none" when none is set.
std::string screen_mode_text(const MagHeader& h) {
    std::string out;
    const auto add = [&out](bool set, const char* name) {
        if (!set) return;
        if (!out.empty()) out += ", ";
        out += name;
    };
    add(h.two_hundred_lines(), "200 lines (pixels twice as tall)");
    add(h.eight_colours(), "8 colours");
    add(h.digital_palette(), "digital palette");
    return out.empty() ? "none" : out;
}

// What becomes of the palette levels in the MAG file that tomag writes.
const char* const levels_line =
    "  levels       each non-zero level gets its low four bits set in the MAG file, so it\n"
    "               comes back up to 15 higher (--exact-levels keeps them as they are)\n";

std::string bmp_text(const FileFacts& f) {
    const BmpInfo& b = f.bmp;
    std::string out = text::shown_name(f.file) + ": BMP\n";
    out += format("  width        %d\n  height       %d\n", b.width, b.height);
    out += format("  bit depth    %u\n", unsigned{b.bit_count});
    out += "  compression  " + compression_name(b.compression) + "\n";
    out += format("  palette      %u colours\n", b.colours);
    out += std::string("  convertible  ") +
           (b.convertible.ok() ? "yes" : std::string("no: ") + b.convertible.text()) + "\n";
    // tool_bits is a depth: 4 gives 1 << 4 = 16 colours and 8 gives 256.
    if (f.tool_bits != 0)
        out += format("  korumi tomag reads it: to %u colours\n", 1u << f.tool_bits);
    if (!f.tool_reason.empty()) out += "  korumi tomag refuses it: " + f.tool_reason + "\n";
    // The note on levels matters only if tomag would write a MAG file, by either of its two
    // readers.
    if (b.convertible.ok() || f.tool_bits != 0) out += levels_line;
    return out;
}

std::string mag_text(const FileFacts& f) {
    const MagHeader& h = f.mag.header;
    // These fields hold CP932 bytes from the file, so they are trimmed and converted for display
    // before they join the line.
    const auto shown = [](std::string_view t) { return text::shown_cp932(text::trim_blanks(t)); };
    const KeptComment comment = kept_comment(f.mag);
    std::string out = text::shown_name(f.file) + ": MAG\n";
    // Said first: what follows is only what the header claims.
    if (!f.damaged.empty()) out += "  damaged      yes: " + f.damaged + "\n";
    out +=
        format("  width        %u\n  height       %u\n", unsigned{h.width()}, unsigned{h.height()});
    out += format("  colours      %u\n", mag_colours(f));
    out += "  screen mode  " + screen_mode_text(h) + "\n";
    out += "  machine      " + shown(f.mag.machine_code) + "\n";
    out += "  user         " + shown(f.mag.user_name) + "\n";
    out += "  comment      " + shown(comment.text);
    // Counts the bytes that kept_comment left out, not the blanks trimmed for display.
    if (comment.left_out > 0)
        out += format(" ... (%llu more bytes)", static_cast<unsigned long long>(comment.left_out));
    out += "\n";
    out +=
        format("  sections     header %zu, palette %u, flag A %u, flag B %u, pixels %u bytes\n",
               mag_header_size, f.mag.palette_size, f.mag.flag_a_size, h.flag_b_size, h.pixel_size);
    out += format("  size         %llu bytes, %.1f%% of the %llu-byte BMP it decodes to\n",
                  static_cast<unsigned long long>(f.mag.file_size), 100 * ratio(f),
                  static_cast<unsigned long long>(f.mag.bmp_size));
    return out;
}

// The first format ends in a comma for "compression"; each later member brings its own leading
// comma, so the optional ones can be absent without leaving a stray one.
std::string bmp_json(const FileFacts& f) {
    const BmpInfo& b = f.bmp;
    std::string out = format(R"("type": "bmp", "width": %d, "height": %d, "bit_depth": %u, )",
                             b.width, b.height, unsigned{b.bit_count});
    out += R"("compression": )" + text::json_string(compression_name(b.compression));
    out += format(R"(, "palette": %u, "convertible": %s)", b.colours,
                  b.convertible.ok() ? "true" : "false");
    if (!b.convertible.ok()) out += R"(, "reason": )" + text::json_string(b.convertible.text());
    if (f.tool_bits != 0) out += format(R"(, "tool_converts_to": %u)", 1u << f.tool_bits);
    if (!f.tool_reason.empty()) out += R"(, "tool_reason": )" + text::json_string(f.tool_reason);
    return out;
}

std::string mag_json(const FileFacts& f) {
    const MagHeader& h = f.mag.header;
    // The lambda can share its name with the namespace, since a name before :: is never looked up
    // as a variable. The conversion to UTF-8 comes before the JSON quoting.
    const auto text = [](std::string_view t) {
        return text::json_string(text::cp932_to_utf8(text::trim_blanks(t)));
    };
    const KeptComment comment = kept_comment(f.mag);
    std::string out = format(R"("type": "mag", "width": %u, "height": %u, "colours": %u, )",
                             unsigned{h.width()}, unsigned{h.height()}, mag_colours(f));
    const auto flag = [](bool set) { return set ? "true" : "false"; };
    out += format(R"("two_hundred_lines": %s, "eight_colours": %s, "digital_palette": %s, )",
                  flag(h.two_hundred_lines()), flag(h.eight_colours()), flag(h.digital_palette()));
    out += R"("machine": )" + text(f.mag.machine_code) + R"(, "user": )" + text(f.mag.user_name) +
           R"(, "comment": )" + text(comment.text);
    // The sum gives back the size of the whole comment, 1 + 4 = 5 in the example of kept_comment.
    // It includes blanks trimmed from "comment", so that string can be shorter than the size even
    // when comment_cut is false.
    out += format(R"(, "comment_size": %llu, "comment_cut": %s)",
                  static_cast<unsigned long long>(comment.text.size() + comment.left_out),
                  comment.left_out > 0 ? "true" : "false");
    out +=
        format(R"(, "sections": {"header": %zu, "palette": %u, "flag_a": %u, "flag_b": %u, )"
               R"("pixels": %u})",
               mag_header_size, f.mag.palette_size, f.mag.flag_a_size, h.flag_b_size, h.pixel_size);
    out += format(R"(, "file_size": %llu, "bmp_size": %llu, "ratio": %.4f)",
                  static_cast<unsigned long long>(f.mag.file_size),
                  static_cast<unsigned long long>(f.mag.bmp_size), ratio(f));
    // "reason" is present only for a damaged file; the other members then still hold what the
    // header claims.
    out += R"(, "damaged": )";
    out += f.damaged.empty() ? "false" : "true, \"reason\": " + text::json_string(f.damaged);
    return out;
}

std::string png_text(const FileFacts& f) {
    const picture::PngFacts& p = f.png;
    std::string out = text::shown_name(f.file) + ": PNG\n";
    out += format("  width        %u\n  height       %u\n", unsigned{p.width}, unsigned{p.height});
    out += format("  bit depth    %u\n", p.bit_depth);
    out += "  colour type  " + p.colour_type + "\n";
    // Without decoded pixels there is no count, and the text says so instead of showing a number
    // that means nothing.
    out += p.colours_known ? format("  colours      %u\n", unsigned{p.colours})
                           : "  colours      not counted: its pixels are not decoded\n";
    out += "  convertible  " +
           (p.convertible ? format("yes, to %u colours", p.mag_colours) : "no: " + p.reason) + "\n";
    if (p.convertible) out += levels_line;
    return out;
}

std::string png_json(const FileFacts& f) {
    const picture::PngFacts& p = f.png;
    std::string out = format(R"("type": "png", "width": %u, "height": %u, "bit_depth": %u, )",
                             unsigned{p.width}, unsigned{p.height}, p.bit_depth);
    out += R"("colour_type": )" + text::json_string(p.colour_type);
    // null keeps the member present, so a reader can tell an unknown count from a count of 0.
    out += p.colours_known ? format(R"(, "colours": %u)", unsigned{p.colours})
                           : std::string(R"(, "colours": null)");
    out += format(R"(, "convertible": %s)", p.convertible ? "true" : "false");
    // Exactly one of mag_colours and reason follows, as convertible says.
    if (p.convertible)
        out += format(R"(, "mag_colours": %u)", p.mag_colours);
    else
        out += R"(, "reason": )" + text::json_string(p.reason);
    return out;
}

// Kind starts out as bmp and stays so for a file that was never recognised, so callers have to
// test error first, as both public functions do.
std::string facts_text(const FileFacts& f) {
    switch (f.kind) {
        case FileFacts::Kind::mag:
            return mag_text(f);
        case FileFacts::Kind::png:
            return png_text(f);
        case FileFacts::Kind::bmp:
            break;
    }
    return bmp_text(f);
}

std::string facts_json(const FileFacts& f) {
    switch (f.kind) {
        case FileFacts::Kind::mag:
            return mag_json(f);
        case FileFacts::Kind::png:
            return png_json(f);
        case FileFacts::Kind::bmp:
            break;
    }
    return bmp_json(f);
}

}  // namespace

std::string facts_as_text(const std::vector<FileFacts>& all) {
    std::string out;
    for (const FileFacts& f : all) {
        // run_info has already reported these on standard error. A damaged MAG file has an empty
        // error and is still described.
        if (!f.error.empty()) continue;
        out += facts_text(f);
    }
    return out;
}

std::string facts_as_json(const std::vector<FileFacts>& all) {
    std::string out = "[";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const FileFacts& f = all[i];
        // The separator goes before each object, so none trails the last; an empty list gives "["
        // and "]" on two lines.
        out += i ? ",\n " : "\n ";
        out += R"({"file": )" + text::json_string(f.file) + ", ";
        // A name that is not UTF-8 cannot stand exactly in a JSON string, so its bytes are given
        // in hexadecimal as well.
        if (!text::is_utf8(f.file))
            out += R"("file_bytes": ")" + text::hex_bytes(f.file) + R"(", )";
        // An object with an error has no "type", because kind says nothing reliable about such a
        // file.
        if (!f.error.empty())
            out += R"("error": )" + text::json_string(f.error);
        else
            out += facts_json(f);
        out += "}";
    }
    return out + "\n]\n";
}

}  // namespace korumi::cli
