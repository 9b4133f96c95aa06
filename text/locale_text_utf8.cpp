// locale_text.hpp where the program holds its text as UTF-8 whatever the system's code
// page: korumi.exe takes its command line as UTF-16 (wmain) and turns it into UTF-8, so
// its "locale" is UTF-8. Text is only checked, and invalid sequences replaced.
#include "locale_text.hpp"
#include "utf8_text.hpp"

namespace korumi::text {

std::string locale_codeset() {
    return "UTF-8";
}

std::optional<std::string> utf8_from_locale(std::string_view text) {
    for (std::string_view rest = text; !rest.empty();) {
        char32_t code = 0;
        const std::size_t size = utf8_sequence(rest, code);
        if (size == 0) return std::nullopt;
        rest.remove_prefix(size);
    }
    return std::string(text);
}

std::string locale_from_utf8_lossy(std::string_view utf8, std::string_view replacement) {
    std::string out;
    while (!utf8.empty()) {
        char32_t code = 0;
        const std::size_t size = utf8_sequence(utf8, code);
        if (size > 0) {
            out.append(utf8.substr(0, size));
            utf8.remove_prefix(size);
        } else {
            out += replacement;
            utf8.remove_prefix(utf8_announced_size(utf8));
        }
    }
    return out;
}

}  // namespace korumi::text
