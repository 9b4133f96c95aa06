// Tells how the shared MIME database that Qt (and with it the desktop) sees types files:
// one line per file, "NAME BY_NAME BY_CONTENT", the type found from the name alone and the
// one found from the content alone ("-" when the database knows none). The install test
// puts the prefix first in XDG_DATA_DIRS.
#include <QCoreApplication>
#include <QMimeDatabase>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QMimeDatabase database;
    QTextStream out(stdout);
    const auto type = [&](const QString& path, QMimeDatabase::MatchMode mode) {
        const QString name = database.mimeTypeForFile(path, mode).name();
        return name.isEmpty() ? QStringLiteral("-") : name;
    };
    for (const QString& path : application.arguments().mid(1)) {
        out << path << ' ' << type(path, QMimeDatabase::MatchExtension) << ' '
            << type(path, QMimeDatabase::MatchContent) << '\n';
    }
    return 0;
}
