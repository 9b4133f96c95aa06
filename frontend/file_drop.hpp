// Files dropped on the main window or on its name boxes. A drag that carries file names
// (URLs) is taken by the window, over the name boxes too, whose own drop would insert the
// names as "file:///..." text; a drag of plain text still goes into a box as before.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class QWidget;

namespace wkaprone {

struct DropChoice {
    enum class Kind {
        picture,  // into the BMP box, named as it stands
        mag,      // a MAG file ("MAKI02  "): into the MAG box
        refused,  // `reason` says why
    } kind = Kind::refused;
    QString path;
    QString reason;
};

// What a drop of `urls` means: one file of this computer, a MAG file by its first bytes,
// anything else a picture (a folder: its name with a separator, which opens the search).
// Several files, or a name that is no local file, are refused.
DropChoice Drop_Choose(const QList<QUrl>& urls);

// Watches widgets for drags of file names and reports each drop once the drop itself is
// over, so that what it shows (a message, the search) does not hold the drag's source.
class FileDropFilter : public QObject {
    Q_OBJECT

public:
    explicit FileDropFilter(QObject* parent) : QObject(parent) {}
    void Watch(QWidget* widget);

signals:
    void Dropped(const QList<QUrl>& urls);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace wkaprone
