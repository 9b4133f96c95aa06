/*
 * Sorts the given names by what each file's first bytes say, not by its extension, and hands each
 * group to the ordinary command line as one run. only_file_names() tells whether the arguments
 * have this form at all; run_dropped_files() classifies them with kind_of() and starts the runs,
 * the one to MAG first. An unrecognised file is reported and the others still go through.
 */
#include "dropped_files.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "convert_command.hpp"
#include "korumi/translation.hpp"
#include "png_signature.hpp"
#include "run_command.hpp"
#include "system.hpp"

namespace korumi::cli {
namespace {

enum class Kind { bmp_or_png, mag, other };

Kind kind_of(const std::string& name) {
    InputFile in = open_input(name);
    if (!in.fd) return Kind::other;
    std::uint8_t head[8] = {};
    int error = 0;
    const long long n = read_at(in.fd.get(), head, sizeof head, 0, error);
    // A failed or empty read gives an empty view, which matches nothing below. A short one, say 5
    // bytes, can still match "BM" but not the eight-character MAG mark.
    const std::string_view bytes(reinterpret_cast<const char*>(head),
                                 n > 0 ? static_cast<std::size_t>(n) : 0);
    if (bytes.starts_with("BM") || bytes == picture::png_signature) return Kind::bmp_or_png;
    if (bytes == "MAKI02  ") return Kind::mag;
    return Kind::other;
}

// `korumi COMMAND -- NAMES...`, run as the command line it is.
int run(const char* command, const std::vector<std::string>& names, mode_t umask) {
    // The pointers borrow from `names`, and the closing null is not counted: two names make six
    // entries and an argc of 5.
    std::vector<const char*> argv = {"korumi", command, "--"};
    for (const std::string& name : names) argv.push_back(name.c_str());
    argv.push_back(nullptr);
    return run_command(parse_command_line(static_cast<int>(argv.size() - 1), argv.data()), umask);
}

}  // namespace

bool only_file_names(int argc, const char* const* argv) {
    if (argc < 2) return false;
    const std::string_view first = argv[1];
    if (first.empty() || first[0] == '-' || first == "tomag" || first == "tobmp" ||
        first == "topng" || first == "thumbnail" || first == "info")
        return false;
    // One argument that is not a regular file turns down the whole list.
    for (int i = 1; i < argc; ++i)
        if (stand(argv[i]).kind != Standing::Kind::regular) return false;
    return true;
}

int run_dropped_files(int argc, const char* const* argv, mode_t umask) {
    std::vector<std::string> to_mag, to_bmp;
    int status = exit_ok;
    for (int i = 1; i < argc; ++i) {
        switch (kind_of(argv[i])) {
            case Kind::bmp_or_png:
                to_mag.emplace_back(argv[i]);
                break;
            case Kind::mag:
                to_bmp.emplace_back(argv[i]);
                break;
            case Kind::other:
                std::fprintf(stderr, "korumi: %s: %s\n", argv[i],
                             translate("neither a BMP, a PNG nor a MAG file"));
                status = exit_failed;
                break;
        }
    }
    // std::max never lowers the status, so a run that succeeds cannot hide an unrecognised file.
    if (!to_mag.empty()) status = std::max(status, run("tomag", to_mag, umask));
    if (!to_bmp.empty()) status = std::max(status, run("tobmp", to_bmp, umask));
    return status;
}

}  // namespace korumi::cli
