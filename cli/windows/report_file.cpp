// The file of --report on Windows: the name (UTF-8) opened with _wfopen; lines end with LF as
// the report's JSON lines do everywhere.
#include <cerrno>

#include "system.hpp"
#include "wide_text.hpp"

namespace korumi::cli {

std::FILE* create_report_file(const std::string& path, int& error) {
    // "N": the descriptor is not inherited by programs started meanwhile.
    std::FILE* file = _wfopen(widen(path).c_str(), L"wbN");
    if (!file) error = errno;
    return file;
}

}  // namespace korumi::cli
