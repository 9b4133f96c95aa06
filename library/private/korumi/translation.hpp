// The C++ face of the message catalogue (translate.h): a message in the user's language,
// and messages with particulars composed from a translated pattern.
//
// A pattern is a printf format ("%s is more than ...", "index %u at x %u"), given C
// strings, std::string and numbers as its placeholders want them; a
// translation may take the placeholders in another order through %1$s, %2$s, as C's
// printf does, and msgfmt -c checks that it keeps them all. The library's own texts and
// their patterns stay English in the source; English is also what the catalogue gives in
// the C locale and where no translation exists.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>

#include "korumi/translate.h"

namespace korumi {

inline const char* translate(const char* english) {
    return korumi_translate(english);
}

namespace detail {

// What a pattern's placeholder is given for a text or a number.
inline const char* pattern_argument(const std::string& text) {
    return text.c_str();
}
template <class T>
T pattern_argument(T value) {
    static_assert(std::is_arithmetic_v<T> || std::is_same_v<T, const char*> ||
                  std::is_same_v<T, char*>);
    return value;
}

}  // namespace detail

// An English pattern, or its translation, filled with the texts and numbers given.
template <class... Args>
std::string fill_pattern(const char* pattern, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return pattern;
    } else {
        const int size = std::snprintf(nullptr, 0, pattern, detail::pattern_argument(args)...);
        if (size <= 0) return {};
        std::string out(static_cast<std::size_t>(size), '\0');
        std::snprintf(out.data(), out.size() + 1, pattern, detail::pattern_argument(args)...);
        return out;
    }
}

// The pattern in the user's language, filled.
template <class... Args>
std::string translated(const char* english_pattern, const Args&... args) {
    return fill_pattern(translate(english_pattern), args...);
}

}  // namespace korumi
