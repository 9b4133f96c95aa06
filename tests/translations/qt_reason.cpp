// Prints the errorString() of the Qt plugin's MAG handler after it read a file, under the
// locale of the environment: "qt_reason FILE". (QImageReader replaces a handler's reason by
// its own text; the handler's errorString and its warning carry the plugin's reason.)
// Exit status 0 when reading failed.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include "mag_handler.hpp"

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);  // sets the locale of the environment
    const QStringList args = application.arguments();
    if (args.size() != 2) return 2;
    QFile file(args[1]);
    if (!file.open(QIODevice::ReadOnly)) return 2;
    korumi::qt::MagHandler handler;
    handler.setDevice(&file);
    QImage image;
    if (handler.read(&image)) {
        QTextStream(stdout) << "loaded\n";
        return 1;
    }
    QTextStream(stdout) << handler.errorString() << '\n';
    return 0;
}
