// BMP to MAG: set-up and checks, the flag search, the flag packing and the MAG file, in
// this order. The MAG file is created only after both passes have succeeded, so a BMP
// that fails a check or a read leaves the destination untouched. Every file, block and
// temporary file belongs to the session object and goes away with it, on every path.
#include <algorithm>
#include <array>

#include "bmp_reader.hpp"
#include "flag_packing.hpp"
#include "flag_search.hpp"
#include "korumi/convert.hpp"
#include "mag_writer.hpp"
#include "source_file.hpp"

namespace korumi {

std::string temp_file_path(const std::string& temp_dir, const char* name, PathSyntax syntax) {
    std::string path = temp_dir;
    if (!path.empty()) {
        const char last = path.back();
        // A 0x5C that is the second byte of a double-byte character is no "\" at the end.
        const bool separator = last == ':' || (last == '\\' && !ends_in_double_byte(path));
        if (syntax == PathSyntax::dos && !separator) path += '\\';
        if (syntax == PathSyntax::posix && last != '/') path += '/';
    }
    return path + name;
}

namespace {

constexpr std::array<const char*, 3> temp_names = {"krmipic.tmp", "krmimap.tmp", "krmiflg.tmp"};

TempFile make_temp(Platform& platform, const EncodeRequest& request, const EncodeOptions& options,
                   const char* name) {
    if (options.temp_in_memory) return TempFile(platform, TempFile::InMemory{}, name);
    const std::string path = temp_file_path(request.temp_dir, name);
    if (request.temp_dir_fd >= 0) return TempFile(platform, request.temp_dir_fd, name, path);
    return TempFile(platform, path);
}

class EncoderSession {
public:
    EncoderSession(Platform& platform, const EncodeRequest& request, const EncodeOptions& options,
                   const StorageThresholds& thresholds)
        : platform_(platform),
          request_(request),
          thresholds_(thresholds),
          options_(options),
          pic_tmp_(make_temp(platform, request, options, temp_names[0])),
          map_tmp_(make_temp(platform, request, options, temp_names[1])),
          flg_tmp_(make_temp(platform, request, options, temp_names[2])) {}

