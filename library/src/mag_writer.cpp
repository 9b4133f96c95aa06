#include "mag_writer.hpp"

#include <algorithm>
#include <array>

namespace korumi {

MagHeader assemble_header(const EncodePlan& plan, std::uint32_t flag_b_size,
                          std::uint32_t pixel_size, bool two_hundred_lines) {
    MagHeader h;
    h.screen_mode = plan.bits_per_pixel == 8 ? screen_mode_256 : 0;
    if (two_hundred_lines) h.screen_mode |= 0x01;  // bit 0: 200 lines
    h.x_end = static_cast<std::uint16_t>(plan.width - 1);
    h.y_end = static_cast<std::uint16_t>(plan.height - 1);
    h.flag_a_offset = mag_header_size + 3 * plan.colours;
    h.flag_b_offset = h.flag_a_offset + plan.flag_a_size;
    h.flag_b_size = flag_b_size;
    h.pixel_offset = h.flag_b_offset + flag_b_size;
    h.pixel_size = pixel_size;
    return h;
}

Result write_all(File& file, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(size, in_memory_limit));
        if (file.write(bytes, piece) < 0) return {Error::write_error, file.error()};
        bytes += piece;
        size -= piece;
    }
    return {};
}

// Temporary files are copied in pieces of 32,767 bytes until a read comes back short.
// The file is read back through the descriptor that made it, never by its name.
static Result copy_file(File& mag, TempFile& temp) {
    File source = temp.open_read();
    if (!source) {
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
        if (static_cast<std::uint32_t>(n) < in_memory_limit) return {};
    }
}

static Result write_section(File& mag, const Section& section) {
    if (section.file) return copy_file(mag, *section.file);
    return write_all(mag, section.bytes, section.size);
}

Result write_mag(File& mag, const MagContents& c) {
    const auto* text = reinterpret_cast<const std::uint8_t*>(c.header_text.data());
    KORUMI_TRY(write_all(mag, text, c.header_text.size()));
    KORUMI_TRY(write_all(mag, &comment_end, 1));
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
