#include "builtin_convert.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "korumi/bmp_format.hpp"
#include "korumi/bmp_header.hpp"
#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"

namespace wkaprone {

namespace {

using korumi::Error;
using korumi::File;
using korumi::Platform;
using korumi::Result;

constexpr std::uint32_t kFlagBlock = 256;   // step 3 reads and collects 256 bytes at a time
constexpr std::uint32_t kCopyBlock = 2048;  // step 4 copies 2,048 bytes at a time

// What a stopped run's steps return to end the run: the session knows it stopped, and
// run() gives the outcome `interrupted` instead of this code.
constexpr Error kStopped = Error::invalid_argument;

using BmpHeaderBytes = std::array<std::uint8_t, korumi::bmp_header_size>;

// The fields of the BMP header this run uses, and the rules by which this converter
// reads the file where it differs from the library's encoder:
//   - the colour table is always read whole: 16 or 256 entries, whatever biClrUsed says;
//   - rows lie `row_step` = L bytes apart, whatever biSizeImage says;
//   - every row is converted as it stands, its padding bytes beyond the width included.
struct BmpFacts {
    std::uint32_t file_size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t colours = 0;      // palette entries read and written: 2 ^ biBitCount
    std::uint32_t line_bytes = 0;   // L: the padded width in bytes, all of them converted
    std::uint32_t row_step = 0;     // the distance between rows in the file: always L
    std::uint32_t flag_width = 0;   // F: flag bytes per line
    std::uint32_t table_start = 0;  // the colour table: right after the information header
    std::uint32_t rows_start = 0;   // the bottom row
    bool colours_256 = false;
};

// The information headers read: the 40-byte one and its 108- and 124-byte successors,
// which begin with the same fields. Others (the 12-byte OS/2 one among them) lay out
// their fields or their colour table differently.
bool known_info_header(std::uint32_t size) {
    return size == korumi::bmp_info_v3 || size == korumi::bmp_info_v4 ||
           size == korumi::bmp_info_v5;
}

// The rule of a picture this run does not convert, the library's name for it: none when
// it converts.
Error size_refusal(std::int32_t width, std::int32_t height) {
    if (height < 0) return Error::top_down_bmp;
    if (width < 1 || height < 1) return Error::bad_dimensions;
    if (width > kBuiltinMaxSide || height > kBuiltinMaxSide) return Error::too_large;
    return Error::none;
}

// Checks the header; `why` is the rule that a file that does not convert breaks.
BuiltinOutcome check_bmp(const BmpHeaderBytes& bytes, BmpFacts& bmp, BuiltinResult& why) {
    const korumi::BmpHeader h = korumi::parse_bmp_header(bytes.data(), bytes.size());
    const auto refuse = [&why](Error error) {
        why.error = error;
        return BuiltinOutcome::cannot_convert;
    };
    if (h.bf_type != korumi::bmp_signature) {
        why.error = Error::not_a_bmp;
        return BuiltinOutcome::not_bmp;
    }
    if (!known_info_header(h.info_size)) {
        return refuse(h.info_size == korumi::bmp_info_os2 ? Error::os2_bmp
                                                          : Error::unsupported_bmp_header);
    }
    const unsigned bits = h.bit_count;
    if (bits != 4 && bits != 8) return refuse(Error::unsupported_depth);
    // Compressed rows are no pixels; sizes beyond the run's 16-bit range, or a picture
    // stored top line first, would be converted into a wrong picture.
    bmp.width = h.width;
    bmp.height = h.height;
    if (h.compression != 0) return refuse(Error::compressed_bmp);
    if (const Error size = size_refusal(bmp.width, bmp.height); size != Error::none) {
        return refuse(size);
    }
    bmp.file_size = h.file_size;
    bmp.colours = 1u << bits;
    bmp.colours_256 = bits == 8;
    // The rows follow the colour table as the file declares it (biClrUsed entries; all of
    // them when it says 0 or more than the depth holds), unless bfOffBits puts them
    // further on. This run reads the whole 16- or 256-entry table, so rows that begin
    // inside it would be taken for colours.
    constexpr std::uint32_t entry = korumi::bmp_table_entry_size;
    bmp.table_start = h.table_start;
    const std::uint32_t declared =
        h.clr_used == 0 || h.clr_used > bmp.colours ? bmp.colours : h.clr_used;
    const std::uint32_t declared_end = bmp.table_start + entry * declared;
    bmp.rows_start = h.off_bits > declared_end ? h.off_bits : declared_end;
    if (bmp.rows_start < bmp.table_start + entry * bmp.colours) {
        why.short_colour_table = true;
        return BuiltinOutcome::cannot_convert;
    }
    const korumi::LineGeometry g =
        korumi::LineGeometry::from_width(static_cast<std::uint32_t>(bmp.width), bits);
    bmp.line_bytes = g.stride;
    bmp.row_step = g.stride;
    bmp.flag_width = g.flag_width;
    return BuiltinOutcome::completed;
}

// The MAG header of the picture: its sections follow each other without gaps, the
// palette holding all 16 or 256 entries.
korumi::MagHeader Mag_HeaderOf(const BmpFacts& bmp, std::uint32_t flag_a_size,
                               std::uint32_t flag_b_size, std::uint32_t pixel_size) {
    return korumi::MagHeader::for_sections(static_cast<std::uint32_t>(bmp.width),
                                           static_cast<std::uint32_t>(bmp.height), bmp.colours_256,
                                           bmp.colours, flag_a_size, flag_b_size, pixel_size);
}

// A name in a directory, the directory known by its device and inode so that every
// spelling of its path gives the same place. The name need not exist.
struct Place {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;
    bool operator==(const Place&) const = default;
};

std::pair<std::string, std::string> split_path(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::optional<Place> place_in(const std::string& dir, std::string name) {
    if (name.empty() || name == "." || name == "..") return std::nullopt;  // a directory
    struct stat d {};
    if (::stat(dir.c_str(), &d) != 0) return std::nullopt;
    return Place{d.st_dev, d.st_ino, std::move(name)};
}

// The place a path names itself, its last name not followed.
std::optional<Place> place_of_name(const std::string& path) {
    auto [dir, name] = split_path(path);
    return place_in(dir, std::move(name));
}

// The place a path leads to once the links its last name passes through are followed:
// where opening or creating it would end up.
std::optional<Place> place_of(std::string path) {
    for (int links = 0; links < 40; ++links) {
        auto [dir, name] = split_path(path);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return place_in(dir, std::move(name));
        }
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
        target.resize(static_cast<std::size_t>(n));
        path = target[0] == '/' ? target : dir + "/" + target;
    }
    return std::nullopt;  // a loop of links opens as nothing
}

// Whether `path` leads to one of the temporary names, or to the same file as one of them
// (a hard link, or a link to a temporary file that exists). The run removes and rewrites
// those names, so a caller's file there would be lost or its output thrown away.
bool leads_to_temp_file(const std::string& path, const std::array<const std::string*, 4>& temps) {
    const std::optional<Place> place = place_of(path);
    struct stat file {};
    const bool exists = ::stat(path.c_str(), &file) == 0;
    for (const std::string* temp : temps) {
        const std::optional<Place> temp_place = place_of_name(*temp);
        if (place && temp_place && *place == *temp_place) return true;
        struct stat st {};
        if (exists && ::lstat(temp->c_str(), &st) == 0 && st.st_dev == file.st_dev &&
            st.st_ino == file.st_ino) {
            return true;
        }
    }
    return false;
}

// The four temporary files; each is removed when the run ends, however it ends.
struct TempFiles {
    explicit TempFiles(Platform& platform, const std::string& dir)
        : flg(platform, korumi::temp_file_path(dir, "kaprone.flg")),
          pic(platform, korumi::temp_file_path(dir, "kaprone.pic")),
          fla(platform, korumi::temp_file_path(dir, "kaprone.fla")),
          flb(platform, korumi::temp_file_path(dir, "kaprone.flb")) {}
    korumi::TempFile flg, pic, fla, flb;
};

// This converter writes in pieces as large as the platform takes.
Result write_bytes(File& file, const void* data, std::size_t size) {
    return korumi::write_all(file, data, size, korumi::block_limit);
}

class BuiltinSession {
public:
    BuiltinSession(const BuiltinRequest& request, BuiltinView& view, Platform& platform)
        : request_(request), view_(view), platform_(platform), temps_(platform, request.temp_dir) {}

