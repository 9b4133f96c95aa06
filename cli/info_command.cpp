#include "info_command.hpp"

#include <unistd.h>

#include "info_format.hpp"
#include "korumi/mag_format.hpp"
#include "reporter.hpp"
#include "stdin_input.hpp"

namespace korumi::cli {
namespace {

constexpr std::uint32_t bmp_headers_size = 54;  // file header 14 + info header 40
constexpr std::uint32_t bmp_colour_entry = 4;   // blue, green, red, 0
constexpr const char* stdin_file = "standard input";

// The parts between the header and flag_b, and the decoded BMP's size.
bool measure_mag(FileFacts& facts) {
    const MagHeader& h = facts.mag.header;
    if (h.flag_a_offset < mag_header_size || h.flag_b_offset < h.flag_a_offset) return false;
    facts.palette_bytes = h.flag_a_offset - static_cast<std::uint32_t>(mag_header_size);
    facts.flag_a_bytes = h.flag_b_offset - h.flag_a_offset;
    const unsigned bits = h.colours_256() ? 8 : 4;
    const std::uint32_t colours = h.colours_256() ? 256 : 16;
    const LineGeometry g = LineGeometry::from_width(h.width(), bits);
    facts.bmp_size = bmp_headers_size + std::uint64_t{bmp_colour_entry} * colours +
                     std::uint64_t{g.stride} * h.height();
    return true;
}

// `source` is a file name or an InputSource: the library reads both alike.
template <typename Source>
void describe(const Source& source, FileFacts& facts) {
    const Result mag = read_mag_info(source, facts.mag);
    if (mag.ok()) {
        facts.kind = FileFacts::Kind::mag;
        if (!measure_mag(facts)) facts.error = error_text(Error::inconsistent_mag);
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
