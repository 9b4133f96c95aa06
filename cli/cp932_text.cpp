#include "cp932_text.hpp"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>

namespace korumi::cli {
namespace {

constexpr const char* cp932 = "CP932";
constexpr const char* utf8 = "UTF-8";

// One iconv conversion descriptor, closed when done.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() {
        if (usable()) ::iconv_close(cd_);
    }
    bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`. A sequence that cannot be converted is passed to `stuck`,
    // which appends a replacement and returns how many input bytes to step over, or 0 to
    // give up (the result is then empty).
    template <typename Stuck>
    std::optional<std::string> run(std::string_view in, Stuck stuck) {
        std::string out;
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        char buffer[256];
        while (src_left > 0) {
            char* dst = buffer;
            std::size_t dst_left = sizeof buffer;
            const std::size_t r = ::iconv(cd_, &src, &src_left, &dst, &dst_left);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            const std::size_t skip = stuck(std::string_view(src, src_left), out);
            if (skip == 0) return std::nullopt;
            src += skip;
            src_left -= skip;
        }
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        ::iconv(cd_, nullptr, nullptr, &dst, &dst_left);  // the final shift state, if any
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        return out;
    }

private:
    iconv_t cd_;
};

// Bytes of the CP932 character that starts `rest`: the lead bytes 0x81-0x9F and 0xE0-0xFC
// begin a double-byte character.
std::size_t cp932_char_size(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    const bool double_byte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    return double_byte && rest.size() >= 2 ? 2 : 1;
}

std::string from_cp932(std::string_view bytes, const char* to, const char* replacement) {
    Converter converter(to, cp932);
    if (!converter.usable()) return std::string(bytes);
    return *converter.run(bytes, [&](std::string_view rest, std::string& out) {
        out += replacement;
        return cp932_char_size(rest);
    });
}

auto give_up = [](std::string_view, std::string&) { return std::size_t{0}; };

}  // namespace

Cp932Text locale_to_cp932(std::string_view text) {
    const char* codeset = ::nl_langinfo(CODESET);
    // Through UTF-8, so that text the locale does not allow and text CP932 cannot hold
    // get different reasons.
    Converter to_utf8(utf8, codeset);
    Converter to_cp932(cp932, utf8);
    if (!to_utf8.usable() || !to_cp932.usable())
        return {std::nullopt, std::string("cannot convert from ") + codeset + " to CP932"};
    const std::optional<std::string> unicode = to_utf8.run(text, give_up);
    if (!unicode)
        return {std::nullopt,
                std::string("not valid text in the locale's encoding (") + codeset + ")"};
    std::optional<std::string> bytes = to_cp932.run(*unicode, give_up);
    if (!bytes) return {std::nullopt, "has characters that CP932 cannot hold"};
    return {std::move(bytes), {}};
}

std::string cp932_to_locale(std::string_view bytes) {
    return from_cp932(bytes, ::nl_langinfo(CODESET), "?");
}

std::string cp932_to_utf8(std::string_view bytes) {
    return from_cp932(bytes, utf8, "\xEF\xBF\xBD");
}

}  // namespace korumi::cli