    // The temporary files are removed before the outcome is given: one that stays even
    // after a second try turns a completed run into a failed one.
    BuiltinResult run() {
        BuiltinResult result;
        Result r = convert(result);
        if (!remove_temp_files() && r) r = Error::temp_file_left;
        if (stopped_) {
            result.outcome = BuiltinOutcome::interrupted;
            result.error = Error::none;
            return result;
        }
        if (result.outcome == BuiltinOutcome::completed && !r) {
            result.outcome = BuiltinOutcome::failed;
            result.error = r.error();
        }
        if (result.outcome == BuiltinOutcome::failed) result.os_error = r.os_error();
        return result;
    }

private:
    Result convert(BuiltinResult& result) {
        // Before anything is opened, created or removed.
        const std::array<const std::string*, 4> temp_names = {
            &temps_.flg.path(), &temps_.pic.path(), &temps_.fla.path(), &temps_.flb.path()};
        if (leads_to_temp_file(request_.bmp_path, temp_names) ||
            leads_to_temp_file(request_.mag_path, temp_names)) {
            return fail(result, Error::path_is_temp_file);
        }
        bmp_file_ = File::open_read(platform_, request_.bmp_path);
        if (!bmp_file_) return fail(result, {Error::cannot_open_source, bmp_file_.error()});
        // Creating the MAG file would empty its own source before a row is read.
        if (bmp_file_.is_same_file(request_.mag_path)) return fail(result, Error::same_file);
        BmpHeaderBytes header{};
        const std::int32_t got = bmp_file_.read(header.data(), header.size());
        if (got < 0) return fail(result, {Error::read_error, bmp_file_.error()});
        if (got < static_cast<std::int32_t>(header.size())) return fail(result, Error::not_a_bmp);
        result.outcome = check_bmp(header, bmp_, result);
        if (result.outcome != BuiltinOutcome::completed) return {};
        // Rows cut off by the end of the file would be converted as lines of zeros.
        const std::uint64_t rows_end =
            bmp_.rows_start +
            std::uint64_t{bmp_.row_step} * static_cast<std::uint32_t>(bmp_.height);
        const std::int64_t file_size = bmp_file_.size();
        if (file_size < 0) return fail(result, Error::read_error);
        // File positions are 32-bit: rows beyond 4 GiB cannot be reached.
        if (rows_end > static_cast<std::uint64_t>(file_size) || rows_end > UINT32_MAX) {
            result.outcome = BuiltinOutcome::cannot_convert;
            result.error = rows_end > UINT32_MAX ? Error::too_large : Error::truncated_bmp;
            return {};
        }
        result.bmp_size = bmp_.file_size;

        view_.converting();
        KORUMI_TRY(pump());
        palette_.assign(std::size_t{korumi::bmp_table_entry_size} * bmp_.colours, 0);
        if (!bmp_file_.seek(bmp_.table_start)) return fail(result, Error::seek_error);
        const std::int32_t table =
            bmp_file_.read(palette_.data(), static_cast<std::uint32_t>(palette_.size()));
        if (table < 0) return fail(result, {Error::read_error, bmp_file_.error()});
        // A file that lost its end since the check above is refused like one that was
        // short from the start.
        if (table != static_cast<std::int32_t>(palette_.size())) {
            result.outcome = BuiltinOutcome::cannot_convert;
            result.error = Error::truncated_bmp;
            return {};
        }
        KORUMI_TRY(open_files());
        const Result rows = make_flag_pic();
        if (rows.error() == Error::truncated_bmp) {
            result.outcome = BuiltinOutcome::cannot_convert;
            result.error = Error::truncated_bmp;
            return {};
        }
        KORUMI_TRY(rows);
        KORUMI_TRY(xor_flag());
        KORUMI_TRY(make_flag_a_flag_b());
        KORUMI_TRY(make_mag());
        // Every step read its files back through their own descriptors; a name that leads
        // elsewhere by now means another program changed the directory during the run.
        for (const korumi::TempFile* t : {&temps_.flg, &temps_.pic, &temps_.fla, &temps_.flb}) {
            KORUMI_TRY(t->check());
        }
        result.mag_size = mag_written_;
        return {};
    }

