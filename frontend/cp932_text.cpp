/*
 * Joins Qt strings to the text module: a QString argument is first turned into UTF-8, the form the
 * module reads, while byte strings go to it as they are.
 */
#include "cp932_text.hpp"

#include "cp932.hpp"

namespace wkaprone {
namespace {

std::string Utf8_Of(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The explicit size keeps text after an embedded NUL.
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace

bool Cp932_IsLead(unsigned char byte) {
    return korumi::text::cp932_is_lead(byte);
}

std::optional<std::string> Cp932_FromUnicode(const QString& text) {
    return korumi::text::cp932_from_utf8(Utf8_Of(text));
}

std::string Cp932_FromUnicodeLossy(const QString& text) {
    return korumi::text::cp932_from_utf8_lossy(Utf8_Of(text), "?");
}

QString Cp932_ToUnicode(std::string_view bytes) {
    return QString::fromStdString(korumi::text::utf8_from_cp932_lossy(bytes));
}

bool Cp932_Fits(const QString& text, int max_bytes) {
    // Cast to size_t, a negative limit would become a huge number, so it is handled apart: only
    // the existence of a CP932 form counts.
    if (max_bytes < 0) return Cp932_FromUnicode(text).has_value();
    return korumi::text::cp932_fits(Utf8_Of(text), static_cast<std::size_t>(max_bytes));
}

bool Utf8_IsValid(std::string_view bytes) {
    return korumi::text::utf8_is_valid(bytes);
}

std::string Utf8_ToCp932(std::string_view utf8) {
    return korumi::text::cp932_from_utf8_lossy(utf8, "?");
}

std::string Cp932_UpperAscii(std::string_view bytes) {
    return korumi::text::cp932_upper_ascii(bytes);
}

}  // namespace wkaprone
