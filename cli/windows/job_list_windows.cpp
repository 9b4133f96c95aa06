// job_list.hpp on Windows: the same jobs from the operands, -r and --files-from, with
// names held as UTF-8 and looked at through their UTF-16 form (std::filesystem with wide
// paths). Windows names ignore letter case, so two outputs that differ only in it are one.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <map>
#include <system_error>

#include "display_text.hpp"
#include "job_list.hpp"
#include "wide_text.hpp"

namespace korumi::cli {
namespace fs = std::filesystem;
namespace {

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

bool has_extension(const fs::path& path, const char* wanted) {
    return wanted && path.has_stem() && lower(path.extension().wstring()) == widen(wanted);
}

std::string output_name(fs::path path, Direction direction) {
    return utf8_of(path.replace_extension(widen(direction.output_extension)).wstring());
}

class Builder {
public:
    Builder(const ConvertOptions& options, Direction direction)
        : options_(options), direction_(direction) {}

    void operand(const std::string& name) {
        if (name == "-" && !from_list_) return stdin_job();
        std::error_code ec;
        const fs::path path(widen(name));
        if (!fs::is_directory(path, ec)) return file_job(name, path.filename());
        if (!options_.recursive)
            return failed_job(name, "is a directory; -r converts the files below it");
        walk(name);
    }
    void from_list(bool on) { from_list_ = on; }
    std::vector<Job> take() { return std::move(jobs_); }

private:
    void stdin_job() {
        Job job;
        job.input = "-";
        job.from_stdin = true;
        job.output = options_.output;
        job.to_stdout = options_.output == "-";
        jobs_.push_back(std::move(job));
    }

    void file_job(const std::string& name, const fs::path& relative) {
        Job job;
        job.input = name;
        if (options_.has_output) {
            job.output = options_.output;
            job.to_stdout = options_.output == "-";
        } else if (options_.directory.empty()) {
            job.output = output_name(fs::path(widen(name)), direction_);
        } else {
            job.output = output_name(fs::path(widen(options_.directory)) / relative, direction_);
            job.make_parent = relative.has_parent_path();
        }
        if (!job.to_stdout) check_duplicate(job);
        jobs_.push_back(std::move(job));
    }

    void failed_job(const std::string& name, std::string problem) {
        Job job;
        job.input = name;
        job.problem = std::move(problem);
        jobs_.push_back(std::move(job));
    }

    // Two inputs that would write the same output: the second fails instead of replacing
    // the first one's result. The output is known by its whole normal path, in one case.
    void check_duplicate(Job& job) {
        std::error_code ec;
        const std::wstring key =
            lower(fs::weakly_canonical(fs::path(widen(job.output)), ec).wstring());
        const auto [it, fresh] = outputs_.emplace(key, job.input);
        if (!fresh)
            job.problem = "its output " + job.output + " is also the output of " + it->second;
    }

    // The matching files below `root` in name order; links to directories are not
    // followed, and a directory that cannot be read is a failed job of its own.
    void walk(const std::string& root) {
        const fs::path base(widen(root));
        std::vector<fs::path> found;
        std::error_code ec;
        fs::recursive_directory_iterator it(base, ec), end;
        if (ec) return failed_job(root, "cannot read the directory: " + ec.message());
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            std::error_code type_ec;
            if (!it->is_regular_file(type_ec)) continue;
            const fs::path& path = it->path();
            if (has_extension(path, direction_.input_extension) ||
                has_extension(path, direction_.other_input_extension)) {
                found.push_back(path);
            }
        }
        if (ec) failed_job(root, "cannot read the directory: " + ec.message());
        std::sort(found.begin(), found.end());
        for (const fs::path& path : found)
            file_job(utf8_of(path.wstring()), path.lexically_relative(base));
    }

    const ConvertOptions& options_;
    Direction direction_;
    bool from_list_ = false;
    std::vector<Job> jobs_;
    std::map<std::wstring, std::string> outputs_;  // output -> the input that writes it
};

// The names of a --files-from list (UTF-8), one a line or (with -0) each ended by a NUL
// byte; empty names are skipped and a name is taken as it stands (a CR stays part of it).
bool read_list(const std::string& list, char separator, std::vector<std::string>& names,
               std::string& error) {
    std::FILE* own = list == "-" ? nullptr : _wfopen(widen(list).c_str(), L"rbN");
    if (list != "-" && !own) {
        error = list + ": " + std::strerror(errno);
        return false;
    }
    std::FILE* in = own ? own : stdin;
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    const bool bad = std::ferror(in) != 0;
    if (own) std::fclose(own);
    if (bad) {
        error = (list == "-" ? std::string("standard input") : list) + ": read error";
        return false;
    }
    for (std::size_t start = 0; start < text.size();) {
        std::size_t cut = text.find(separator, start);
        if (cut == std::string::npos) cut = text.size();
        if (cut > start) names.push_back(text.substr(start, cut - start));
        start = cut + 1;
    }
    return true;
}

}  // namespace

JobList build_job_list(const ConvertOptions& options, Direction direction) {
    JobList list;
    std::error_code ec;
    if (!options.directory.empty() && !fs::is_directory(fs::path(widen(options.directory)), ec)) {
        list.usage_error = "-d " + shown_name(options.directory) + ": no such directory";
        return list;
    }
    std::vector<std::string> listed;
    const char separator = options.null_separated ? '\0' : '\n';
    if (options.has_files_from &&
        !read_list(options.files_from, separator, listed, list.usage_error)) {
        list.usage_error = shown_name(list.usage_error);
        return list;
    }
    Builder builder(options, direction);
    for (const std::string& name : options.operands) builder.operand(name);
    builder.from_list(true);
    for (const std::string& name : listed) builder.operand(name);
    list.jobs = builder.take();
    list.batch = list.jobs.size() > 1 || options.recursive || options.has_files_from;
    return list;
}

}  // namespace korumi::cli
