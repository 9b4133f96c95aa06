// CP932 through Windows' own code page 932, one character at a time so that a conversion
// stops where the first character that does not convert begins.
#ifdef _WIN32

#include <windows.h>

#include "cp932_codec.hpp"
#include "utf8_text.hpp"

namespace korumi::text {
namespace {

constexpr UINT cp932 = 932;

// Hands the system one character per call, because a call on the whole text would not tell where
// the first bad character begins. `i` moves on only after the output is appended, so it ends at
// the first failure.
class WindowsCp932 final : public Cp932Codec {
public:
    std::size_t decode(std::string_view cp932_text, std::string& out) const override {
        std::size_t i = 0;
        while (i < cp932_text.size()) {
            const auto lead = static_cast<BYTE>(cp932_text[i]);
            const int size = IsDBCSLeadByteEx(cp932, lead) ? 2 : 1;
            // A lead byte without its trail byte stops here; otherwise the system call would read
            // past the text.
            if (i + static_cast<std::size_t>(size) > cp932_text.size()) break;
            wchar_t wide[2];
            // The flag makes invalid bytes an error; without it they could come back as a
            // substitute character and pass as converted.
            const int units = MultiByteToWideChar(cp932, MB_ERR_INVALID_CHARS,
                                                  cp932_text.data() + i, size, wide, 2);
            if (units <= 0) break;
            char utf8[8];
            const int bytes =
                WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8, sizeof utf8, nullptr, nullptr);
            if (bytes <= 0) break;
            out.append(utf8, static_cast<std::size_t>(bytes));
            i += static_cast<std::size_t>(size);
        }
        return i;
    }

    std::size_t encode(std::string_view utf8, std::string& out) const override {
        std::size_t i = 0;
        while (i < utf8.size()) {
            char32_t code = 0;
            const std::size_t size = utf8_sequence(utf8.substr(i), code);
            if (size == 0) break;
            wchar_t wide[2];
            int units = 1;
            if (code < 0x10000) {
                wide[0] = static_cast<wchar_t>(code);
            } else {
                // UTF-16 needs a surrogate pair above U+FFFF: U+1F600 leaves 0xF600 after the
                // subtraction, which gives 0xD83D and 0xDE00.
                wide[0] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
                wide[1] = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
                units = 2;
            }
            char bytes[4];
            BOOL used_default = FALSE;
            // Without this flag a character missing from CP932 could quietly turn into a similar
            // one.
            const int n = WideCharToMultiByte(cp932, WC_NO_BEST_FIT_CHARS, wide, units, bytes,
                                              sizeof bytes, nullptr, &used_default);
            // The system may write its default character and still report success, so
            // `used_default` is what shows that the character has no CP932 form.
            if (n <= 0 || used_default) break;
            out.append(bytes, static_cast<std::size_t>(n));
            i += size;
        }
        return i;
    }
};

}  // namespace

const Cp932Codec& windows_cp932_codec() {
    static const WindowsCp932 codec;
    return codec;
}

}  // namespace korumi::text

#endif  // _WIN32
