/*
 * Converts in two steps with UTF-8 in the middle, locale to CP932 one way and CP932 to locale the
 * other.
 */
#include "locale_cp932.hpp"

#include "cp932.hpp"
#include "locale_text.hpp"

namespace korumi::text {

Cp932Text locale_to_cp932(std::string_view text) {
    // Fetched before the try block because the handler below names it too.
    const std::string codeset = text::locale_codeset();
    // Through UTF-8, so that text the locale does not allow and text CP932 cannot hold
    // get different reasons.
    try {
        const std::optional<std::string> unicode = text::utf8_from_locale(text);
        if (!unicode)
            return {std::nullopt, "not valid text in the locale's encoding (" + codeset + ")"};
        std::optional<std::string> bytes = text::cp932_from_utf8(*unicode);
        if (!bytes) return {std::nullopt, "has characters that CP932 cannot hold"};
        return {std::move(bytes), {}};
    } catch (const text::ConversionUnavailable&) {
        return {std::nullopt, "cannot convert from " + codeset + " to CP932"};
    }
}

std::string cp932_to_locale(std::string_view bytes) {
    // The inner call gets "?" as well: its default, U+FFFD, is a character a UTF-8 locale can
    // hold, so bad bytes would show as that instead of '?'.
    return text::locale_from_utf8_lossy(text::utf8_from_cp932_lossy(bytes, "?"), "?");
}

std::string cp932_to_utf8(std::string_view bytes) {
    return text::utf8_from_cp932_lossy(bytes);
}

}  // namespace korumi::text
