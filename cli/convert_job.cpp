// One conversion, the same on every system: the system's calls are those of system.hpp.
#include "convert_job.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "abandoned_dirs.hpp"
#include "input_file.hpp"
#include "job_outcome.hpp"
#include "job_places.hpp"
#include "korumi/bmp_info.hpp"
#include "korumi/convert.hpp"
#include "korumi/mag_info.hpp"
#include "korumi/picture.hpp"
#include "korumi/translation.hpp"
#include "png_signature.hpp"
#include "png_writer.hpp"
#include "stdin_input.hpp"
#include "system.hpp"
#include "thumbnail_scale.hpp"
#include "unique_fd.hpp"

namespace korumi::cli {
namespace {

// Where the output goes.
struct Destination {
    enum Kind { file, stream, device } kind = file;
    int fd = -1;  // stream: the descriptor written
    std::string name;
};

// Decides where the output goes, or refuses it before anything is read. An existing
// name is refused (or skipped with -n) whatever it is; -f replaces only a regular file or
// a link to one; only an explicit -o writes a device or a pipe directly.
std::optional<JobResult> place_output(const Job& job, const ConvertSettings& settings,
                                      JobPlaces& places, Destination& out) {
    out.name = job.to_stdout ? stdout_name : job.output;
    const std::optional<int> stream =
        job.to_stdout ? std::optional<int>(1) : own_stream(job.output);
    if (stream) {
        out.kind = Destination::stream;
        out.fd = *stream;
        if (!job.to_stdout && is_terminal(*stream))
            return job_failed(job.output, translate("will not write binary output to a terminal"));
        if (const int e = stream_error(*stream))
            return job_failed(job.output, errno_reason("cannot write", e));
        return std::nullopt;
    }
    // A file is written through a private directory beside it, which is never made among
    // the system's devices.
    const auto file_here = [&]() -> std::optional<JobResult> {
        if (in_system_tree(job.output))
            return job_failed(job.output, translate(system_tree_reason));
        return std::nullopt;
    };
    const Standing standing = places.output_standing();
    if (!standing.exists) return file_here();  // a new name
    if (settings.explicit_output && standing.kind == Standing::Kind::device) {
        out.kind = Destination::device;
        return std::nullopt;
    }
    if (!job.from_stdin && places.output_is_input())
        return job_failed(job.input, translated("the output %s is the input itself", job.output));
    if (settings.clobber == Clobber::skip)
        return JobResult{Outcome::skipped, job.output, "exists", {}, 0, 0, {}};
    if (settings.clobber == Clobber::refuse)
        return job_failed(job.output, translate(exists_reason));
    if (standing.kind == Standing::Kind::regular) return file_here();
    return job_failed(job.output, standing.kind == Standing::Kind::directory
                                      ? translate("is a directory")
                                      : translate("is not a regular file"));
}

JobResult commit(const Job& job, PendingOutput& pending, Clobber clobber) {
    switch (pending.commit(clobber == Clobber::force)) {
        case PendingOutput::Commit::done:
            return {Outcome::converted, job.output, {}, {}, 0, 0, {}};
        case PendingOutput::Commit::exists:
            if (clobber == Clobber::skip)
                return {Outcome::skipped, job.output, "exists", {}, 0, 0, {}};
            return job_failed(job.output, translate(exists_reason));
        case PendingOutput::Commit::not_regular:
            return job_failed(job.output, translate("is not a regular file"));
        case PendingOutput::Commit::failed:
            break;
    }
    int error = pending.error();
    // Windows refuses to replace a file that another program holds open as a matter of
    // rights; said as what it is.
    if (error == EACCES && held_by_another_program(job.output)) error = EBUSY;
    return job_failed(job.output, errno_reason("cannot rename into place", error));
}

// Standard input is held whole in memory, and so is an input whose content tomag takes
// itself (a PNG file, a BMP variant); this much of either is refused.
constexpr std::size_t input_limit = stdin_limit;

// BMP files whose rows take at least this many bytes are encoded without temporary files.
constexpr std::uint64_t in_memory_rows = 1024 * 1024;

// One conversion: the input looked at and, where the tool converts it itself, turned into
// a picture by prepare(); the library call that writes the sink by run().
class Conversion {
public:
    Conversion(const Job& job, const ConvertSettings& settings, const JobPlaces& places)
        : job_(job), settings_(settings), places_(places) {}

