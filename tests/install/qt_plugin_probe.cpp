// Reads a MAG file through QImageReader, as any Qt program does, and compares it with the
// BMP file it was made from: "qt_plugin_probe MAG BMP [USER]". The format must be found by
// the content, the picture must be indexed with the BMP's indices and levels, and the
// header's user name must be USER when given. Exits 0 when all holds, else 1 with the
// reason. The install test points QT_PLUGIN_PATH at the installed plugin directory.
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

namespace {

int refuse(const QString& why) {
    QTextStream(stderr) << "qt_plugin_probe: " << why << '\n';
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 3) return refuse(QStringLiteral("usage: qt_plugin_probe MAG BMP [USER]"));
    QImageReader reader(args[1]);
    if (reader.format() != "mag") return refuse(QStringLiteral("no reader takes the file as MAG"));
    QImage mag;
    if (!reader.read(&mag))
        return refuse(QStringLiteral("cannot read it: ") + reader.errorString());
    const QImage bmp(args[2], "BMP");
    if (bmp.isNull()) return refuse(QStringLiteral("cannot read the BMP file"));
    if (mag.format() != QImage::Format_Indexed8 || mag.size() != bmp.size())
        return refuse(QStringLiteral("not an indexed picture of the BMP's size"));
    if (mag.colorCount() < bmp.colorCount())
        return refuse(QStringLiteral("fewer colours than the BMP file"));
    for (int n = 0; n < bmp.colorCount(); ++n)
        if (mag.color(n) != bmp.color(n))
            return refuse(QStringLiteral("palette entry %1 differs").arg(n));
    for (int y = 0; y < bmp.height(); ++y)
        for (int x = 0; x < bmp.width(); ++x)
            if (mag.pixelIndex(x, y) != bmp.pixelIndex(x, y))
                return refuse(QStringLiteral("pixel %1, %2 differs").arg(x).arg(y));
    if (args.size() > 3 && mag.text(QStringLiteral("User")) != args[3])
        return refuse(QStringLiteral("user name '%1'").arg(mag.text(QStringLiteral("User"))));
    return 0;
}
