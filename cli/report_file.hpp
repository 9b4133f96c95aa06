// The file of --report, opened before anything converts. The report is one more output of
// the run: it may be none of the run's inputs (the list of --files-from among them) and
// none of its outputs, by name or by file; an existing file is replaced only with -f (-n
// keeps it, and then nothing is converted) and only when it is a regular file of one name;
// a link, a pipe, a device or a directory is refused, and nothing is emptied before all
// of that is known. A name of the program's own standard output or error (--report
// /dev/stderr) writes the lines there.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "job_list.hpp"

namespace korumi::cli {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileStream = std::unique_ptr<std::FILE, FileCloser>;

struct OpenedReport {
    FileStream file;
    std::string reason;  // no file: why ("cannot create the report: ...")
};

OpenedReport open_report(const ConvertOptions& options, const std::vector<Job>& jobs);

}  // namespace korumi::cli