    // Opens the input (standard input is taken into memory), reads what the tool converts
    // itself, and makes the private temporary directory of the library's file encoder.
    std::optional<JobResult> prepare() {
        const bool to_mag = settings_.target == Target::mag;
        if (job_.from_stdin) {
            if (std::optional<JobResult> refused = read_job_stdin(to_mag, bytes_)) return refused;
            stdin_size_ = bytes_.size();
            source_ = InputSource::memory(bytes_.data(), bytes_.size());
        } else {
            input_ = places_.open_input();
            if (std::optional<JobResult> refused = input_refusal(job_, input_)) return refused;
            source_ = InputSource::descriptor(input_.fd.get());
            // -p: the times as they were before the input is read.
            if (settings_.preserve) times_ = file_times(input_.fd.get());
        }
        if (writes_png(settings_.target)) return prepare_png();
        if (settings_.target == Target::bmp) return std::nullopt;
        if (std::optional<JobResult> refused = look_at_input()) return refused;
        // A file's intermediate data go to a private temporary directory; standard input,
        // the pictures the tool reads itself and large BMP files are converted wholly in
        // memory.
        if (!picture_ && !job_.from_stdin && !in_memory_) {
            if (in_system_tree(joined(settings_.temp_parent, "korumi.")))
                return job_failed(settings_.temp_parent, translate(system_tree_reason));
            if (!settings_.temp_dir) {
                temp_dir_.emplace(settings_.temp_parent);
            } else if ((temp_parent_ = settings_.temp_dir->use())) {
                remove_abandoned_once(temp_parent_.at());
                temp_dir_.emplace(temp_parent_.at());
            } else {
                return job_failed(
                    settings_.temp_parent,
                    errno_reason("cannot create a temporary directory", temp_parent_.error()));
            }
            if (!temp_dir_->created())
                return job_failed(settings_.temp_parent, temp_dir_->failure());
        }
        return std::nullopt;
    }

    std::optional<JobResult> run(OutputSink& sink, const Destination& destination) {
        if (writes_png(settings_.target)) {
            if (std::vector<std::uint8_t>* memory = sink.bytes()) {
                *memory = std::move(png_);
                return std::nullopt;
            }
            if (const int e = write_all(sink.fd(), png_.data(), png_.size()))
                return job_failed(destination.name, errno_reason("write error", e));
            return std::nullopt;
        }
        Result r = call_library(sink);
        if (!r) return library_failure(job_, settings_.temp_parent, destination.name, r);
        return std::nullopt;
    }

    std::vector<std::string> take_warnings() { return std::move(warnings_); }
    std::size_t stdin_size() const { return stdin_size_; }
    const std::optional<FileTimes>& input_times() const { return times_; }

private:
    Result call_library(OutputSink& sink) {
        if (picture_) {
            PictureEncodeOptions options;
            options.exact_levels = settings_.exact_levels;
            options.threads = settings_.threads;
            return encode_mag(*picture_, settings_.header_text, sink, options);
        }
        const InputSource* source = &*source_;
        if (settings_.target == Target::mag) {
            EncodeRequest request{job_.input, job_.output, settings_.header_text,
                                  temp_dir_ ? temp_dir_->path() : std::string()};
            request.source = source;
            request.sink = &sink;
            EncodeOptions options;
            options.exact_levels = settings_.exact_levels;
            options.threads = settings_.threads;
            if (temp_dir_) request.temp_dir_fd = temp_dir_->fd();
            options.temp_in_memory = !temp_dir_;
            return encode_mag(request, options);
        }
        DecodeRequest request{job_.input, job_.output};
        request.source = source;
        request.sink = &sink;
        return decode_bmp(request);
    }

    // tomag: a PNG (by its signature) or a BMP that the file encoder refuses becomes a
    // picture here; everything else goes to the file encoder as it always has, which
    // also gives the reasons for what is neither.
    std::optional<JobResult> look_at_input() {
        if (!job_.from_stdin) {
            std::vector<std::uint8_t> head;
            if (read_prefix(input_.fd.get(), picture::png_signature.size(), head) != 0)
                return std::nullopt;
            const bool png = picture::is_png(head.data(), head.size());
            if (!png) {
                BmpInfo info;
                if (!read_bmp_info(*source_, info).ok()) return std::nullopt;
                if (info.convertible.ok()) {
                    in_memory_ = large_rows(info);
                    return std::nullopt;
                }
            }
            if (const int e = read_whole(input_.fd.get(), input_limit, bytes_))
                return job_failed(job_.input,
                                  e == EFBIG ? too_large() : errno_reason("read error", e));
        } else if (!picture::is_png(bytes_.data(), bytes_.size()) && !bmp_needs_variant(*source_)) {
            return std::nullopt;
        }
        picture::PictureInput input =
            picture::is_png(bytes_.data(), bytes_.size())
                ? picture::picture_from_png(bytes_.data(), bytes_.size(), settings_.input)
                : picture::picture_from_bmp_variant(bytes_.data(), bytes_.size(), settings_.input);
        warnings_ = std::move(input.warnings);
        switch (input.kind) {
            case picture::PictureInput::Kind::failed:
                return job_failed(display_input(job_), input.error);
            case picture::PictureInput::Kind::picture:
                picture_ = std::move(input.picture);
                break;
            case picture::PictureInput::Kind::file_encoder:
                break;
        }
        if (!job_.from_stdin) {
            bytes_.clear();
            bytes_.shrink_to_fit();
        }
        return std::nullopt;
    }

