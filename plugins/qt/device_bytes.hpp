// A MAG file taken from a Qt device into memory, never more than read_limit bytes of it:
// first the preamble and the 32-byte header (located by the library, so exactly the files
// the library takes are taken), then the sections up to where the header places their
// end. A device that holds more than that is not read further.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <cstdint>

#include "korumi/error.hpp"
#include "korumi/mag_info.hpp"

namespace korumi::qt {

// The largest sections the decoder takes are under 3 MiB: flag_a of at most 65,535 bytes
// allows 524,280 flag bytes, so flag_b holds at most that many and the pixel data four
// times as many. 16 MiB holds them with room for a comment of more than 13 MiB. Of a
// device the plugin reads at most this many bytes: a comment that does not end within
// them is refused, and sections that the header places beyond them are cut there, so the
// decoder finds them short and refuses the file unless it needs none of the bytes cut off.
inline constexpr std::uint32_t read_limit = std::uint32_t{16} << 20;

struct MagBytes {
    QByteArray bytes;  // from the device's position on, up to the end of the sections
    MagInfo info;      // what the preamble and the header say
    bool cut = false;  // the sections reach beyond read_limit, and the device held that much
};

// Reads from the device's current position. Fails with the library's reason (not_a_mag,
// no_comment_end, short_mag_header), too_large for a comment that reaches beyond
// read_limit, or read_error.
Result read_mag_bytes(QIODevice& device, MagBytes& out);

}  // namespace korumi::qt