    // A temporary file that cannot be read back: replaced or removed under its name, or
    // the system refused to open it again.
    static Result reopen_failure(const korumi::TempFile& temp) {
        KORUMI_TRY(temp.check());
        return Error::temp_file;
    }

    bool remove_temp_files() {
        for (File* f : {&bmp_file_, &mag_, &flg_, &pic_, &fla_, &flb_}) f->close();
        bool all = true;
        for (korumi::TempFile* t : {&temps_.flg, &temps_.pic, &temps_.fla, &temps_.flb}) {
            all = t->release() && all;
        }
        return all;
    }

    static Result fail(BuiltinResult& result, const Result& reason) {
        result.outcome = BuiltinOutcome::failed;
        result.error = reason.error();
        result.os_error = reason.os_error();
        return reason;
    }

    // Every file starts empty. The temporary files are removed and made anew, refusing a
    // name that exists again by then, so nothing planted under the fixed names is written.
    Result open_files() {
        for (korumi::TempFile* t : {&temps_.flg, &temps_.pic, &temps_.fla, &temps_.flb}) {
            if (!t->remove()) return Error::temp_file;
        }
        flg_ = temps_.flg.create_new();
        pic_ = temps_.pic.create_new();
        fla_ = temps_.fla.create_new();
        flb_ = temps_.flb.create_new();
        for (const File* made : {&flg_, &pic_, &fla_, &flb_}) {
            if (!*made) return {Error::temp_file, made->error()};
        }
        return {};
    }

