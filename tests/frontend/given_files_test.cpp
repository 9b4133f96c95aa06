// Files handed to the main window as they stand: named on the command line (BmpFile_Open)
// or dropped on the window and its name boxes. A PNG file or a BMP file of today's programs
// converts at both speeds, a file beside it named by the typed rule ("photo.bmp" for
// "photo.png") stays untouched, and what cannot be converted is refused with its reason.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include "frm_kaprone.hpp"
#include "picture_data.hpp"
#include "run_frame.hpp"
#include "window_test_support.hpp"

using namespace wkaprone;

namespace {

// Titles of the message boxes the tests expect, compared in full: the first closes a completed
// run, the second a refused file, the third a refused drop.
const QString kDone = QStringLiteral("完了表示");
const QString kFileError = QStringLiteral("ファイルエラー");
const QString kInputError = QStringLiteral("入力エラー");

// Gives bare names, not paths, and counts hidden entries too. An empty list means that no run
// directory is left in dir.
QStringList Run_Dirs(const QString& dir) {
    return QDir(dir).entryList({QString::fromLatin1(kRunDirPrefix) + "*"},
                               QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Replaces whatever the path held. A failing QVERIFY leaves this helper but not the test that
// called it; the test goes on with the failure recorded. The file is closed when the function
// ends, so the bytes are written out before a window reads them.
void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A drag of `mime` entered on the widget and dropped on its middle, as the window system
// delivers one.
void Drop_On(QWidget* target, QMimeData* mime) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // The enter event has to come first: QApplication notes the widget that accepts it and hands
    // the drop to that one, which may be a parent of the target. sendEvent returns once the
    // handler has run.
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Lets queued events run before the caller looks at the boxes, in case the drop handler posts
    // part of its work.
    QCoreApplication::processEvents();
}

}  // namespace

// Each test or data row gets a fresh program directory from init() and its own work directory, so
// settings and pictures of one cannot reach the next. temp_ is shared by all of them, and a run
// directory left there would also fail later rows that look for leftovers.
class GivenFilesTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Set before a window starts, so that the runs make their directories under temp_, where
        // the end of the conversion test looks for leftovers.
        qputenv("TMP", temp_.path().toLocal8Bit());
        program_ = std::make_unique<ProgramDir>();
        program_->Library_Place(KORUMI_LIBRARY);
    }
    void cleanup() { program_.reset(); }

    // A 13 x 9 BMP file lies beside every named file under the name that the typed rule
    // would make of it; the MAG file's size shows which of the two was converted.
    void named_file_converts_as_it_stands_data() {
        QTest::addColumn<int>("speed");  // 0 high, 1 low
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("picture");  // empty: refused
        QTest::addColumn<QString>("reason");
        const QSize png(23, 11), variant(13, 9);
        QTest::newRow("PNG, high") << 0 << "png/pillow_palette_4bit.png"
                                   << "photo.png" << png << "";
        QTest::newRow("PNG, low") << 1 << "png/pillow_palette_4bit.png"
                                  << "photo.png" << png << "";
        QTest::newRow("RGB PNG, low") << 1 << "png/pillow_rgb.png"
                                      << "photo.png" << png << "";
        QTest::newRow("24-bit BMP, high") << 0 << "variants/pillow_13x9_24bit.bmp"
                                          << "today.bmp" << variant << "";
        QTest::newRow("1-bit BMP, high") << 0 << "variants/pillow_13x9_1bit.bmp"
                                         << "today.bmp" << variant << "";
        QTest::newRow("RLE BMP, low") << 1 << "variants/imagemagick_13x9_rle.bmp"
                                      << "today.bmp" << variant << "";
        QTest::newRow("OS/2 BMP, low") << 1 << "variants/imagemagick_13x9_os2.bmp"
                                       << "today.bmp" << variant << "";
        // The name's ending says nothing here: logo.dat must be taken for a BMP file by its
        // contents, while its neighbour logo.bmp is the 13 x 9 one. A result of 160 x 120 shows
        // that the named file was read.
        QTest::newRow("plain BMP under another name, low") << 1 << "logo_160x120_4bit.bmp"
                                                           << "logo.dat" << QSize(160, 120) << "";
        // QSize() is invalid, which sends the row into the refusal branch of the test. There the
        // reason need only occur somewhere in the message.
        QTest::newRow("3,019 colours, high") << 0 << "rose_70x46_24bit.bmp"
                                             << "rose.bmp" << QSize()
                                             << "has 3019 colours; MAG holds at most 256: convert "
                                                "it with korumi tomag --colours 256";
        QTest::newRow("3,019 colours, low") << 1 << "rose_70x46_24bit.bmp"
                                            << "rose.bmp" << QSize() << "has 3019 colours";
        QTest::newRow("no picture, low")
            << 1 << ""
            << "notes.png" << QSize() << "このファイルはＢＭＰ形式ファイルではありません。";
    }
    void named_file_converts_as_it_stands() {
        QFETCH(int, speed);
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        QFETCH(QSize, picture);
        QFETCH(QString, reason);
        // Written before Window_Start, since the window takes its speed from the settings when it
        // starts.
        program_->Ini_Write("[コンバート]\r\n処理速度=" + std::to_string(speed) + "\r\n");
        QTemporaryDir work;
        const QString path = work.filePath(name);
        if (fixture.isEmpty()) {
            Write(path, QByteArray(200, 'x'));
        } else {
            Fixture_Copy(fixture, work.path(), name);
        }
        // completeBaseName cuts the last ending only: photo.png gives photo.bmp for the neighbour
        // and photo.mag for the result. For today.bmp the neighbour's name is the file's own, so
        // no second file is laid down and the byte comparison at the end guards the source itself.
        const QString base = work.filePath(QFileInfo(name).completeBaseName());
        const QString beside = base + ".bmp";
        if (beside != path)
            Fixture_Copy("variants/plain_13x9.bmp", work.path(),
                         beside.mid(work.path().size() + 1));
        const QByteArray beside_bytes = File_Read(beside);
        const QString mag = base + ".mag";

        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        w->BmpFile_Open(path);
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtBMPName")->text(), path);
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtMAGName")->text(), mag);
        // Enter in the MAG box moves to the run button, Enter there converts.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(boxes.boxes.size(), 1);
        if (picture.isValid()) {
            QCOMPARE(boxes.boxes[0].title, kDone);
            // Both sizes are read from disk after the run, so the figures in the message must
            // agree with the files as they are.
            QCOMPARE(boxes.boxes[0].text,
                     Completion_Text(QFileInfo(path).size(), QFileInfo(mag).size()));
            const PictureData data = Mag_HeaderRead(mag);
            QCOMPARE(QSize(data.width, data.height), picture);
        } else {
            QCOMPARE(boxes.boxes[0].title, kFileError);
            QVERIFY2(boxes.boxes[0].text.contains(reason), qPrintable(boxes.boxes[0].text));
            QVERIFY(!QFileInfo::exists(mag));
            QCOMPARE(Find<QLineEdit>(w.get(), "TxtBMPName")->text(), path);
        }
        QCOMPARE(File_Read(beside), beside_bytes);
        QCOMPARE(Run_Dirs(temp_.path()), QStringList());
    }

    // The given text is the file's while it stays in the box; an edited one is a typed
    // name again, completed by its rule.
    void edited_name_is_typed_again() {
        QTemporaryDir work;
        const QString path = Fixture_Copy("png/pillow_palette_4bit.png", work.path(), "photo.png");
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        w->BmpFile_Open(path);
        auto* bmp = Find<QLineEdit>(w.get(), "TxtBMPName");
        bmp->setFocus();
        QCOMPARE(bmp->text(), path);
        // Tab leaves the box and so runs its name check. The given text passes unchanged although
        // the typed rule would turn photo.png into photo.bmp.
        QTest::keyClick(bmp, Qt::Key_Tab);
        QCOMPARE(bmp->text(), path);
        bmp->setFocus();
        // No file other.png or other.bmp exists: the completion works on the spelling alone, and
        // no message box comes up.
        bmp->setText(work.filePath("other.png"));
        QTest::keyClick(bmp, Qt::Key_Tab);
        QCOMPARE(bmp->text(), work.filePath("other.bmp"));
        QCOMPARE(boxes.boxes.size(), 0);
    }

    // Rows: where it is dropped, what (a list of names, "@" the work directory, or text:),
    // the boxes afterwards, the message box, and whether the run then completes.
    void drop_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("bmp_box");
        QTest::addColumn<QString>("mag_box");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("converts");
        // The @ gives way to the work directory's absolute path, whose leading slash supplies the
        // third slash that the address of a local file needs.
        const QStringList png{"file://@/photo.png"};
        QTest::newRow("picture on the window") << "Client" << png << "@/photo.png"
                                               << "@/photo.mag"
                                               << "" << true;
        QTest::newRow("picture on the BMP box") << "TxtBMPName" << png << "@/photo.png"
                                                << "@/photo.mag"
                                                << "" << true;
        QTest::newRow("picture on the MAG box") << "TxtMAGName" << png << "@/photo.png"
                                                << "@/photo.mag"
                                                << "" << true;
        QTest::newRow("MAG file on the BMP box")
            << "TxtBMPName" << QStringList{"file://@/old.mag"} << ""
            << "@/old.mag"
            << "" << false;
        // old.dat has the same contents as old.mag, so the window has to tell a MAG file by what
        // it holds, not by its ending.
        QTest::newRow("MAG file under another name on the window")
            << "Client" << QStringList{"file://@/old.dat"} << ""
            << "@/old.dat"
            << "" << false;
        QTest::newRow("two files")
            << "Client" << QStringList{"file://@/photo.png", "file://@/old.mag"} << ""
            << ""
            << "ドロップできるファイルは一度に一つです。" << false;
        QTest::newRow("not on this computer")
            << "TxtBMPName" << QStringList{"https://example.org/photo.png"} << ""
            << ""
            << "このコンピュータにあるファイルだけをドロップできます。" << false;
        QTest::newRow("plain text still goes into the box")
            << "TxtBMPName" << QStringList{"text:abc"} << "abc"
            << ""
            << "" << false;
    }
    void drop() {
        QFETCH(QString, target);
        QFETCH(QStringList, urls);
        QFETCH(QString, bmp_box);
        QFETCH(QString, mag_box);
        QFETCH(QString, message);
        QFETCH(bool, converts);
        QTemporaryDir work;
        const auto in_work = [&](QString text) { return text.replace("@", work.path()); };
        Fixture_Copy("png/pillow_palette_4bit.png", work.path(), "photo.png");
        Fixture_Copy("variants/plain_13x9.bmp", work.path(), "photo.bmp");
        // Enough to be recognised as a MAG file when dropped. The rows that use these two files do
        // not convert, so no picture data is needed after the signature.
        Write(work.filePath("old.mag"), "MAKI02  old");
        Write(work.filePath("old.dat"), "MAKI02  old");
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        auto* mime = new QMimeData;  // owned by the test's drop, as a drag owns its data
        std::unique_ptr<QMimeData> owner(mime);
        // A row of one entry that starts with text: carries plain text: text:abc puts abc on the
        // drag after five characters are cut. Other rows carry addresses.
        if (urls.size() == 1 && urls[0].startsWith("text:")) {
            mime->setText(urls[0].mid(5));
        } else {
            QList<QUrl> list;
            for (const QString& url : urls) list << QUrl(in_work(url));
            mime->setUrls(list);
        }
        auto* widget = Find<QWidget>(w.get(), target.toLatin1().constData());
        QVERIFY(widget);
        Drop_On(widget, mime);
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtBMPName")->text(), in_work(bmp_box));
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtMAGName")->text(), in_work(mag_box));
        if (message.isEmpty()) {
            QCOMPARE(boxes.boxes.size(), 0);
        } else {
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].title, kInputError);
            QVERIFY(boxes.boxes[0].text.startsWith(message));
        }
        if (!converts) return;
        // Rows that convert have an empty message, so the single box counted next is the run's
        // own. The 23 x 11 result then shows that photo.png was read and not the 13 x 9 photo.bmp
        // beside it.
        w->CmdRun_Click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, kDone);
        const PictureData data = Mag_HeaderRead(work.filePath("photo.mag"));
        QCOMPARE(QSize(data.width, data.height), QSize(23, 11));
    }

private:
    QTemporaryDir temp_;
    std::unique_ptr<ProgramDir> program_;
};

QTEST_MAIN(GivenFilesTest)
#include "given_files_test.moc"
