#include "report_file.hpp"

#include <cstring>
#include <optional>

#include "convert_job.hpp"
#include "job_outcome.hpp"
#include "korumi/error.hpp"
#include "korumi/translation.hpp"
#include "name_rules.hpp"
#include "system.hpp"

namespace korumi::cli {
namespace {

// A file the run reads or writes, which the report may not be.
struct RunFile {
    std::string key;           // its name's output_identity(); empty for a stream
    std::optional<FileId> id;  // the file it is, where there is one
    std::string role;          // "the input a.bmp", "the output of a.bmp"
};

RunFile named(const std::string& name, std::string role) {
    return {output_identity(name), file_id(name), std::move(role)};
}

RunFile stream(int fd, std::string role) {
    return {{}, descriptor_id(fd), std::move(role)};
}

std::vector<RunFile> run_files(const ConvertOptions& options, const std::vector<Job>& jobs) {
    std::vector<RunFile> files;
    if (options.has_files_from)
        files.push_back(options.files_from == "-"
                            ? stream(0, "standard input, the list of --files-from")
                            : named(options.files_from, "the list of --files-from"));
    for (const Job& job : jobs) {
        files.push_back(job.from_stdin ? stream(0, stdin_name)
                                       : named(job.input, "the input " + job.input));
        const std::string of = "the output of " + display_input(job);
        if (job.to_stdout)
            files.push_back(stream(1, std::string(stdout_name) + ", " + of));
        else if (job.output.empty())
            continue;  // a job refused as it was listed writes nothing
        else if (const std::optional<int> fd = own_stream(job.output))
            files.push_back(stream(*fd, of));
        else
            files.push_back(named(job.output, of));
    }
    return files;
}

// The file of the run that the report would be, by its name or by the file it is.
const RunFile* clash(const std::vector<RunFile>& files, const std::string& key,
                     const std::optional<FileId>& id) {
    for (const RunFile& f : files)
        if ((!key.empty() && key == f.key) || (id && f.id && *id == *f.id)) return &f;
    return nullptr;
}

std::string refusal_text(const ReportFile& report, Clobber clobber) {
    using Refusal = ReportFile::Refusal;
    switch (report.refusal) {
        case Refusal::exists:
            return clobber == Clobber::skip
                       ? "exists; -n skips outputs, not the report: nothing converted (-f "
                         "replaces it)"
                       : "exists; -f replaces it";
        case Refusal::link:
            return "is a symbolic link";
        case Refusal::directory:
            return "is a directory";
        case Refusal::not_regular:
            return "is not a regular file";
        case Refusal::other_names:
            return "has other names (hard links)";
        case Refusal::failed:
        case Refusal::none:
            break;
    }
    return os_error_text(report.error);
}

OpenedReport refused(const std::string& why) {
    return {nullptr, "cannot create the report: " + why};
}

OpenedReport streamed(UniqueFd fd) {
    int e = 0;
    FileStream file(stream_of(std::move(fd), e));
    if (!file) return refused(os_error_text(e));
    return {std::move(file), {}};
}

}  // namespace

OpenedReport open_report(const ConvertOptions& options, const std::vector<Job>& jobs) {
    const std::string& path = options.report;
    const std::vector<RunFile> files = run_files(options, jobs);
    if (const std::optional<int> fd = own_stream(path)) {
        if (const RunFile* f = clash(files, {}, descriptor_id(*fd)))
            return refused("is " + f->role);
        int e = 0;
        UniqueFd copy = duplicate(*fd, e);
        if (!copy) return refused(os_error_text(e));
        return streamed(std::move(copy));
    }
    if (const RunFile* f = clash(files, output_identity(path), file_id(path)))
        return refused("is " + f->role);
    // "COM1.json" would be the serial port, as an output of that name would (job_list.cpp).
    if (name_conventions.windows && path_of(path).filename().has_extension() &&
        is_device_name(name_of(path_of(path).filename())))
        return refused(translate("is a Windows device name"));
    const Standing standing = stand(path);
    if ((!standing.exists || standing.kind == Standing::Kind::regular) && in_system_tree(path))
        return refused(system_tree_reason);
    ReportFile report = open_report_file(path, options.clobber == Clobber::force);
    if (!report.fd) return refused(refusal_text(report, options.clobber));
    if (report.existed) {
        // The file opened is looked at again: its name may lead elsewhere by now.
        if (const RunFile* f = clash(files, {}, descriptor_id(report.fd.get())))
            return refused("is " + f->role);
        if (const int e = empty_file(report.fd.get())) return refused(os_error_text(e));
    }
    return streamed(std::move(report.fd));
}

}  // namespace korumi::cli