    // The window's events; a stop asked for ends the run unless the MAG file is being
    // written, which is then completed rather than left in part.
    Result pump() {
        view_.pump();
        if (writing_mag_ || !view_.stop_requested()) return {};
        stopped_ = true;
        return kStopped;
    }

    Result start_step(int step) {
        view_.step_started(step, kStepNames[step - 1]);
        return pump();
    }

    Result point(double fraction) {
        view_.progress(fraction);
        return pump();
    }

    // Step 1: the flag of every unit, and the units that no earlier position holds.
    Result make_flag_pic() {
        KORUMI_TRY(start_step(1));
        const std::uint32_t line = bmp_.line_bytes;
        const std::uint32_t step = bmp_.row_step;
        const std::uint32_t units = line / 2;
        const auto height = static_cast<std::uint32_t>(bmp_.height);
        const std::uint32_t data_start = bmp_.rows_start;
        std::vector<std::uint8_t> window(std::size_t{korumi::window_lines} * line, 0);
        std::uint8_t* current = window.data() + std::size_t{korumi::window_lines - 1} * line;
        std::vector<std::uint8_t> flags(bmp_.flag_width);
        std::vector<std::uint8_t> stored(line);

        for (std::uint32_t y = 0; y < height; ++y) {
            KORUMI_TRY(point(static_cast<double>(y + 1) / height));
            // Line y (from the top) is stored (height - 1 - y) rows after the data start.
            if (!bmp_file_.seek(data_start + (height - 1 - y) * step)) return Error::seek_error;
            const std::int32_t got = bmp_file_.read(current, line);
            if (got < 0) return Error::read_error;
            // The rows were checked to lie inside the file: a short row means the file has
            // lost its end meanwhile, and the rest of the line is no picture.
            if (got != static_cast<std::int32_t>(line)) return Error::truncated_bmp;

            std::fill(flags.begin(), flags.end(), 0);
            std::uint32_t count = 0;
            for (std::uint32_t x = 0; x < units; ++x) {
                KORUMI_TRY(pump());
                const std::uint8_t flag = find_flag(current, x, y, line);
                flags[x / 2] |= x % 2 == 0 ? static_cast<std::uint8_t>(flag << 4) : flag;
                if (flag == 0) {
                    stored[2 * count] = current[2 * x];
                    stored[2 * count + 1] = current[2 * x + 1];
                    ++count;
                }
            }
            KORUMI_TRY(write_bytes(flg_, flags.data(), flags.size()));
            KORUMI_TRY(write_bytes(pic_, stored.data(), 2 * count));
            pixel_size_ += 2 * count;
            std::memmove(window.data(), window.data() + line,
                         std::size_t{korumi::window_lines - 1} * line);
        }
        return {};
    }

