// The codec on pictures in memory. Pictures go into the encoder as BMP bytes in memory, the
// form it reads, so that both faces run the very same stages; the intermediate data that
// the conversions of named files may keep in temporary files stay in memory. MAG bytes are
// decoded by the stream decoder, whose line decoder is the file decoder's, straight into
// the picture's rows.
#include <algorithm>
#include <cstring>

#include "bmp_reader.hpp"
#include "bmp_writer.hpp"
#include "decode_plan.hpp"
#include "index_scan.hpp"
#include "korumi/convert.hpp"
#include "korumi/mag_stream.hpp"
#include "korumi/picture.hpp"
#include "nibbles.hpp"
#include "pixel_indices.hpp"

namespace korumi {
namespace {

Result check_picture(const Picture& p) {
    if (p.bits != 4 && p.bits != 8) return Error::unsupported_depth;
    if (p.width == 0 || p.height == 0) return Error::bad_dimensions;
    if (p.width > mag_max_side || p.height > mag_max_side) return Error::too_large;
    if (p.colours > (1u << p.bits)) return Error::colour_table_too_large;
    if (p.stride < p.width) return Error::bad_dimensions;
    if (p.pixels.size() < std::uint64_t{p.stride} * (p.height - 1) + p.width)
        return Error::bad_dimensions;
    // At 4 bits the rows keep an index's low four bits only, and at 8 an index past the
    // palette names an entry that is 0: either way a pixel would change colour unsaid.
    return check_indices(p);
}

// The rows of the picture packed as BMP rows (two pixels a byte at 4 bits, left pixel
// high), bottom line first.
void pack_rows(const Picture& p, const LineGeometry& g, std::uint8_t* rows) {
    for (std::uint32_t y = 0; y < p.height; ++y) {
        std::uint8_t* row = rows + std::size_t{g.stride} * (p.height - 1 - y);
        const std::uint8_t* in = p.pixels.data() + std::size_t{p.stride} * y;
        if (p.bits == 8)
            std::memcpy(row, in, p.width);
        else
            pack_nibbles(in, p.width, row);
    }
}

Result bmp_bytes_of(const Picture& p, std::vector<std::uint8_t>& bytes) {
    KORUMI_TRY(check_picture(p));
    DecodePlan plan;
    plan.width = p.width;
    plan.height = p.height;
    plan.bits_per_pixel = p.bits;
    plan.colours = 1u << p.bits;
    plan.geometry = LineGeometry::from_width(p.width, p.bits);
    plan.off_bits = bmp_header_size + 4 * plan.colours;
    const std::uint64_t size = plan.off_bits + std::uint64_t{plan.geometry.stride} * p.height;
    if (size > UINT32_MAX) return Error::too_large;
    plan.file_size = static_cast<std::uint32_t>(size);
    bytes.assign(plan.file_size, 0);
    const auto header = bmp_file_header(plan);
    std::copy(header.begin(), header.end(), bytes.begin());
    std::uint8_t* table = bytes.data() + bmp_header_size;
    for (std::uint32_t n = 0; n < p.colours; ++n) {
        table[4 * n + 0] = p.palette[n][2];  // blue
        table[4 * n + 1] = p.palette[n][1];  // green
        table[4 * n + 2] = p.palette[n][0];  // red
    }
    pack_rows(p, plan.geometry, bytes.data() + plan.off_bits);
    return {};
}

Result write_all_to(OutputSink& sink, const std::vector<std::uint8_t>& bytes) {
    Platform platform;
    File out = File::attach(platform, sink);
    if (!out) return {Error::cannot_create_destination, out.error()};
    for (std::size_t at = 0; at < bytes.size();) {
        const auto piece =
            static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size() - at, in_memory_limit));
        if (out.write(bytes.data() + at, piece) < 0) return {Error::write_error, out.error()};
        at += piece;
    }
    return {};
}

