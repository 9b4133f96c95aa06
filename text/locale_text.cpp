/*
 * Converts between the locale's encoding and UTF-8 through iconv, asking for the codeset on each
 * call, so the locale in force at that moment counts.
 */
#include "locale_text.hpp"

#include <langinfo.h>

#include "iconv_converter.hpp"
#include "utf8_text.hpp"

namespace korumi::text {

std::string locale_codeset() {
    return ::nl_langinfo(CODESET);
}

std::optional<std::string> utf8_from_locale(std::string_view text) {
    IconvConverter converter("UTF-8", locale_codeset().c_str());
    std::string out;
    if (converter.convert(text, out) != text.size()) return std::nullopt;
    return out;
}

std::string locale_from_utf8_lossy(std::string_view utf8, std::string_view replacement) {
    IconvConverter converter(locale_codeset().c_str(), "UTF-8");
    std::string out;
    while (!utf8.empty()) {
        // One descriptor serves all rounds, since convert returns it to the initial shift state
        // before the replacement is added.
        utf8.remove_prefix(converter.convert(utf8, out));
        if (utf8.empty()) break;
        out += replacement;
        utf8.remove_prefix(utf8_announced_size(utf8));
    }
    return out;
}

}  // namespace korumi::text