    // A BMP whose header the file encoder refuses, which the tool may read itself.
    // A large picture's intermediate data (up to about 2.5 MiB by the format's bounds) stay
    // in memory rather than go through the file encoder's three temporary files: the same
    // stages write the same bytes, without writing, reading back and removing a megabyte.
    static bool large_rows(const BmpInfo& info) {
        const std::uint64_t row_bytes =
            (std::uint64_t{info.bit_count} * static_cast<std::uint32_t>(std::abs(info.width)) +
             31) /
            32 * 4;
        return row_bytes * info.lines >= in_memory_rows;
    }

    static bool bmp_needs_variant(const InputSource& source) {
        BmpInfo info;
        return read_bmp_info(source, info).ok() && !info.convertible.ok();
    }

    static std::string too_large() {
        return translated("more than %s MiB", std::to_string(input_limit >> 20));
    }

    // topng and thumbnail: the MAG file decoded and the PNG made, before any output is
    // created.
    std::optional<JobResult> prepare_png() {
        if (std::optional<JobResult> refused = refuse_huge_thumbnail()) return refused;
        Picture picture;
        if (Result r = decode_mag(*source_, picture); !r)
            return job_failed(display_input(job_), r.message());
        if (std::string e = make_png(picture); !e.empty())
            return job_failed(display_input(job_), e);
        return std::nullopt;
    }

    // thumbnail: a picture larger than picture::thumbnail_max_pixels is refused by its header,
    // before anything is decoded. A header that cannot be read is left to the decoder,
    // which tells why.
    std::optional<JobResult> refuse_huge_thumbnail() {
        MagInfo info;
        if (settings_.target != Target::thumbnail || !read_mag_info(*source_, info)) return {};
        const std::uint64_t width = info.header.width();
        const std::uint64_t height = info.header.height();
        if (width * height <= picture::thumbnail_max_pixels) return {};
        return job_failed(display_input(job_),
                          translated("the picture (%s x %s) is too large for a thumbnail (more "
                                     "than %s pixels)",
                                     std::to_string(width), std::to_string(height),
                                     std::to_string(picture::thumbnail_max_pixels)));
    }

    std::string make_png(const Picture& picture) {
        if (settings_.target == Target::thumbnail) {
            const picture::ThumbnailSize size = picture::thumbnail_size(
                picture.width, picture.height, picture.two_hundred_lines, settings_.thumbnail_size);
            return picture::write_rgb_png(picture::scale_picture(picture, size), png_);
        }
        picture::PngWriteOptions options;
        options.double_lines = settings_.aspect;
        return picture::write_png(picture, options, png_);
    }

