// BMP to MAG: set-up and checks, the flag search, the flag packing and the MAG file, in
// this order. The MAG file is created only after both passes have succeeded, so a BMP
// that fails a check or a read leaves the destination untouched. Every file, block and
// temporary file belongs to the session object and goes away with it, on every path.
#include <array>
#include <optional>

#include "bmp_reader.hpp"
#include "flag_packing.hpp"
#include "flag_search.hpp"
#include "korumi/convert.hpp"
#include "mag_writer.hpp"

namespace korumi {

std::string temp_file_path(const std::string& temp_dir, const char* name, PathSyntax syntax) {
    std::string path = temp_dir;
    if (!path.empty()) {
        const char last = path.back();
        if (syntax == PathSyntax::dos && last != ':' && last != '\\') path += '\\';
        if (syntax == PathSyntax::posix && last != '/') path += '/';
    }
    return path + name;
}

namespace {

class EncoderSession {
public:
    EncoderSession(Platform& platform, const EncodeRequest& request, const EncodeOptions& options)
        : platform_(platform),
          request_(request),
          thresholds_(options.thresholds),
          pic_tmp_(platform, temp_file_path(request.temp_dir, "krmipic.tmp")),
          map_tmp_(platform, temp_file_path(request.temp_dir, "krmimap.tmp")),
          flg_tmp_(platform, temp_file_path(request.temp_dir, "krmiflg.tmp")) {}

    // The temporary files are removed before the result is given, so that one that
    // cannot be removed makes a conversion that succeeded fail instead of staying silent.
    Result run() {
        const Result converted = convert();
        const Result removed = remove_temp_files();
        return converted ? removed : converted;
    }

private:
    Result convert() {
        KORUMI_TRY(set_up());
        KORUMI_TRY(search());
        KORUMI_TRY(pack());
        return assemble();
    }

    Result remove_temp_files() {
        bmp_.close();
        pic_file_.close();
        map_file_.close();
        const bool pic = pic_tmp_.release(), map = map_tmp_.release(), flg = flg_tmp_.release();
        return pic && map && flg ? Result() : Error::temp_file_left;
    }

    Result set_up() {
        // Readers look for the comment's end from offset 30 on: a 0x1A there in the text
        // would make them take the header from the wrong place.
        if (request_.header_text.find(static_cast<char>(comment_end), comment_offset) !=
            std::string::npos) {
            return Error::comment_end_in_header_text;
        }
        bmp_ = File::open_read(platform_, request_.bmp_path);
        if (!bmp_) return Error::cannot_open_source;
        // Writing the MAG file over its own source would lose the picture on any failure.
        if (bmp_.is_same_file(request_.mag_path)) return Error::same_file;
        std::array<std::uint8_t, bmp_header_size> header{};
        const std::int32_t got = bmp_.read(header.data(), bmp_header_size);
        if (got < 0) return Error::read_error;
        if (got < static_cast<std::int32_t>(bmp_header_size)) return Error::not_a_bmp;
        KORUMI_TRY(plan_encoding(BmpHeader::from_bytes(header.data()), thresholds_, plan_));
        KORUMI_TRY(check_rows_in_file(bmp_, plan_));

        if (plan_.pixels_in_file && !(pic_file_ = pic_tmp_.create())) return Error::temp_file;
        if (plan_.flags_in_file && !(map_file_ = map_tmp_.create())) return Error::temp_file;
        KORUMI_TRY(allocate_blocks());
        return read_palette(bmp_, plan_, colour_table_, palette_);
    }

    Result allocate_blocks() {
        window_ = Block::allocate(platform_, window_lines * plan_.geometry.stride);
        pixels_ = Block::allocate(platform_, in_memory_limit);
        flags_ = Block::allocate(platform_, in_memory_limit);
        flag_a_ = Block::allocate(platform_, plan_.flag_a_size);
        flag_b_ = Block::allocate(platform_, in_memory_limit + 1);
        colour_table_ = Block::allocate(platform_, 4 * plan_.colours);
        palette_ = Block::allocate(platform_, 3 * plan_.colours);
        row_chunk_ = Block::allocate(platform_, block_limit);
        const bool all = window_ && pixels_ && flags_ && flag_a_ && flag_b_ && colour_table_ &&
                         palette_ && row_chunk_;
        return all ? Result() : Error::out_of_memory;
    }

    Result search() {
        RowReader rows(bmp_, plan_, row_chunk_);
        SearchOutputs out{flags_, plan_.flags_in_file ? &map_file_ : nullptr, pixels_,
                          plan_.pixels_in_file ? &pic_file_ : nullptr};
        const Result result = flag_search(rows, plan_, window_, out);
        stored_units_ = out.stored_units;
        // The pass is over: the BMP file and the files it wrote are closed either way.
        bmp_.close();
        pic_file_.close();
        map_file_.close();
        return result;
    }

    Result pack() {
        File map_in;
        File flg_out;
        if (plan_.flags_in_file) {
            flg_out = flg_tmp_.create();
            if (!flg_out) return Error::temp_file;
            map_in = map_tmp_.open_read();
            if (!map_in) return Error::temp_file;
        }
        PackingInputs io{flags_, plan_.flags_in_file ? &map_in : nullptr, flag_a_, flag_b_,
                         plan_.flags_in_file ? &flg_out : nullptr};
        KORUMI_TRY(flag_packing(plan_, io));
        flag_b_size_ = io.flag_b_size;
        return {};
    }

    Result assemble() {
        File mag = File::create(platform_, request_.mag_path);
        if (!mag) return Error::cannot_create_destination;
        MagContents contents{
            request_.header_text,
            assemble_header(plan_, flag_b_size_, 2 * stored_units_),
            {palette_.data(), palette_.size(), nullptr},
            {flag_a_.data(), plan_.flag_a_size, nullptr},
            {flag_b_.data(), flag_b_size_, plan_.flags_in_file ? &flg_tmp_ : nullptr},
            {pixels_.data(), 2 * stored_units_, plan_.pixels_in_file ? &pic_tmp_ : nullptr},
        };
        return write_mag(mag, contents);
    }

    Platform& platform_;
    const EncodeRequest& request_;
    StorageThresholds thresholds_;
    EncodePlan plan_;
    // Declared before the files and blocks so that they are removed last, once every
    // file is closed.
    TempFile pic_tmp_;
    TempFile map_tmp_;
    TempFile flg_tmp_;
    Block window_, pixels_, flags_, flag_a_, flag_b_, colour_table_, palette_, row_chunk_;
    File bmp_, pic_file_, map_file_;
    std::uint32_t stored_units_ = 0;
    std::uint32_t flag_b_size_ = 0;
};

}  // namespace

Result encode_mag(const EncodeRequest& request, const EncodeOptions& options) {
    Platform own;
    Platform& platform = options.platform ? *options.platform : own;
    EncoderSession session(platform, request, options);
    return session.run();
}

}  // namespace korumi
