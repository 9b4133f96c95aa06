/*
 * Takes drags of URLs away from the watched widgets and judges what a dropped list of URLs stands
 * for. FileDropFilter only intercepts the events and emits the list through Dropped. Drop_Choose
 * decides from the list and the file system alone and keeps no state between calls.
 */
#include "file_drop.hpp"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>

#include "korumi/mag_format.hpp"

namespace wkaprone {
namespace {

// A file that cannot be opened, or is shorter than the magic, counts as no MAG file, so
// Drop_Choose takes it for a picture.
bool Mag_File(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray magic = file.read(static_cast<qint64>(korumi::mag_magic.size()));
    return magic ==
           QByteArray(korumi::mag_magic.data(), static_cast<qsizetype>(korumi::mag_magic.size()));
}

DropChoice Refused(const char* text) {
    return {DropChoice::Kind::refused, QString(), QCoreApplication::translate("FrmKAPRONE", text)};
}

}  // namespace

DropChoice Drop_Choose(const QList<QUrl>& urls) {
    // An empty list is refused here too, so front() below has an element.
    if (urls.size() != 1) {
        return Refused(QT_TRANSLATE_NOOP("FrmKAPRONE",
                                         "ドロップできるファイルは一度に一つです。\r\n"
                                         "コンバートするファイルを一つだけドロップしてください。"));
    }
    const QUrl& url = urls.front();
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
        return Refused(QT_TRANSLATE_NOOP("FrmKAPRONE",
                                         "このコンピュータにあるファイルだけをドロップできます。"));
    }
    QString path = url.toLocalFile();
    if (QFileInfo(path).isDir()) {
        if (!path.endsWith(QChar('/'))) path += QChar('/');
        return {DropChoice::Kind::picture, path, QString()};
    }
    return {Mag_File(path) ? DropChoice::Kind::mag : DropChoice::Kind::picture, path, QString()};
}

void FileDropFilter::Watch(QWidget* widget) {
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool FileDropFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!drag->mimeData()->hasUrls()) break;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!drop->mimeData()->hasUrls()) break;
            drop->acceptProposedAction();
            // Copied into the queued call, since the mime data may be gone when the loop runs it;
            // with `this` as context the call is dropped if the filter is destroyed first.
            const QList<QUrl> urls = drop->mimeData()->urls();
            QMetaObject::invokeMethod(
                this, [this, urls] { emit Dropped(urls); }, Qt::QueuedConnection);
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace wkaprone
