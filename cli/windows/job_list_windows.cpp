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

#include "job_list_parts.hpp"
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

class Builder : public JobBuilder<Builder> {
public:
    using JobBuilder::JobBuilder;
    static fs::path path_of(const std::string& name) { return fs::path(widen(name)); }
    static std::string name_of(const fs::path& path) { return utf8_of(path.wstring()); }

private:
    friend class JobBuilder<Builder>;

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
        if (ec) return add_failed(root, "cannot read the directory: " + ec.message());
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
        if (ec) add_failed(root, "cannot read the directory: " + ec.message());
        std::sort(found.begin(), found.end());
        for (const fs::path& path : found)
            add_file(utf8_of(path.wstring()), path.lexically_relative(base));
    }

    std::map<std::wstring, std::string> outputs_;  // output -> the input that writes it
};

// The text of a --files-from list (its names in UTF-8; "-": standard input).
bool read_list(const std::string& list, std::string& text, std::string& error) {
    std::FILE* own = list == "-" ? nullptr : _wfopen(widen(list).c_str(), L"rbN");
    if (list != "-" && !own) {
        error = list + ": " + std::strerror(errno);
        return false;
    }
    std::FILE* in = own ? own : stdin;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    const bool bad = std::ferror(in) != 0;
    if (own) std::fclose(own);
    if (bad) error = (list == "-" ? std::string("standard input") : list) + ": read error";
    return !bad;
}

}  // namespace

JobList build_job_list(const ConvertOptions& options, Direction direction) {
    return assemble_job_list<Builder>(options, direction, read_list);
}

}  // namespace korumi::cli