    // The first position in turn order that lies inside the picture and holds the same
    // two bytes; 0 when none does.
    static std::uint8_t find_flag(const std::uint8_t* current, std::uint32_t x, std::uint32_t y,
                                  std::uint32_t line) {
        return korumi::unit_flag(
            [current, line](unsigned dy) { return current - std::size_t{dy} * line; }, x, y);
    }

    // Step 2: from the bottom line up, each line XORed with the line above it.
    Result xor_flag() {
        KORUMI_TRY(start_step(2));
        const std::uint32_t width = bmp_.flag_width;
        const auto height = static_cast<std::uint32_t>(bmp_.height);
        if (height < 2) return point(1.0);
        flg_.close();  // the file read back shares its position
        File flags = temps_.flg.open_update();
        if (!flags) return reopen_failure(temps_.flg);
        std::vector<std::uint8_t> below(width), above(width);
        KORUMI_TRY(read_line(flags, height - 1, below));
        for (std::uint32_t y = height - 1; y >= 1; --y) {
            KORUMI_TRY(point(static_cast<double>(height - y) / (height - 1)));
            KORUMI_TRY(read_line(flags, y - 1, above));
            for (std::uint32_t k = 0; k < width; ++k) below[k] ^= above[k];
            if (!flags.seek(y * width)) return Error::seek_error;
            KORUMI_TRY(write_bytes(flags, below.data(), width));
            below.swap(above);
        }
        return {};
    }

    static Result read_line(File& file, std::uint32_t y, std::vector<std::uint8_t>& out) {
        const auto width = static_cast<std::uint32_t>(out.size());
        if (!file.seek(y * width)) return Error::seek_error;
        if (file.read(out.data(), width) != static_cast<std::int32_t>(width))
            return Error::read_error;
        return {};
    }

    // Step 3: flag_a marks every non-zero flag byte, flag_b collects them.
    Result make_flag_a_flag_b() {
        KORUMI_TRY(start_step(3));
        flg_.close();
        File flags = temps_.flg.open_read();
        if (!flags) return reopen_failure(temps_.flg);
        const std::uint32_t total = bmp_.flag_width * static_cast<std::uint32_t>(bmp_.height);
        BlockWriter flag_a(fla_), flag_b(flb_);
        std::array<std::uint8_t, kFlagBlock> block{};
        std::uint8_t mask = 0x80, bits = 0;
        for (std::uint32_t start = 0; start < total; start += kFlagBlock) {
            KORUMI_TRY(point(static_cast<double>(start + 1) / total));
            const std::uint32_t n = std::min(kFlagBlock, total - start);
            if (flags.read(block.data(), n) != static_cast<std::int32_t>(n))
                return Error::read_error;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (block[i] != 0) {
                    KORUMI_TRY(flag_b.put(block[i]));
                    bits |= mask;
                }
                mask >>= 1;
                if (mask == 0) {
                    KORUMI_TRY(flag_a.put(bits));
                    mask = 0x80;
                    bits = 0;
                }
            }
        }
        if (mask != 0x80) KORUMI_TRY(flag_a.put(bits));
        if (flag_a.count() % 2 != 0) KORUMI_TRY(flag_a.put(0));
        if (flag_b.count() % 2 != 0) KORUMI_TRY(flag_b.put(0));
        KORUMI_TRY(flag_a.flush());
        KORUMI_TRY(flag_b.flush());
        flag_a_size_ = flag_a.count();
        flag_b_size_ = flag_b.count();
        return point(1.0);
    }

