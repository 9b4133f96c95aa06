#include "device_bytes.hpp"

#include <algorithm>

#include "qt_versions.hpp"

namespace korumi::qt {
namespace {

constexpr qint64 first_chunk = 64 * 1024;
// The sections are read in steps of at most this much, so that a short device whose header
// places its sections far off never has the whole distance reserved at once.
constexpr qint64 section_step = 1024 * 1024;
// A sequential device (a pipe, a socket) may have nothing yet before its end.
constexpr int wait_ms = 30000;

// Appends up to `count` bytes; false at the end of the device (or on a failed read, which
// sets `failed`).
bool append_from(QIODevice& device, QByteArray& bytes, qint64 count, bool& failed) {
    const ContainerSize at = bytes.size();
    bytes.resize(at + static_cast<ContainerSize>(count));
    qint64 got = device.read(bytes.data() + at, count);
    if (got == 0 && device.isSequential() && device.waitForReadyRead(wait_ms))
        got = device.read(bytes.data() + at, count);
    bytes.resize(at + static_cast<ContainerSize>(std::max<qint64>(got, 0)));
    failed = got < 0;
    return got > 0;
}

// The end of the sections as the header places them, from the start of the file.
std::uint64_t sections_end(const MagInfo& info) {
    const MagHeader& h = info.header;
    const std::uint64_t end =
        std::max({std::uint64_t{mag_header_size}, std::uint64_t{h.flag_a_offset},
                  std::uint64_t{h.flag_b_offset}, std::uint64_t{h.flag_b_offset} + h.flag_b_size,
                  std::uint64_t{h.pixel_offset} + h.pixel_size});
    return info.header_pos + end;
}

// Reads in growing steps until the library finds the preamble and the header.
Result read_header(QIODevice& device, MagBytes& out) {
    qint64 chunk = first_chunk;
    for (;;) {
        const qint64 room = qint64{read_limit} - out.bytes.size();
        bool failed = false;
        const bool more = room > 0 && append_from(device, out.bytes, std::min(chunk, room), failed);
        if (failed) return Error::read_error;
        const auto* data = reinterpret_cast<const std::uint8_t*>(out.bytes.constData());
        const Result r = read_mag_info(
            InputSource::memory(data, static_cast<std::size_t>(out.bytes.size())), out.info);
        const bool incomplete =
            r.error() == Error::no_comment_end || r.error() == Error::short_mag_header;
        if (r || !incomplete) return r;
        if (!more) return room > 0 ? r : Error::too_large;
        chunk *= 2;
    }
}

}  // namespace

Result read_mag_bytes(QIODevice& device, MagBytes& out) {
    out = {};
    KORUMI_TRY(read_header(device, out));
    const std::uint64_t end = std::min<std::uint64_t>(sections_end(out.info), read_limit);
    while (static_cast<std::uint64_t>(out.bytes.size()) < end) {
        bool failed = false;
        const auto missing =
            static_cast<qint64>(end - static_cast<std::uint64_t>(out.bytes.size()));
        if (!append_from(device, out.bytes, std::min(missing, section_step), failed)) {
            if (failed) return Error::read_error;
            break;  // a short file: the decoder tells what is missing
        }
    }
    out.cut = sections_end(out.info) > read_limit &&
              static_cast<std::uint64_t>(out.bytes.size()) >= read_limit;
    return {};
}

}  // namespace korumi::qt
