/*
 * Joins Qt's image reading and writing to the library's decoder and encoder. load() reads the
 * device once into file_ and remembers the outcome, which canRead(), option() and read() then
 * share, so they can be called in any order. write() works apart from that state and takes only
 * the image and the description set before. Failures go through fail(), which keeps the reason and
 * logs it.
 */
#include "mag_handler.hpp"

#include <QLoggingCategory>
#include <QSize>
#include <string>
#include <vector>

#include "header_keys.hpp"
#include "image_picture.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/picture.hpp"
#include "korumi/translation.hpp"
#include "qt_versions.hpp"

Q_LOGGING_CATEGORY(korumi_mag_log, "korumi.mag")

namespace korumi::qt {
namespace {

// A message of the catalogue (UTF-8) in the user's language, filled.
template <class... Texts>
QString qt_translated(const char* english, const Texts&... texts) {
    return QString::fromStdString(translated(english, texts...));
}

std::string mib_read() {
    // read_limit is 16 << 20 bytes, so the shift back gives "16".
    return std::to_string(read_limit >> 20);
}

}  // namespace

bool MagHandler::canRead(QIODevice* device) {
    if (!device) return false;
    const QByteArray start = device->peek(static_cast<qint64>(magic_size));
    // The size is compared first because the view takes magic_size bytes, however few peek
    // returned.
    return start.size() == static_cast<ContainerSize>(magic_size) &&
           std::string_view(start.constData(), magic_size) == mag_magic;
}

bool MagHandler::canRead() const {
    // Once loaded, the device no longer stands at the magic, so the remembered outcome answers
    // instead of another peek.
    if (loaded_) return load_ok_;
    if (!canRead(device())) return false;
    setFormat("mag");
    return true;
}

bool MagHandler::fail(const QString& why) const {
    error_ = why;
    // The reason is passed as an argument, so a percent sign in it is not read as a format.
    qCWarning(korumi_mag_log, "%s", qUtf8Printable(why));
    return false;
}

bool MagHandler::load() const {
    if (loaded_) return load_ok_;
    // Set before the read, so that a failure is remembered and not tried again on a device already
    // partly consumed.
    loaded_ = true;
    if (!device()) return fail(QStringLiteral("no device to read"));
    const Result r = read_mag_bytes(*device(), file_);
    if (r.error() == Error::too_large)
        return fail(
            qt_translated("not a MAG file it can read: its comment does not end within the %s "
                          "MiB it reads of a file",
                          mib_read()));
    if (!r) return fail(qt_translated("not a MAG file it can read: %s", r.message()));
    load_ok_ = true;
    return true;
}

bool MagHandler::read(QImage* image) {
    if (!image) return fail(QStringLiteral("no image to read into"));
    if (!load()) return false;
    Picture picture;
    const auto* data = reinterpret_cast<const std::uint8_t*>(file_.bytes.constData());
    const Result r = decode_mag(
        InputSource::memory(data, static_cast<std::size_t>(file_.bytes.size())), picture);
    // The decoder would only report short data here; the true cause is the read limit, so that is
    // named.
    if (!r && file_.cut)
        return fail(
            qt_translated("not a MAG file it can read: its sections reach beyond the %s MiB "
                          "it reads of a file",
                          mib_read()));
    if (!r) return fail(qt_translated("not a MAG file it can read: %s", r.message()));
    QImage decoded = image_of(picture);
    if (decoded.isNull()) return fail(qt_translated("no memory for the image"));
    set_header_keys(decoded, file_.bytes, file_.info);
    *image = std::move(decoded);
    error_.clear();
    return true;
}

bool MagHandler::write(const QImage& image) {
    Picture picture;
    if (QString why = picture_of(image, picture); !why.isEmpty()) return fail(why);
    std::string header_text;
    // Header keys in the description replace those the image carries; its other header keys still
    // count.
    if (QString why = header_text_of(with_description(image, description_), header_text);
        !why.isEmpty())
        return fail(why);
    if (!device()) return fail(QStringLiteral("no device to write"));
    // The file is encoded in memory first, so a refused picture leaves the device untouched.
    std::vector<std::uint8_t> mag;
    OutputSink sink = OutputSink::memory(mag);
    const Result r = encode_mag(picture, header_text, sink, {true});
    if (!r) return fail(qt_translated("cannot write the image as MAG: %s", r.message()));
    const auto size = static_cast<qint64>(mag.size());
    if (device()->write(reinterpret_cast<const char*>(mag.data()), size) != size)
        return fail(QStringLiteral("cannot write the MAG file: ") + device()->errorString());
    error_.clear();
    return true;
}

bool MagHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ImageFormat || option == Description;
}

QVariant MagHandler::option(ImageOption option) const {
    // An unsupported option is turned away before load(), so it never consumes the device.
    if (!supportsOption(option) || !load()) return {};
    if (option == Description) return description_of(header_keys(file_.bytes, file_.info));
    const MagHeader& h = file_.info.header;
    // The description is answered above even for a file whose pictures cannot be decoded; size and
    // format are not.
    if (!file_.info.decodable) return {};
    if (option == Size) return QSize(h.width(), h.height());
    return QImage::Format_Indexed8;
}

void MagHandler::setOption(ImageOption option, const QVariant& value) {
    // write() does not clear this, so it holds for later writes until it is replaced.
    if (option == Description) description_ = value.toString();
}

}  // namespace korumi::qt
