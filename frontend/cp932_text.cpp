#include "cp932_text.hpp"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace wkaprone {
namespace {

constexpr const char* kCp932 = "CP932";
constexpr const char* kUtf8 = "UTF-8";

struct IconvClose {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvClose>;

IconvHandle Iconv_Open(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return IconvHandle(cd);
}

// Length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
std::size_t Utf8_SequenceLength(unsigned char byte) {
    if (byte >= 0xF0) return 4;
    if (byte >= 0xE0) return 3;
    if (byte >= 0xC0) return 2;
    return 1;
}

// Converts input; an unconvertible character is skipped and replaced by `replacement`
// when one is given, otherwise the whole conversion fails. `skip` tells how many input
// bytes one character takes at a given byte.
template <typename Skip>
std::optional<std::string> Convert(const char* to, const char* from, std::string_view input,
                                   const char* replacement, Skip skip) {
    IconvHandle cd = Iconv_Open(to, from);
    if (!cd) return std::nullopt;
    std::string out;
    char buffer[256];
    char* in_ptr = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    while (in_left > 0) {
        char* out_ptr = buffer;
        std::size_t out_left = sizeof buffer;
        std::size_t rc =
            iconv(static_cast<iconv_t>(cd.get()), &in_ptr, &in_left, &out_ptr, &out_left);
        out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
        if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        if (!replacement) return std::nullopt;
        // EILSEQ or EINVAL: one character that cannot be converted, or a cut one.
        std::size_t n = std::min(in_left, skip(static_cast<unsigned char>(*in_ptr), in_left));
        in_ptr += n;
        in_left -= n;
        out += replacement;
    }
    return out;
}

std::size_t Cp932_CharLength(unsigned char byte, std::size_t left) {
    return Cp932_IsLead(byte) && left >= 2 ? 2 : 1;
}

std::size_t Utf8_CharLength(unsigned char byte, std::size_t) {
    return Utf8_SequenceLength(byte);
}

}  // namespace

bool Cp932_IsLead(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::optional<std::string> Cp932_FromUnicode(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Convert(kCp932, kUtf8,
                   std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                   nullptr, Utf8_CharLength);
}

std::string Cp932_FromUnicodeLossy(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8_ToCp932(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString Cp932_ToUnicode(std::string_view bytes) {
    std::optional<std::string> utf8 =
        Convert(kUtf8, kCp932, bytes, "\xEF\xBF\xBD", Cp932_CharLength);
    return utf8 ? QString::fromStdString(*utf8) : QString();
}

bool Cp932_Fits(const QString& text, int max_bytes) {
    std::optional<std::string> bytes = Cp932_FromUnicode(text);
    return bytes && (max_bytes < 0 || bytes->size() <= static_cast<std::size_t>(max_bytes));
}

bool Utf8_IsValid(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead < 0xC2 || lead > 0xF4) return false;
        const std::size_t n = Utf8_SequenceLength(lead);
        if (i + n > bytes.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        }
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return false;  // overlong forms, surrogates, beyond U+10FFFF
        }
        i += n;
    }
    return true;
}

std::string Utf8_ToCp932(std::string_view utf8) {
    return Convert(kCp932, kUtf8, utf8, "?", Utf8_CharLength).value_or(std::string());
}

std::string Cp932_UpperAscii(std::string_view bytes) {
    std::string out(bytes);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (Cp932_IsLead(byte)) {
            ++i;  // the trail byte may fall in the ASCII letter range
        } else if (byte >= 'a' && byte <= 'z') {
            out[i] = static_cast<char>(byte - 'a' + 'A');
        }
    }
    return out;
}

}  // namespace wkaprone
