/*
 * Writes a MAG file front to back without seeking, so the header must already hold its final sizes
 * and offsets when write_mag starts. assemble_header derives them from the plan and the two
 * encoded sizes, and write_section takes each section from memory or from a temporary file. The
 * first failure ends the writing and is returned.
 */
#include "mag_writer.hpp"

#include <algorithm>
#include <array>

namespace korumi {

MagHeader assemble_header(const EncodePlan& plan, std::uint32_t flag_b_size,
                          std::uint32_t pixel_size, bool two_hundred_lines) {
    return MagHeader::for_sections(plan.width, plan.height, plan.bits_per_pixel == 8, plan.colours,
                                   plan.flag_a_size, flag_b_size, pixel_size, two_hundred_lines);
}

// Temporary files are copied in pieces of 32,767 bytes until a read comes back short.
// The file is read back through the descriptor that made it, never by its name.
static Result copy_file(File& mag, TempFile& temp) {
    File source = temp.open_read();
    if (!source) {
        // A failure reported by the temporary file itself takes precedence over the error of
        // opening it.
        KORUMI_TRY(temp.check());
        return {Error::temp_file, source.error()};
    }
    std::array<std::uint8_t, in_memory_limit> buffer;
    for (;;) {
        const std::int32_t n = source.read(buffer.data(), in_memory_limit);
        if (n < 0) return {Error::read_error, source.error()};
        if (n > 0 && mag.write(buffer.data(), static_cast<std::uint32_t>(n)) < 0) {
            return {Error::write_error, mag.error()};
        }
        // 70,000 bytes come as 32,767, 32,767 and 4,466, and the short read ends the loop. A
        // length that is an exact multiple takes one more read, which returns 0.
        if (static_cast<std::uint32_t>(n) < in_memory_limit) return {};
    }
}

static Result write_section(File& mag, const Section& section) {
    // When a file is set, bytes and size are ignored.
    if (section.file) return copy_file(mag, *section.file);
    return write_all(mag, section.bytes, section.size, in_memory_limit);
}

Result write_mag(File& mag, const MagContents& c) {
    const auto* text = reinterpret_cast<const std::uint8_t*>(c.header_text.data());
    KORUMI_TRY(write_all(mag, text, c.header_text.size(), in_memory_limit));
    KORUMI_TRY(write_all(mag, &comment_end, 1, in_memory_limit));
    const auto header = c.header.to_bytes();
    if (mag.write(header.data(), mag_header_size) != static_cast<std::int32_t>(mag_header_size)) {
        return {Error::write_error, mag.error()};
    }
    KORUMI_TRY(write_section(mag, c.palette));
    KORUMI_TRY(write_section(mag, c.flag_a));
    KORUMI_TRY(write_section(mag, c.flag_b));
    return write_section(mag, c.pixels);
}

}  // namespace korumi
