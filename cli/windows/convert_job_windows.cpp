// convert_job.hpp on Windows. Names (UTF-8) are opened with the wide calls; the library is
// given the input and the output as C runtime descriptors of those handles, and only the
// private temporary directory by name, in the ANSI code page. An output file is written
// through a pending file beside it and renamed into place by its handle (see
// private_dir_windows.hpp); standard input and output are held in memory.
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "convert_job.hpp"
#include "input_file.hpp"
#include "interrupt_windows.hpp"
#include "job_outcome.hpp"
#include "korumi/bmp_info.hpp"
#include "korumi/convert.hpp"
#include "korumi/picture.hpp"
#include "korumi/windows_handle.hpp"
#include "png_signature.hpp"
#include "private_dir_windows.hpp"
#include "stdin_input.hpp"
#include "stream_copy.hpp"
#include "wide_text.hpp"
#include "windows_limits.hpp"

namespace korumi::cli {
namespace {

// Builds the result for an output that is left alone. place_output() returns it when the name is
// already taken, and convert_to_file() when the name was taken only during the conversion.
JobResult skipped(std::string file) {
    return {Outcome::skipped, std::move(file), "exists", {}, 0, 0, {}};
}

// What stands under a name now: nothing, a file, a directory or a device (NUL, CON, a pipe).
struct Standing {
    bool exists = false;
    bool regular = false;
    bool directory = false;
    bool device = false;
};

// Asks twice, because either question can be refused alone. A name whose attributes can be read
// but which cannot be opened, such as a link that leads nowhere, comes back with exists set and
// none of the three kinds. place_output() therefore never takes it for a file that -f may replace.
Standing look_at(const std::string& name) {
    const std::wstring wide = widen(name);
    Standing s;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // No access asked: share modes do not stand in the way; a link is followed.
    WinHandle handle(CreateFileW(wide.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    s.exists = attributes != INVALID_FILE_ATTRIBUTES || handle;
    if (!handle) return s;
    const DWORD type = GetFileType(handle.get());
    s.directory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    s.device = type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
    // GetFileType reports a directory handle as a disk file too, so the directory answer has to be
    // known before this line.
    s.regular = type == FILE_TYPE_DISK && !s.directory;
    return s;
}

// False when the name cannot be opened or asked about; info is then not to be used.
// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory.
bool identity(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
    WinHandle handle(CreateFileW(widen(name).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle && GetFileInformationByHandle(handle.get(), &info);
}

// Compares volume serial number and file index, not spelling, so two hard links or a relative and
// a whole path to one file are equal. If either name cannot be opened, the answer is false, which
// is the normal case for an output that does not exist yet.
bool same_file(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return identity(a, x) && identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// A stream is descriptor 1 and a device is opened by its name. Both go through
// convert_to_stream(); only file gets a pending file and a rename.
enum class Where { file, stream, device };

// Where the output goes, or why not, before anything is read. An existing name is refused
// (or skipped with -n) whatever it is; -f replaces only a regular file; only an explicit
// -o writes a device directly.
std::optional<JobResult> place_output(const Job& job, const ConvertSettings& settings,
                                      Where& where) {
    where = job.to_stdout ? Where::stream : Where::file;
    if (job.to_stdout) return std::nullopt;
    const Standing standing = look_at(job.output);
    if (!standing.exists) return std::nullopt;
    // Tested before the clobber rules, since a device such as NUL exists at all times and would
    // otherwise be refused as an existing name.
    if (settings.explicit_output && standing.device) {
        where = Where::device;
        return std::nullopt;
    }
    // Stands before the clobber tests, so that naming the input as output is a failure even with
    // -n, and -f can never rename the result over its own source.
    if (!job.from_stdin && same_file(job.input, job.output))
        return job_failed(job.input, "the output " + job.output + " is the input itself");
    if (settings.clobber == Clobber::skip) return skipped(job.output);
    if (settings.clobber == Clobber::refuse) return job_failed(job.output, exists_reason);
    // Reached only when the clobber setting is neither skip nor refuse. Whatever exists here but
    // is not regular fails below, including a name that could not be opened.
    if (standing.regular) return std::nullopt;
    return job_failed(job.output, standing.directory ? "is a directory" : "is not a regular file");
}

// The name of a private directory in the ANSI code page, or its short (8.3) name where
// the long one does not fit; false when neither does.
bool ansi_directory(const std::wstring& path, std::string& ansi) {
    if (ansi_of(path, ansi)) return true;
    wchar_t short_name[MAX_PATH + 1];
    const DWORD n = GetShortPathNameW(path.c_str(), short_name, MAX_PATH + 1);
    // On success GetShortPathNameW returns the length without the terminating null; for a buffer
    // that is too small it returns the size needed, which is above MAX_PATH here. The upper bound
    // thus keeps an unfilled buffer from being read.
    return n > 0 && n <= MAX_PATH && ansi_of(std::wstring(short_name, n), ansi);
}

// One conversion: the input opened and looked at, then the library call into a sink.
class Conversion {
public:
    // Holds references only: job and settings must outlive this object.
    Conversion(const Job& job, const ConvertSettings& settings) : job_(job), settings_(settings) {}

    // Must return nullopt before run() may be called, since run() dereferences source_, which is
    // set here. A value is the refusal to hand back to the caller.
    std::optional<JobResult> prepare() {
        const bool to_mag = settings_.target == Target::mag;
        if (settings_.target == Target::png || settings_.target == Target::thumbnail)
            return job_failed(display_input(job_), png_unavailable);
        if (job_.from_stdin) {
            if (std::optional<JobResult> refused = read_job_stdin(to_mag, bytes_)) return refused;
            // The source is built over the buffer of bytes_, so bytes_ is not changed after this.
            source_ = InputSource::memory(bytes_.data(), bytes_.size());
        } else {
            input_ = open_input(job_.input);
            if (std::optional<JobResult> refused = input_refusal(job_, input_)) return refused;
            source_ = InputSource::descriptor(input_.fd.get());
        }
        // Only the encoder needs the steps below; decoding to BMP works from source_ alone.
        if (!to_mag) return std::nullopt;
        if (std::optional<JobResult> refused = look_at_input()) return refused;
        // A picture or standard input is encoded without a directory. The empty temp_dir_ is then
        // what makes run() set temp_in_memory.
        if (picture_ || job_.from_stdin) return std::nullopt;
        temp_dir_.emplace(widen(settings_.temp_parent));
        if (!temp_dir_->created())
            return job_failed(
                settings_.temp_parent,
                errno_reason("cannot create a temporary directory", temp_dir_->error()));
        if (!ansi_directory(temp_dir_->path(), temp_dir_ansi_))
            return job_failed(settings_.temp_parent,
                              "its name does not fit the ANSI code page; name another with --temp");
        return std::nullopt;
    }

    // A picture found by look_at_input() goes first, as it exists precisely because the file
    // encoder would refuse that input. The names in the two requests below come with a source and
    // a sink, which point to objects that live through the call.
    Result run(OutputSink& sink) {
        if (picture_) {
            PictureEncodeOptions options;
            options.exact_levels = settings_.exact_levels;
            return encode_mag(*picture_, settings_.header_text, sink, options);
        }
        if (settings_.target == Target::mag) {
            EncodeRequest request{job_.input, job_.output, settings_.header_text, temp_dir_ansi_};
            request.source = &*source_;
            request.sink = &sink;
            EncodeOptions options;
            options.exact_levels = settings_.exact_levels;
            options.temp_in_memory = !temp_dir_;
            return encode_mag(request, options);
        }
        DecodeRequest request{job_.input, job_.output};
        request.source = &*source_;
        request.sink = &sink;
        return decode_bmp(request);
    }

    // Moves the list out, so it is to be called once, after the work is over.
    std::vector<std::string> take_warnings() { return std::move(warnings_); }
    std::size_t stdin_size() const { return job_.from_stdin ? bytes_.size() : 0; }
    // Negative when the input is standard input, as input_ is then never opened; convert_to_file()
    // relies on this to skip copying times.
    int input_fd() const { return input_.fd.get(); }

private:
    // tomag: a PNG is refused here; a BMP that the file encoder refuses but the tool reads
    // (top-down, RLE, other depths) becomes a picture for the memory face.
    std::optional<JobResult> look_at_input() {
        // Only as many bytes as the signature has are read from a named file. If that read fails,
        // the check is passed over and the later steps meet the input themselves.
        std::vector<std::uint8_t> head;
        if (!job_.from_stdin &&
            read_prefix(input_.fd.get(), picture::png_signature.size(), head) == 0)
            if (picture::is_png(head.data(), head.size()))
                return job_failed(job_.input, png_unavailable);
        if (job_.from_stdin && picture::is_png(bytes_.data(), bytes_.size()))
            return job_failed(stdin_name, png_unavailable);
        BmpInfo info;
        // Two cases go on to the file encoder unchanged: input whose BMP header cannot be read,
        // where the encoder gives the verdict, and a BMP it can take as it is.
        if (!read_bmp_info(*source_, info).ok() || info.convertible.ok()) return std::nullopt;
        std::vector<std::uint8_t> whole;
        if (!job_.from_stdin) {
            if (const int e = read_whole(input_.fd.get(), stdin_limit, whole))
                return job_failed(job_.input, errno_reason("read error", e));
        }
        // One view for both origins: standard input is already whole in bytes_, and a reference
        // spares a copy.
        const std::vector<std::uint8_t>& bytes = job_.from_stdin ? bytes_ : whole;
        picture::PictureInput input =
            picture::picture_from_bmp_variant(bytes.data(), bytes.size(), settings_.input);
        // Taken before the kind is looked at, so that the warnings of a failed input reach the
        // result too: convert() collects them after a refusal as well.
        warnings_ = std::move(input.warnings);
        if (input.kind == picture::PictureInput::Kind::failed)
            return job_failed(display_input(job_), input.error);
        // Any other kind leaves picture_ empty, and run() then uses the file encoder.
        if (input.kind == picture::PictureInput::Kind::picture) picture_ = std::move(input.picture);
        return std::nullopt;
    }

    const Job& job_;
    const ConvertSettings& settings_;
    InputFile input_;
    std::vector<std::uint8_t> bytes_;
    // Declared after input_ and bytes_, so it is destroyed before what it was built from.
    std::optional<InputSource> source_;
    std::optional<WindowsPrivateDir> temp_dir_;
    std::string temp_dir_ansi_;
    std::optional<Picture> picture_;
    std::vector<std::string> warnings_;
};

// Into memory, then the whole to standard output or the device.
JobResult convert_to_stream(const Job& job, Where where, Conversion& conversion,
                            const ConvertSettings& settings) {
    // Nothing is written until the conversion has succeeded, so a failed one leaves no partial
    // output on the stream or device.
    std::vector<std::uint8_t> bytes;
    OutputSink sink = OutputSink::memory(bytes);
    if (Result r = conversion.run(sink); !r)
        return library_failure(job, settings.temp_parent, job.to_stdout ? stdout_name : job.output,
                               r);
    const std::string name = job.to_stdout ? stdout_name : job.output;
    if (where == Where::stream) {
        if (const int e = write_all(1, bytes.data(), bytes.size()))
            return job_failed(name, errno_reason("write error", e));
    } else {
        WinHandle device(CreateFileW(widen(job.output).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!device) return job_failed(name, errno_reason("cannot open", last_windows_errno()));
        // At most 1 MiB a call: 2,621,440 bytes go as 1,048,576, 1,048,576 and 524,288. The
        // position moves by what was really written, and a write of 0 bytes counts as an error, as
        // the loop would otherwise never end.
        for (std::size_t done = 0; done < bytes.size();) {
            DWORD n = 0;
            const auto piece =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
            if (!WriteFile(device.get(), bytes.data() + done, piece, &n, nullptr) || n == 0)
                return job_failed(name, errno_reason("write error", last_windows_errno()));
            done += n;
        }
    }
    // Input size and warnings stay empty here; convert() and convert_job() fill them in.
    JobResult done{Outcome::converted, name, {}, {}, 0, 0, {}};
    done.bytes_out = bytes.size();
    return done;
}

// The output name is touched only by commit() near the end, so each return before it leaves an
// existing file as it was.
JobResult convert_to_file(const Job& job, const ConvertSettings& settings, Conversion& conversion) {
    if (job.make_parent) {
        std::error_code ec;
        // The error code keeps this from throwing and is not looked at: if the directory is still
        // missing, creating the pending file fails and reports it.
        std::filesystem::create_directories(std::filesystem::path(widen(job.output)).parent_path(),
                                            ec);
    }
    PendingOutputW pending(widen(job.output));
    if (!pending.created())
        return job_failed(job.output,
                          Result(Error::cannot_create_destination, pending.error()).message());
    OutputSink sink = OutputSink::descriptor(pending.fd());
    if (Result r = conversion.run(sink); !r)
        return library_failure(job, settings.temp_parent, job.to_stdout ? stdout_name : job.output,
                               r);
    const HANDLE written = handle_of(pending.fd());
    LARGE_INTEGER size{};
    GetFileSizeEx(written, &size);
    // Done before the rename, so that the file appears under its name with its times already set;
    // a failure here ends the job without a rename. The null pointers leave the creation time out.
    if (settings.preserve && conversion.input_fd() >= 0) {
        FILETIME accessed{}, modified{};
        if (!GetFileTime(handle_of(conversion.input_fd()), nullptr, &accessed, &modified) ||
            !SetFileTime(written, nullptr, &accessed, &modified))
            return job_failed(
                job.output, errno_reason("cannot set the modification time", last_windows_errno()));
    }
    // The last look before the rename, for an interrupt that came while the conversion ran.
    if (interrupted()) return job_failed(job.output, "interrupted");
    switch (pending.commit(settings.clobber == Clobber::force)) {
        case PendingOutputW::Commit::done: {
            JobResult done{Outcome::converted, job.output, {}, {}, 0, 0, {}};
            done.bytes_out = static_cast<std::uint64_t>(size.QuadPart);
            return done;
        }
        // place_output() saw the name free, but another program may have taken it since. The
        // answer is the same as if it had been there from the start.
        case PendingOutputW::Commit::exists:
            if (settings.clobber == Clobber::skip) return skipped(job.output);
            return job_failed(job.output, exists_reason);
        case PendingOutputW::Commit::failed:
            break;
    }
    return job_failed(job.output, errno_reason("cannot rename into place", pending.error()));
}

// A dry run: the checks that need no conversion, and what a real run would then do.
JobResult dry_run(const Job& job, const ConvertSettings& settings) {
    if (!job.problem.empty()) return refused_plan(job_failed(job.input, job.problem));
    Where where = Where::file;
    if (std::optional<JobResult> r = place_output(job, settings, where))
        return refused_plan(std::move(*r));
    // Standard input is not read in a dry run; a named input is opened for the checks and closed
    // again at the end of the statement.
    if (!job.from_stdin) {
        if (std::optional<JobResult> r = input_refusal(job, open_input(job.input)))
            return refused_plan(std::move(*r));
    }
    // The second argument says that an existing file would be replaced. An existing name gets this
    // far as a file only if it is regular and clobber allows it.
    return planned(job.to_stdout ? stdout_name : job.output,
                   where == Where::file && look_at(job.output).exists);
}

// The output is judged before the input is opened, so a refused job reads nothing.
JobResult convert(const Job& job, const ConvertSettings& settings) {
    if (!job.problem.empty()) return job_failed(job.input, job.problem);
    Where where = Where::file;
    if (std::optional<JobResult> refused = place_output(job, settings, where)) return *refused;
    Conversion conversion(job, settings);
    JobResult result;
    if (std::optional<JobResult> refused = conversion.prepare())
        result = std::move(*refused);
    else if (where != Where::file)
        result = convert_to_stream(job, where, conversion, settings);
    else
        result = convert_to_file(job, settings, conversion);
    // Runs for refused, failed and converted jobs alike, and before conversion, which owns both
    // values, goes out of scope.
    result.warnings = conversion.take_warnings();
    result.bytes_in = conversion.stdin_size();
    return result;
}

// The size of a named input, 0 where it has none.
std::uint64_t input_size(const Job& job) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (job.from_stdin ||
        !GetFileAttributesExW(widen(job.input).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return 0;
    }
    // The size comes in two 32-bit halves: high 1 and low 5 give 4,294,967,301. Widening first
    // keeps the shift from losing the high half.
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

}  // namespace

// The RunningConversion object lives until the return, so it spans dry runs as well as real ones.
JobResult convert_job(const Job& job, const ConvertSettings& settings) {
    const RunningConversion running;
    if (settings.dry_run) return dry_run(job, settings);
    JobResult result = convert(job, settings);
    // A named input is measured by its name after the conversion, whatever the outcome; for
    // standard input the count of bytes read is kept.
    result.bytes_in = job.from_stdin ? result.bytes_in : input_size(job);
    return result;
}

}  // namespace korumi::cli