    // The temporary files are removed before the result is given, so that one that
    // cannot be removed makes a conversion that succeeded fail instead of staying silent;
    // and a conversion whose temporary file another program replaced never succeeds.
    Result run() {
        Result converted = convert();
        if (converted) converted = check_temp_files();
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

    Result check_temp_files() const {
        KORUMI_TRY(pic_tmp_.check());
        KORUMI_TRY(map_tmp_.check());
        return flg_tmp_.check();
    }

    Result remove_temp_files() {
        bmp_.close();
        pic_file_.close();
        map_file_.close();
        const bool pic = pic_tmp_.release(), map = map_tmp_.release(), flg = flg_tmp_.release();
        return pic && map && flg ? Result() : Error::temp_file_left;
    }

    static Result check_header_text(const std::string& text) {
        // Readers find the magic at offset 0 and the comment from offset 30 on.
        if (text.size() < comment_offset ||
            text.compare(0, magic_size, mag_magic.data(), magic_size) != 0) {
            return Error::bad_header_text;
        }
        // A 0x1A there in the text would make them take the header from the wrong place.
        if (text.find(static_cast<char>(comment_end), comment_offset) != std::string::npos)
            return Error::comment_end_in_header_text;
        return {};
    }

    Result open_source() {
        bmp_ = korumi::open_source(platform_, request_.source, request_.bmp_path);
        if (!bmp_) return {Error::cannot_open_source, bmp_.error()};
        if (!bmp_.is_regular()) return Error::source_not_a_file;
        // Writing the MAG file over its own source would lose the picture on any failure.
        if (!request_.source && !request_.sink && bmp_.is_same_file(request_.mag_path))
            return Error::same_file;
        return {};
    }

    // A source or destination that is one of the temporary files would be removed or
    // emptied by the conversion itself. Names are compared by their directory (device
    // and inode) and file name, since the destination may not exist yet; files that exist
    // also by their own identity (a link to a temporary file).
    Result check_temp_paths() const {
        if (options_.temp_in_memory) return {};
        FileId dir;
        if (!temp_dir_identity(dir)) return {};  // no directory: no temporary file either
        if (!request_.source && names_temp_file(request_.bmp_path, dir))
            return Error::path_is_temp_file;
        if (!request_.sink && names_temp_file(request_.mag_path, dir))
            return Error::path_is_temp_file;
        FileId source;
        if (bmp_.identity(source) && is_temp_file(source)) return Error::path_is_temp_file;
        FileId destination;
        if (!request_.sink && identity_of(request_.mag_path, destination) &&
            is_temp_file(destination)) {
            return Error::path_is_temp_file;
        }
        return {};
    }

    bool temp_dir_identity(FileId& id) const {
        if (request_.temp_dir_fd >= 0) return directory_identity(request_.temp_dir_fd, id);
        return path_identity(request_.temp_dir.empty() ? "." : request_.temp_dir, id);
    }

    static bool identity_of(const std::string& path, FileId& id) { return path_identity(path, id); }

    // A name, or the name a symbolic link leads to (which need not exist yet).
    static bool names_temp_file(const std::string& path, const FileId& dir, int links = 8) {
        std::string target;
        if (links > 0 && link_target(path, target)) {
            const std::size_t start = name_start(path);
            if (target[0] != '/' && start > 0) target = path.substr(0, start) + target;
            if (names_temp_file(target, dir, links - 1)) return true;
        }
        return names_temp_name(path, dir);
    }

    static bool names_temp_name(const std::string& path, const FileId& dir) {
        const std::size_t start = name_start(path);
        const std::string name = path.substr(start);
        if (std::find(temp_names.begin(), temp_names.end(), name) == temp_names.end()) return false;
        FileId id;
        return identity_of(parent_part(path, start), id) && id == dir;
    }

    // The directory part of a path whose last part begins at `start`: "." for none, the
    // root as it is ("/"), and a drive as it is ("C:", or "C:\" on Windows).
    static std::string parent_part(const std::string& path, std::size_t start) {
        if (start == 0) return ".";
        const std::string with = path.substr(0, start);
        const std::string without = path.substr(0, start - 1);
        return without.empty() || without.back() == ':' || with.back() == ':' ? with : without;
    }

    // Whether a file is the one that stands under a temporary name now.
    bool is_temp_file(const FileId& file) const {
        for (const TempFile* t : {&pic_tmp_, &map_tmp_, &flg_tmp_}) {
            FileId now;
            if (t->name_identity(now) && now == file) return true;
        }
        return false;
    }

    Result set_up() {
        KORUMI_TRY(check_header_text(request_.header_text));
        KORUMI_TRY(open_source());
        KORUMI_TRY(check_temp_paths());
        BmpHeader header;
        KORUMI_TRY(read_bmp_header(bmp_, header));
        KORUMI_TRY(plan_encoding(header, thresholds_, plan_));
        KORUMI_TRY(check_rows_in_file(bmp_, plan_));

        if (plan_.pixels_in_file) KORUMI_TRY(create_temp(pic_tmp_, pic_file_));
        if (plan_.flags_in_file) KORUMI_TRY(create_temp(map_tmp_, map_file_));
        // Held in memory, the stored units and the flags take at most a line's bytes and
        // flag bytes a line: room for them once, rather than growing and moving.
        const std::size_t lines = plan_.height;
        if (plan_.pixels_in_file) pic_tmp_.reserve(lines * plan_.geometry.stride);
        if (plan_.flags_in_file) {
            map_tmp_.reserve(lines * plan_.geometry.flag_width);
            flg_tmp_.reserve(lines * plan_.geometry.flag_width + 1);
        }
        KORUMI_TRY(allocate_blocks());
        return read_palette(bmp_, plan_, colour_table_, palette_, options_.exact_levels);
    }

    static Result create_temp(TempFile& temp, File& file) {
        file = temp.create();
        return file ? Result() : Result(Error::temp_file, file.error());
    }

    // A temporary file read back through the descriptor that made it.
    static Result reopen_temp(TempFile& temp, File& file) {
        KORUMI_TRY(temp.check());
        file = temp.open_read();
        return file ? Result() : Result(Error::temp_file, file.error());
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
        const Result result =
            flag_search(rows, plan_, window_, out, options_.threads, thresholds_.rows_per_thread);
        stored_units_ = out.stored_units;
        if (thresholds_.search_threads) *thresholds_.search_threads = out.threads;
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
            KORUMI_TRY(create_temp(flg_tmp_, flg_out));
            KORUMI_TRY(reopen_temp(map_tmp_, map_in));
        }
        PackingInputs io{flags_, plan_.flags_in_file ? &map_in : nullptr, flag_a_, flag_b_,
                         plan_.flags_in_file ? &flg_out : nullptr};
        KORUMI_TRY(flag_packing(plan_, io));
        flag_b_size_ = io.flag_b_size;
        return {};
    }

    Result assemble() {
        File mag = request_.sink ? File::attach(platform_, *request_.sink)
                                 : File::create(platform_, request_.mag_path);
        if (!mag) return {Error::cannot_create_destination, mag.error()};
        // A destination name that led to a temporary file (a link made meanwhile) has just
        // emptied it: refused rather than written from the emptied file.
        FileId made;
        if (mag.identity(made)) {
            for (const TempFile* t : {&pic_tmp_, &map_tmp_, &flg_tmp_}) {
                FileId temp;
                if (t->identity(temp) && temp == made) return Error::path_is_temp_file;
            }
        }
        MagContents contents{
            request_.header_text,
            assemble_header(plan_, flag_b_size_, 2 * stored_units_, options_.two_hundred_lines),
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
    const EncodeOptions& options_;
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

Result encode_mag(const EncodeRequest& request, const EncodeOptions& options,
                  const StorageThresholds& thresholds) {
    Platform own;
    Platform& platform = options.platform ? *options.platform : own;
    EncoderSession session(platform, request, options, thresholds);
    return session.run();
}

Result encode_mag(const EncodeRequest& request, const EncodeOptions& options) {
    return encode_mag(request, options, StorageThresholds{});
}

}  // namespace korumi