// Reads a BMP the encoder would take, through its own reader.
Result read_bmp_file(File& bmp, Picture& picture) {
    BmpHeader header;
    KORUMI_TRY(read_bmp_header(bmp, header));
    EncodePlan plan;
    KORUMI_TRY(plan_encoding(header, StorageThresholds{}, plan));
    KORUMI_TRY(check_rows_in_file(bmp, plan));
    Platform& platform = *bmp.platform();
    Block table = Block::allocate(platform, 4 * plan.colours);
    Block palette = Block::allocate(platform, 3 * plan.colours);
    Block chunk = Block::allocate(platform, block_limit);
    Block line = Block::allocate(platform, plan.geometry.stride);
    if (!table || !palette || !chunk || !line) return Error::out_of_memory;
    KORUMI_TRY(read_palette(bmp, plan, table, palette, true));

    Picture p;
    p.width = plan.width;
    p.height = plan.height;
    p.bits = plan.bits_per_pixel;
    // Entries past what the depth can index are never shown: a table that declares more
    // (the encoder takes it) keeps the ones the pixels reach.
    p.colours = std::min(plan.colours, 1u << p.bits);
    for (std::uint32_t n = 0; n < p.colours; ++n) {
        const std::uint8_t* gre = palette.data() + 3 * n;  // green, red, blue
        p.palette[n] = {gre[1], gre[0], gre[2]};
    }
    p.stride = p.width;
    p.pixels.assign(std::size_t{p.stride} * p.height, 0);
    RowReader rows(bmp, plan, chunk);
    for (std::uint32_t y = 0; y < p.height; ++y) {
        KORUMI_TRY(rows.read_next(line.data()));
        unpack_indices(line.data(), 0, p.width, p.bits,
                       p.pixels.data() + std::size_t{p.stride} * y);
    }
    // Pixels may reach past a short table (the encoder takes them, and their entries are
    // 0 in the MAG file): the picture holds those entries too, so that it encodes.
    p.colours = std::max(p.colours, colours_reached(p));
    picture = std::move(p);
    return {};
}

// The stream decoder's lines, one palette index a byte, into the rows of a picture.
class PictureRows : public MagStreamReceiver {
public:
    explicit PictureRows(Picture& picture) : picture_(picture) {}

    Result prepared(const Picture& facts) override {
        picture_ = facts;
        picture_.pixels.resize(std::size_t{facts.stride} * facts.height);
        return {};
    }
    Result line(std::uint32_t y, const std::uint8_t* indices) override {
        std::memcpy(picture_.pixels.data() + std::size_t{picture_.stride} * y, indices,
                    picture_.width);
        return {};
    }

private:
    Picture& picture_;
};

Result decode_picture(const InputSource& source, Picture& picture) {
    PictureRows rows(picture);
    return stream_mag(source, rows);
}

}  // namespace

Result read_bmp(const InputSource& source, Picture& picture) {
    Platform platform;
    File bmp = File::attach(platform, source);
    if (!bmp) return {Error::cannot_open_source, bmp.error()};
    if (!bmp.is_regular()) return Error::source_not_a_file;
    return read_bmp_file(bmp, picture);
}

Result write_bmp(const Picture& picture, OutputSink& sink) {
    std::vector<std::uint8_t> bytes;
    KORUMI_TRY(bmp_bytes_of(picture, bytes));
    return write_all_to(sink, bytes);
}

Result encode_mag(const Picture& picture, const std::string& header_text, OutputSink& sink,
                  const PictureEncodeOptions& options) {
    // Refused by the table of limits before the picture is laid out as a BMP in memory.
    KORUMI_TRY(check_picture(picture));
    KORUMI_TRY(check_encoder_size(picture.width, picture.height, picture.bits));
    std::vector<std::uint8_t> bmp;
    KORUMI_TRY(bmp_bytes_of(picture, bmp));
    const InputSource source = InputSource::memory(bmp.data(), bmp.size());
    EncodeRequest request{"picture", "picture.mag", header_text, ""};
    request.source = &source;
    request.sink = &sink;
    EncodeOptions encode;
    encode.exact_levels = options.exact_levels;
    encode.two_hundred_lines = picture.two_hundred_lines;
    encode.temp_in_memory = true;
    encode.threads = options.threads;
    return encode_mag(request, encode);
}

Result decode_mag(const InputSource& source, Picture& picture, MagInfo* info) {
    MagInfo facts;
    KORUMI_TRY(read_mag_info(source, facts));
    Picture p;
    KORUMI_TRY(decode_picture(source, p));
    picture = std::move(p);
    if (info) *info = std::move(facts);
    return {};
}

}  // namespace korumi
