#include "info_command.hpp"

#include <unistd.h>

#include "info_format.hpp"
#include "korumi/mag_format.hpp"
#include "reporter.hpp"
#include "stdin_input.hpp"

namespace korumi::cli {
namespace {

constexpr const char* stdin_file = "standard input";

// `source` is a file name or an InputSource: the library reads both alike.
template <typename Source>
void describe(const Source& source, FileFacts& facts) {
    const Result mag = read_mag_info(source, facts.mag);
    if (mag.ok()) {
        facts.kind = FileFacts::Kind::mag;
        if (!facts.mag.sections_consistent) facts.error = error_text(Error::inconsistent_mag);
        return;
    }
    if (mag.error() != Error::not_a_mag) {
        facts.error = mag.message();
        return;
    }
    const Result bmp = read_bmp_info(source, facts.bmp);
    if (bmp.error() == Error::not_a_bmp)
        facts.error = "neither a BMP nor a MAG file";
    else if (!bmp)
        facts.error = bmp.message();
}

}  // namespace

FileFacts read_file_facts(const std::string& file) {
    FileFacts facts;
    if (file != "-") {
        facts.file = file;
        describe(file, facts);
        return facts;
    }
    facts.file = stdin_file;
    const StdinBytes in = read_stdin_input(STDIN_FILENO, {"BM", "MAKI02  "});
    if (!in.error.empty()) {
        facts.error = in.error;
        return facts;
    }
    describe(InputSource::memory(in.bytes.data(), in.bytes.size()), facts);
    return facts;
}

int run_info(const InfoOptions& options) {
    std::vector<FileFacts> all;
    bool failed = false;
    for (const std::string& file : options.operands) {
        all.push_back(read_file_facts(file));
        if (!all.back().error.empty()) {
            report_error(all.back().file, all.back().error);
            failed = true;
        }
    }
    const std::string text = options.json ? facts_as_json(all) : facts_as_text(all);
    if (!write_standard_output(text)) failed = true;
    return failed ? 1 : 0;
}

}  // namespace korumi::cli