    const Job& job_;
    const ConvertSettings& settings_;
    const JobPlaces& places_;
    InputFile input_;
    std::optional<FileTimes> times_;
    std::vector<std::uint8_t> bytes_;
    std::optional<InputSource> source_;
    HeldDirectory::Use temp_parent_;  // held for as long as the directory in it lives
    std::optional<PrivateTempDir> temp_dir_;
    bool in_memory_ = false;  // a large BMP file: no temporary files
    std::optional<Picture> picture_;
    std::vector<std::uint8_t> png_;
    std::vector<std::string> warnings_;
    std::size_t stdin_size_ = 0;
};

// Converts into memory, then writes the whole to the stream or device.
JobResult convert_to_stream(const Job& job, const Destination& destination,
                            Conversion& conversion) {
    std::vector<std::uint8_t> bytes;
    OutputSink sink = OutputSink::memory(bytes);
    if (std::optional<JobResult> refused = conversion.run(sink, destination)) return *refused;
    UniqueFd device;
    int fd = destination.fd;
    if (destination.kind == Destination::device) {
        int e = 0;
        device = open_device(job.output, e);
        if (!device) return job_failed(job.output, errno_reason("cannot open", e));
        fd = device.get();
    }
    if (const int e = write_all(fd, bytes.data(), bytes.size()))
        return job_failed(destination.name, errno_reason("write error", e));
    if (!device.close()) return job_failed(job.output, errno_reason("write error", errno));
    JobResult done{Outcome::converted, destination.name, {}, {}, 0, 0, {}};
    done.bytes_out = bytes.size();
    return done;
}

// thumbnail over an existing file of this user: the PNG, made whole in memory, is written
// into that very file, so that a file manager that holds the file open reads the thumbnail
// through its own descriptor. A failed write leaves the file empty, which a file manager
// takes for a failure.
JobResult convert_in_place(const Job& job, const Destination& destination, UniqueFd file,
                           Conversion& conversion) {
    std::vector<std::uint8_t> bytes;
    OutputSink sink = OutputSink::memory(bytes);
    if (std::optional<JobResult> refused = conversion.run(sink, destination)) return *refused;
    if (interrupted()) return job_failed(job.output, "interrupted");
    int e = empty_file(file.get());
    if (e == 0 && (e = write_all(file.get(), bytes.data(), bytes.size())) != 0)
        empty_file(file.get());
    if (e == 0 && !file.close()) e = errno;
    if (e != 0) return job_failed(job.output, errno_reason("write error", e));
    JobResult done{Outcome::converted, destination.name, {}, {}, 0, 0, {}};
    done.bytes_out = bytes.size();
    return done;
}

JobResult convert_to_file(const Job& job, const ConvertSettings& settings, JobPlaces& places,
                          const Destination& destination, Conversion& conversion) {
    if (const int e = places.make_output_directory())
        return job_failed(job.output, Result(Error::cannot_create_destination, e).message());
    const std::unique_ptr<PendingOutput> made = places.pending_output(settings.file_mode);
    PendingOutput& pending = *made;
    if (!pending.created())
        return job_failed(job.output,
                          Result(Error::cannot_create_destination, pending.error()).message());
    OutputSink sink = OutputSink::descriptor(pending.fd());
    if (std::optional<JobResult> refused = conversion.run(sink, destination)) return *refused;
    std::uint64_t written = 0;
    if (const int e = descriptor_size(pending.fd(), written))
        return job_failed(job.output, errno_reason("cannot look at the output", e));
    if (const std::optional<FileTimes>& times = conversion.input_times()) {
        if (const int e = set_file_times(pending.fd(), *times))
            return job_failed(job.output, errno_reason("cannot set the modification time", e));
    }
    if (interrupted()) return job_failed(job.output, translate("interrupted"));
    JobResult result = commit(job, pending, settings.clobber);
    if (result.outcome == Outcome::converted) result.bytes_out = written;
    return result;
}

// A dry run: the checks that need no conversion, and what a real run would then do.
JobResult dry_run(const Job& job, const ConvertSettings& settings, JobPlaces& places) {
    if (!job.problem.empty()) return refused_plan(job_failed(job.input, job.problem));
    Destination destination;
    if (std::optional<JobResult> r = place_output(job, settings, places, destination))
        return refused_plan(std::move(*r));
    if (!job.from_stdin) {
        if (std::optional<JobResult> r = input_refusal(job, places.open_input()))
            return refused_plan(std::move(*r));
    }
    return planned(destination.name,
                   destination.kind == Destination::file && places.output_standing().exists);
}

JobResult convert(const Job& job, const ConvertSettings& settings, JobPlaces& places) {
    if (!job.problem.empty()) return job_failed(job.input, job.problem);
    Destination destination;
    if (std::optional<JobResult> refused = place_output(job, settings, places, destination))
        return *refused;
    Conversion conversion(job, settings, places);
    JobResult result;
    if (std::optional<JobResult> refused = conversion.prepare())
        result = std::move(*refused);
    else if (destination.kind != Destination::file)
        result = convert_to_stream(job, destination, conversion);
    else if (UniqueFd own =
                 settings.target == Target::thumbnail ? places.open_own_output() : UniqueFd())
        result = convert_in_place(job, destination, std::move(own), conversion);
    else
        result = convert_to_file(job, settings, places, destination, conversion);
    result.warnings = conversion.take_warnings();
    result.bytes_in = conversion.stdin_size();
    return result;
}

}  // namespace

JobResult convert_job(const Job& job, const ConvertSettings& settings) {
    const RunningConversion running;
    JobPlaces places(job);
    if (settings.dry_run) return dry_run(job, settings, places);
    JobResult result = convert(job, settings, places);
    result.bytes_in = job.from_stdin ? result.bytes_in : places.input_size();
    return result;
}

}  // namespace korumi::cli