    // Collects bytes in a 256-byte buffer that goes to the file whenever it is full.
    class BlockWriter {
    public:
        explicit BlockWriter(File& file) : file_(file) {}
        Result put(std::uint8_t byte) {
            buffer_[used_++] = byte;
            ++count_;
            return used_ == buffer_.size() ? flush() : Result();
        }
        Result flush() {
            const Result r = write_bytes(file_, buffer_.data(), used_);
            used_ = 0;
            return r;
        }
        std::uint32_t count() const { return count_; }

    private:
        File& file_;
        std::array<std::uint8_t, kFlagBlock> buffer_{};
        std::uint32_t used_ = 0;
        std::uint32_t count_ = 0;
    };

    // Step 4: preamble, 0x1A, header, palette, then the three files in 2,048-byte blocks.
    // The MAG file is created (an existing one emptied) only here.
    Result make_mag() {
        KORUMI_TRY(start_step(4));
        writing_mag_ = true;
        mag_ = File::create(platform_, request_.mag_path);
        if (!mag_) return {Error::cannot_create_destination, mag_.error()};
        KORUMI_TRY(put_mag(request_.preamble.data(), request_.preamble.size()));
        KORUMI_TRY(put_mag(&korumi::comment_end, 1));
        const auto header = Mag_HeaderOf(bmp_, flag_a_size_, flag_b_size_, pixel_size_).to_bytes();
        KORUMI_TRY(put_mag(header.data(), header.size()));
        std::vector<std::uint8_t> palette(std::size_t{3} * bmp_.colours);
        korumi::palette_from_colour_table(palette_.data(), bmp_.colours, palette.data(),
                                          korumi::level_fill);
        KORUMI_TRY(put_mag(palette.data(), palette.size()));

        fla_.close();
        flb_.close();
        pic_.close();
        const std::uint64_t total = std::uint64_t{flag_a_size_} + flag_b_size_ + pixel_size_;
        std::uint64_t copied = 0;
        for (korumi::TempFile* t : {&temps_.fla, &temps_.flb, &temps_.pic}) {
            KORUMI_TRY(copy_into_mag(*t, total, copied));
        }
        KORUMI_TRY(point(1.0));
        mag_.close();
        return {};
    }

    Result put_mag(const void* data, std::size_t size) {
        KORUMI_TRY(write_bytes(mag_, data, size));
        mag_written_ += size;
        return {};
    }

    Result copy_into_mag(korumi::TempFile& temp, std::uint64_t total, std::uint64_t& copied) {
        File in = temp.open_read();
        if (!in) return reopen_failure(temp);
        std::array<std::uint8_t, kCopyBlock> block{};
        for (;;) {
            const std::int32_t n = in.read(block.data(), kCopyBlock);
            if (n < 0) return Error::read_error;
            if (n == 0) return {};
            KORUMI_TRY(put_mag(block.data(), static_cast<std::size_t>(n)));
            copied += static_cast<std::uint64_t>(n);
            KORUMI_TRY(point(static_cast<double>(copied) / static_cast<double>(total)));
        }
    }

    const BuiltinRequest& request_;
    BuiltinView& view_;
    Platform& platform_;
    TempFiles temps_;  // declared before the files: removed after they are closed
    File bmp_file_, mag_, flg_, pic_, fla_, flb_;
    BmpFacts bmp_;
    std::vector<std::uint8_t> palette_;
    std::uint32_t pixel_size_ = 0;
    std::uint32_t flag_a_size_ = 0;
    std::uint32_t flag_b_size_ = 0;
    std::uint64_t mag_written_ = 0;
    bool writing_mag_ = false;  // step 4 has created the MAG file
    bool stopped_ = false;      // the view asked the run to stop
};

}  // namespace

BuiltinResult Builtin_Run(const BuiltinRequest& request, BuiltinView& view,
                          korumi::Platform& platform) {
    BuiltinSession session(request, view, platform);
    return session.run();
}

}  // namespace wkaprone
