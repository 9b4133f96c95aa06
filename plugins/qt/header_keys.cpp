#include "header_keys.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "cp932.hpp"
#include "korumi/mag_format.hpp"

namespace korumi::qt {
namespace {

std::string_view trimmed(std::string_view text, bool front, bool back) {
    while (front && !text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (back && !text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

QString unicode_of(std::string_view cp932) {
    const std::string utf8 = text::utf8_from_cp932_lossy(cp932);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The CP932 bytes of a key's text; none, with `why` set, when it has no CP932 form.
std::optional<std::string> cp932_of(const QImage& image, const char* key, QString& why) {
    const QByteArray utf8 = image.text(QLatin1String(key)).toUtf8();
    std::optional<std::string> bytes = text::cp932_from_utf8(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (!bytes)
        why = QStringLiteral("the text \"%1\" has characters that CP932 cannot hold")
                  .arg(QLatin1String(key));
    return bytes;
}

}  // namespace

QList<QPair<QString, QString>> header_keys(const QByteArray& file, const MagInfo& info) {
    const std::string_view bytes(file.constData(), static_cast<std::size_t>(file.size()));
    const std::size_t comment_end_at = info.header_pos - 1;  // the 0x1A
    const std::string_view comment =
        comment_end_at > comment_offset && comment_end_at <= bytes.size()
            ? bytes.substr(comment_offset, comment_end_at - comment_offset)
            : std::string_view();
    return {{QLatin1String(machine_key), unicode_of(trimmed(info.machine_code, false, true))},
            {QLatin1String(user_key), unicode_of(trimmed(info.user_name, true, true))},
            {QLatin1String(comment_key), unicode_of(trimmed(comment, true, false))}};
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
        const qsizetype colon = pair.indexOf(QStringLiteral(": "));
        if (colon < 0) continue;
        const QString key = pair.left(colon);
        if (key == QLatin1String(machine_key) || key == QLatin1String(user_key) ||
            key == QLatin1String(comment_key))
            result.setText(key, pair.mid(colon + 2));
    }
    return result;
}

QString header_text_of(const QImage& image, std::string& text) {
    QString why;
    try {
        const std::optional<std::string> machine = cp932_of(image, machine_key, why);
        const std::optional<std::string> user = cp932_of(image, user_key, why);
        const std::optional<std::string> comment = cp932_of(image, comment_key, why);
        if (!machine || !user || !comment) return why;
        // Cut at whole characters as every front end cuts them; a key not set stays blank.
        ComposedHeaderText composed = compose_header_text({*machine, *user, *comment}, "");
        const PreambleField bad = composed.refused;
        if (bad != PreambleField::none) {
            const char* key = bad == PreambleField::machine_code ? machine_key
                              : bad == PreambleField::user_name  ? user_key
                                                                 : comment_key;
            return QString::fromStdString(comment_end_refusal(std::string("\"") + key + "\""));
        }
        text = std::move(composed.text);
    } catch (const text::ConversionUnavailable&) {
        return QStringLiteral("the system cannot convert text to CP932");
    }
    return {};
}

}  // namespace korumi::qt
