// Prints what a Qt program gets of each file named through QImageReader, as lines of text
// that hold for one Qt version as for the other: the format found by the content, the
// size, image format and texts known before the pixels, then the image read (format, size,
// dots per metre, colour table, text keys, a SHA-256 of its pixel rows) or "refused". It is
// built for Qt 6 and for Qt 5 (each with its own plugin on QT_PLUGIN_PATH), and the test
// same_pixels_test.sh compares the two prints. Exits 0 when every file was printed.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <functional>

namespace {

// A text on one line: its UTF-8 with everything but printable ASCII percent-encoded.
QByteArray line_of(const QString& text) {
    return text.toUtf8().toPercentEncoding(" :,.()!?'\"-_+*/=<>[]{}#$&;@\\^`|~");
}

void print_texts(QTextStream& out, const char* what, QStringList keys,
                 const std::function<QString(const QString&)>& text) {
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys)
        out << what << ' ' << line_of(key) << '=' << line_of(text(key)) << '\n';
}

void print_file(QTextStream& out, const QString& path) {
    out << "file " << QFileInfo(path).fileName() << '\n';
    QImageReader reader(path);
    out << "format " << reader.format() << '\n';
    out << "size " << reader.size().width() << 'x' << reader.size().height() << '\n';
    out << "image format " << static_cast<int>(reader.imageFormat()) << '\n';
    print_texts(out, "text before", reader.textKeys(),
                [&](const QString& key) { return reader.text(key); });
    QImage image;
    if (!reader.read(&image)) {
        out << "refused\n";
        return;
    }
    out << "read " << static_cast<int>(image.format()) << ' ' << image.width() << 'x'
        << image.height() << ", dots per metre " << image.dotsPerMeterX() << ' '
        << image.dotsPerMeterY() << '\n';
    out << "colours";
    for (const QRgb colour : image.colorTable()) out << ' ' << Qt::hex << colour << Qt::dec;
    out << '\n';
    print_texts(out, "text", image.textKeys(), [&](const QString& key) { return image.text(key); });
    QCryptographicHash rows(QCryptographicHash::Sha256);
    const auto row_bytes = static_cast<int>(image.width() * image.depth() / 8);
    for (int y = 0; y < image.height(); ++y)
        rows.addData(QByteArray::fromRawData(reinterpret_cast<const char*>(image.constScanLine(y)),
                                             row_bytes));
    out << "pixels " << rows.result().toHex() << '\n';
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    const QStringList files = application.arguments().mid(1);
    for (const QString& file : files) print_file(out, file);
    return files.isEmpty() ? 2 : 0;
}
