#include "header_keys.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "cp932.hpp"
#include "korumi/mag_format.hpp"
#include "qt_versions.hpp"

namespace korumi::qt {
namespace {

// A header text's key and the key that keeps its bytes.
struct HeaderKey {
    const char* text;
    const char* bytes;
};
constexpr std::array<HeaderKey, 3> header_key_names = {{{machine_key, machine_bytes_key},
                                                        {user_key, user_bytes_key},
                                                        {comment_key, comment_bytes_key}}};

// Strips only the blank 0x20, at the ends the two flags ask for; a text of blanks alone comes out
// empty. The result still points into the caller's buffer.
std::string_view trimmed(std::string_view text, bool front, bool back) {
    while (front && !text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (back && !text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

std::string_view view_of(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString unicode_of(std::string_view cp932) {
    const std::string utf8 = text::utf8_from_cp932_lossy(cp932);
    return QString::fromUtf8(utf8.data(), static_cast<ContainerSize>(utf8.size()));
}

// The text of `cp932` under its key, and the bytes under the bytes key when the text does
// not give them back.
void append_key(QList<QPair<QString, QString>>& keys, const HeaderKey& key,
                std::string_view cp932) {
    const std::string utf8 = text::utf8_from_cp932_lossy(cp932);
    keys.append({QLatin1String(key.text),
                 QString::fromUtf8(utf8.data(), static_cast<ContainerSize>(utf8.size()))});
    const std::optional<std::string> back = text::cp932_from_utf8(utf8);
    if (!back || *back != cp932) {
        const QByteArray bytes(cp932.data(), static_cast<ContainerSize>(cp932.size()));
        keys.append({QLatin1String(key.bytes), QString::fromLatin1(bytes.toHex())});
    }
}

bool is_hex_digit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The bytes under the key's bytes key, when they still read as the key's text (or as that
// text on one line, as Qt's Description gives it): the text has not been changed since.
std::optional<std::string> kept_bytes(const QImage& image, const HeaderKey& key) {
    const QString hex = image.text(QLatin1String(key.bytes));
    if (hex.isEmpty() || hex.size() % 2 != 0) return std::nullopt;
    for (const QChar c : hex)
        if (!is_hex_digit(c)) return std::nullopt;
    const QByteArray raw = QByteArray::fromHex(hex.toLatin1());
    std::string bytes(view_of(raw));
    const QString read_as = unicode_of(bytes);
    const QString text = image.text(QLatin1String(key.text));
    if (text != read_as && text != read_as.simplified()) return std::nullopt;
    return bytes;
}

// The CP932 bytes of a key: those its bytes key keeps for its text (`kept` set), else its
// text's; none, with `why` set, when the text has no CP932 form.
std::optional<std::string> cp932_of(const QImage& image, const HeaderKey& key, bool& kept,
                                    QString& why) {
    std::optional<std::string> bytes = kept_bytes(image, key);
    kept = bytes.has_value();
    if (kept) return bytes;
    const QByteArray utf8 = image.text(QLatin1String(key.text)).toUtf8();
    bytes = text::cp932_from_utf8(view_of(utf8));
    if (!bytes) {
        why = QStringLiteral("the text \"%1\" has characters that CP932 cannot hold")
                  .arg(QLatin1String(key.text));
        if (!image.text(QLatin1String(key.bytes)).isEmpty())
            why += QStringLiteral(" (\"%1\" does not hold this text's bytes)")
                       .arg(QLatin1String(key.bytes));
    }
    return bytes;
}

}  // namespace

QList<QPair<QString, QString>> header_keys(const QByteArray& file, const MagInfo& info) {
    const std::string_view bytes = view_of(file);
    const std::size_t comment_end_at = info.header_pos - 1;  // the 0x1A
    const std::string_view comment =
        comment_end_at > comment_offset && comment_end_at <= bytes.size()
            ? bytes.substr(comment_offset, comment_end_at - comment_offset)
            : std::string_view();
    QList<QPair<QString, QString>> keys;
    append_key(keys, header_key_names[0], trimmed(info.machine_code, false, true));
    append_key(keys, header_key_names[1], trimmed(info.user_name, true, true));
    append_key(keys, header_key_names[2], trimmed(comment, true, false));
    return keys;
}

void set_header_keys(QImage& image, const QByteArray& file, const MagInfo& info) {
    for (const auto& [key, value] : header_keys(file, info)) image.setText(key, value);
}

QString description_of(const QList<QPair<QString, QString>>& keys) {
    QStringList pairs;
    for (const auto& [key, value] : keys) pairs << key + QStringLiteral(": ") + value;
    return pairs.join(QStringLiteral("\n\n"));
}

QImage with_description(const QImage& image, const QString& description) {
    QImage result = image;
    for (const QString& pair : description.split(QStringLiteral("\n\n"))) {
        const ContainerSize colon = pair.indexOf(QStringLiteral(": "));
        if (colon < 0) continue;
        const QString key = pair.left(colon);
        for (const HeaderKey& names : header_key_names)
            if (key == QLatin1String(names.text) || key == QLatin1String(names.bytes))
                result.setText(key, pair.mid(colon + 2));
    }
    return result;
}

QString header_text_of(const QImage& image, std::string& text) {
    QString why;
    try {
        std::array<std::string, 3> fields;
        std::array<bool, 3> kept{};
        for (std::size_t n = 0; n < fields.size(); ++n) {
            std::optional<std::string> bytes = cp932_of(image, header_key_names[n], kept[n], why);
            if (!bytes) return why;
            fields[n] = std::move(*bytes);
        }
        // Cut at whole characters as every front end cuts them; a key not set stays blank.
        ComposedHeaderText composed = compose_header_text({fields[0], fields[1], fields[2]}, "");
        const PreambleField bad = composed.refused;
        if (bad != PreambleField::none) {
            const std::size_t n = bad == PreambleField::machine_code ? 0
                                  : bad == PreambleField::user_name  ? 1
                                                                     : 2;
            const HeaderKey& key = header_key_names[n];
            // A 0x1A kept in the bytes may not show in the text: a lead byte before it reads
            // as one U+FFFD with it.
            if (kept[n])
                return QStringLiteral(
                           "the bytes of the text \"%1\" (\"%2\") hold 0x1A, which "
                           "would end the comment")
                    .arg(QLatin1String(key.text), QLatin1String(key.bytes));
            return QString::fromStdString(comment_end_refusal(std::string("\"") + key.text + "\""));
        }
        text = std::move(composed.text);
    } catch (const text::ConversionUnavailable&) {
        return QStringLiteral("the system cannot convert text to CP932");
    }
    return {};
}

}  // namespace korumi::qt
