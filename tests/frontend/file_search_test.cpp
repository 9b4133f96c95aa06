// The file search dialog on the offscreen platform: opened from the main window's name
// boxes, selecting and cancelling, the drive and directory lists, and the picture preview.
#include "file_search.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <functional>

#include "frame_sides.hpp"
#include "frm_file_search2.hpp"
#include "frm_kaprone.hpp"
#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"
#include "picture_show.hpp"
#include "window_test_support.hpp"

using namespace wkaprone;

namespace {

// The two help texts that the main window's LblMessage shows while the BMP or the MAG name box has
// the focus. They are compared whole, line break included, so a change of wording in the window
// has to be made here too.
const QString kHelpBmp = QStringLiteral(
    "ＢＭＰ形式のファイル名を入力してください。\r\n＊や？を入力すると自動的に検索画面になります。");
const QString kHelpMag =
    QStringLiteral("コンバートされるＭＡＧ形式のファイル名を入力してください。");

// Replaces a file that already exists, which mag_preview_shape relies on when it writes a changed
// header back. A file that cannot be opened is skipped silently and shows up only in the checks of
// the calling test.
void File_Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// Writes `value` little-endian into `size` bytes at `at`.
void Put_Little(QByteArray& bytes, qsizetype at, std::uint32_t value, int size) {
    // Byte i takes bits 8i to 8i+7: 86 in two bytes is written as 56 00 in hexadecimal. The bytes
    // are overwritten in place, so the array must already reach to `at + size`.
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An uncompressed 4-bit BMP file of the given size with a grey ramp for its colours.
QByteArray Bmp4_Bytes(int width, int height) {
    // Two pixels share a byte and each row is padded to a multiple of four bytes. A width of 100
    // needs 50 bytes and gets 52; a width of 64 needs 32 and gets exactly 32.
    const int stride = ((width + 1) / 2 + 3) / 4 * 4;
    // The pixels follow the 14-byte file header, the 40-byte info header and 16 palette entries of
    // four bytes, so they start at byte 118.
    const int offset = 54 + 16 * 4;
    QByteArray bytes(offset + stride * height, '\0');
    auto put = [&bytes](int at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Only the fields that differ from zero are written. The compression field stays 0, which
    // means uncompressed, and so does biSizeImage at byte 34, which preview_of_a_small_size_image
    // fills in for itself.
    put(2, static_cast<std::uint32_t>(bytes.size()), 4);
    put(10, offset, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 4, 2);
    // Entry n has the level 0x11 * n in blue, green and red, from black at 0 to white at 15, and
    // its fourth byte stays 0. This is the ramp by which preview_of_a_small_size_image works out
    // its expected pixels.
    for (int n = 0; n < 16; ++n) put(54 + 4 * n, 0x111111u * static_cast<std::uint32_t>(n), 4);
    // Every byte holds the palette indexes 5 and 10, so the picture has vertical stripes in two
    // greys. A test that needs a particular picture overwrites these bytes.
    for (int i = offset; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0x5A);
    return bytes;
}

// Remembers the process's current directory and goes back to it on destruction. Opening a search
// or a directory in the dialog moves the current directory, which would otherwise carry over from
// one test to the next.
class CurrentDirScope {
public:
    CurrentDirScope() : previous_(QDir::currentPath()) {}
    ~CurrentDirScope() { QDir::setCurrent(previous_); }

private:
    QString previous_;
};

// Starts a search with `start` and runs `body` while the dialog is up. A search that the
// body leaves open (a failed check returns early) is cancelled, so the test never waits.
int Search_While(FrmKAPRONE* w, const std::function<void()>& start,
                 const std::function<void(FrmFileSearch2*)>& body) {
    // The body runs from inside the Search_Shown signal, and so while start() is still running.
    // The result is the number of times the dialog came up: 0 for a search that was refused before
    // it opened, or -1 when the main window did not become active again afterwards.
    FrmFileSearch2* dialog = w->FileSearch();
    int shown = 0;
    const QMetaObject::Connection connection =
        QObject::connect(dialog, &FrmFileSearch2::Search_Shown, dialog, [&] {
            // Counted before the checks, so a dialog that came up is reported even if one of them
            // fails.
            ++shown;
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            body(dialog);
            // A failed QVERIFY or QCOMPARE in the body returns from the body alone, so control
            // still arrives here. A body that closed the search itself has left the phase at
            // closed and must not be followed by a second cancel.
            if (w->Shared().SearchState != SearchPhase::closed) dialog->CmdExit_Click();
        });
    start();
    // The dialog outlives a single search and the lambda holds references to this call's
    // arguments. Left connected, it would run again in the next search with references that are no
    // longer valid.
    QObject::disconnect(connection);
    // Callers go on to look at the focus widget, which is settled only when the main window is
    // active again.
    if (!QTest::qWaitForWindowActive(w)) return -1;
    return shown;
}

// Alt and a katakana key, as the JIS keyboard types it with kana input on.
void Kana_Press(QWidget* window, char16_t kana) {
    // The key code of such a key is the character's own code point, 0xFF84 for ﾄ, and the event
    // carries the character as its text as well. It is sent to the window itself and not to the
    // widget that has the focus.
    const QString text(QChar{kana});
    QTest::sendKeyEvent(QTest::Press, window, Qt::Key(kana), text, Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Release, window, Qt::Key(kana), text, Qt::AltModifier);
}

// Finds the first entry with this text, ignoring spaces around the entry but not upper and lower
// case. Without a match it returns -1, for which QListWidget::item() gives null, so tests that use
// the row check it or the item where a missing entry is possible.
int Row_Of(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().trimmed() == text) return i;
    }
    return -1;
}

// Takes the texts untrimmed and in list order, so a comparison with the result checks the sorting
// as well as the contents.
QStringList Items(QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

}  // namespace

// Each test function, and each row of a data-driven one, runs between its own init() and
// cleanup(). All of them therefore start from the same freshly made directories and files and may
// change them freely. The tests open a window, fill in a name box and do their checks in the body
// given to Search_While.
class FileSearchTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Taken first, before a search can move the current directory into the temporary one.
        cwd_ = std::make_unique<CurrentDirScope>();
        work_ = std::make_unique<QTemporaryDir>();
        QDir work(work_->path());
        // Creates pics on the way. The directory sub stays empty, which the tests use to see the
        // file list run empty.
        work.mkpath("pics/sub");
        work.mkpath("out");
        // An empty directory that the drive tests offer to the dialog as a second drive.
        work.mkpath("volume");
        // The upper-case extension shows that the pattern *.bmp matches without regard to case.
        // The name also sorts before b.bmp, so A.BMP is the first row of the file list.
        Fixture_Copy("wizard_61x77_4bit.bmp", pics(), "A.BMP");
        Fixture_Copy("logo_160x120_4bit.bmp", pics(), "b.bmp");
        // This file must not turn up in either kind of search, since it matches neither *.bmp nor
        // *.mag.
        File_Write(pics() + "/c.txt", "text");
        // Has the extension of a MAG file but not its contents: the list shows it, and the preview
        // has to refuse it.
        File_Write(out() + "/fake.mag", QByteArray(100, 'J'));
        // Made from the same picture as A.BMP, so its expected size is 61 by 77 with 16 colours.
        // The converter takes its paths as byte strings, hence encodeName() for each of them.
        const korumi::Result encoded = korumi::encode_mag(
            {QFile::encodeName(QStringLiteral(KORUMI_TEST_DATA "/wizard_61x77_4bit.bmp"))
                 .toStdString(),
             QFile::encodeName(out() + "/pic.mag").toStdString(),
             korumi::build_header_text({"TEST", "KORUMI", ""}),
             QFile::encodeName(work_->path()).toStdString()});
        // If this check fails, Qt Test does not run the test function, which would otherwise fail
        // later for want of pic.mag.
        QVERIFY(encoded.ok());
        program_ = std::make_unique<ProgramDir>();
    }
    // The current directory is put back before the temporary directory is removed; in the other
    // order the process would be standing in a directory that is being deleted.
    void cleanup() {
        program_.reset();
        cwd_.reset();
        work_.reset();
    }

    void loaded_hidden_with_its_layout() {
        auto w = Window_Start(*program_);
        QVERIFY(w);
        FrmFileSearch2* dialog = w->FileSearch();
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("検索"));
        // The dialog has no minimize button, but it can be resized: its minimum and maximum sizes
        // differ.
        QVERIFY(!(dialog->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(dialog->minimumSize() != dialog->maximumSize());
        QCOMPARE(dialog->size(), QSize(422, 345));
        // Centred on the screen with integer division. On a screen of 800 by 800 the 422 by 345
        // dialog stands at (189, 227), the half pixel of the height being dropped.
        const QRect screen = dialog->screen()->geometry();
        QCOMPARE(dialog->pos(), QPoint((screen.width() - 422) / 2, (screen.height() - 345) / 2));
        // The lists arranged side by side, the picture area below them.
        const QList<QPair<const char*, QRect>> layout = {
            {"DriveListBox", {0, 0, 177, 24}},   {"DirListBox", {0, 24, 177, 101}},
            {"FileListBox", {177, 0, 113, 125}}, {"CmdRet", {312, 3, 89, 23}},
            {"CmdExit", {312, 32, 89, 23}},      {"ChkDraw", {304, 64, 105, 18}},
            {"LblBMPData", {296, 86, 121, 36}},  {"ImgBMP", {0, 125, 422, 220}}};
        // A control that is missing is reported by name and ends the test before its geometry is
        // asked for.
        for (const auto& [name, rect] : layout) {
            QWidget* control = Find(dialog, name);
            QVERIFY2(control, name);
            QCOMPARE(control->geometry(), rect);
        }
        // The dialog itself is hidden here, so isVisible() would be false for every control.
        // isVisibleTo() tells whether the picture would show if the dialog did.
        QVERIFY(!Find(dialog, "ImgBMP")->isVisibleTo(dialog));
        // The two buttons each name a Latin and a katakana letter as their shortcuts. The katakana
        // ones are pressed in select_fills_the_boxes and cancel_keeps_the_boxes.
        QCOMPARE(Find<QPushButton>(dialog, "CmdRet")->text(), QStringLiteral("選択(&S&ﾄ)"));
        QCOMPARE(Find<QPushButton>(dialog, "CmdExit")->text(), QStringLiteral("取消(&Q&ﾀ)"));
        QCOMPARE(Find<QCheckBox>(dialog, "ChkDraw")->text(), QStringLiteral("画像の表示"));
        QVERIFY(dialog->Drives().contains("/"));
        QVERIFY(Find<QComboBox>(dialog, "DriveListBox")->findText("/") >= 0);
    }

    // Qt Test calls a _data function once, before the init() of its first row, so the temporary
    // directory does not exist yet. The rows hold %1 in its place, and the test fills it in.
    void opens_where_the_name_points_data() {
        QTest::addColumn<bool>("mag_box");
        QTest::addColumn<QString>("typed");      // %1: the work directory
        QTest::addColumn<bool>("tab");           // leave the box with Tab, else click 検索
        QTest::addColumn<QString>("directory");  // in the work directory
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("BMP box, directory") << false << "%1/pics/" << true << "pics"
                                            << "*.bmp" << QStringList{"A.BMP", "b.bmp"};
        // A complete name only says where to look: the list still opens with all the BMP files of
        // that directory and not just with b.bmp.
        QTest::newRow("BMP box, complete name") << false << "%1/pics/b.bmp" << false << "pics"
                                                << "*.bmp" << QStringList{"A.BMP", "b.bmp"};
        // A wildcard typed without an extension gets the one of its box, so a* becomes a*.bmp. It
        // matches A.BMP in spite of the case and leaves out b.bmp.
        QTest::newRow("BMP box, wildcard") << false << "%1/pics/a*" << true << "pics"
                                           << "a*.bmp" << QStringList{"A.BMP"};
        // The list goes by the names alone, so fake.mag is offered although it cannot be decoded.
        QTest::newRow("MAG box, full name") << true << "%1/out/pic.mag" << false << "out"
                                            << "*.mag" << QStringList{"fake.mag", "pic.mag"};
    }
    void opens_where_the_name_points() {
        QFETCH(bool, mag_box);
        QFETCH(QString, typed);
        QFETCH(bool, tab);
        QFETCH(QString, directory);
        QFETCH(QString, pattern);
        QFETCH(QStringList, files);
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        auto* box = Find<QLineEdit>(w.get(), mag_box ? "TxtMAGName" : "TxtBMPName");
        const QString expected_dir = work_->path() + "/" + directory;
        const int shown = Search_While(
            w.get(),
            [&] {
                // The box needs the focus before the text is set, because the Tab key below has to
                // leave this very box.
                box->setFocus();
                box->setText(typed.arg(work_->path()));
                // Leaving the box with Tab is enough to open the search when it holds a directory
                // or a wildcard. The rows with a complete name press the search button instead.
                if (tab) {
                    QTest::keyClick(box, Qt::Key_Tab);
                } else {
                    w->findChild<QPushButton*>(mag_box ? "CmdMagSearch" : "CmdBMPSearch")->click();
                }
            },
            [&](FrmFileSearch2* dialog) {
                QVERIFY(dialog->isVisible());
                // The two windows take turns: the main window is hidden while the dialog is up and
                // comes back when the search closes.
                QVERIFY(!w->isVisible());
                QCOMPARE(w->Shared().SearchState, SearchPhase::open);
                // No name box counts as focused during a search. After it, the box from which the
                // search came is the focused one again, as checked at the end.
                QCOMPARE(w->FocusBox(), NameBox::none);
                QCOMPARE(dialog->windowTitle(), mag_box ? QStringLiteral("ＭＡＧファイル検索")
                                                        : QStringLiteral("ＢＭＰファイル検索"));
                QCOMPARE(dialog->Tag(), mag_box ? QStringLiteral("1") : QStringLiteral("0"));
                // Nothing is selected yet. A MAG search can be confirmed like this, with the
                // directory alone, whereas a BMP search needs a file first.
                QCOMPARE(Find(dialog, "CmdRet")->isEnabled(), mag_box);
                // The directory list, the file list and the process's current directory have to
                // agree, or a name from the file list would be looked for in the wrong place.
                QCOMPARE(dialog->Path(), expected_dir);
                QCOMPARE(dialog->FilePath(), expected_dir);
                QCOMPARE(QDir::currentPath(), expected_dir);
                QCOMPARE(dialog->Pattern(), pattern);
                QCOMPARE(Items(Find<QListWidget>(dialog, "FileListBox")), files);
                // Only pics has a subdirectory, so the MAG row, which opens in out, is let off.
                QVERIFY(Row_Of(Find<QListWidget>(dialog, "DirListBox"), "sub") >= 0 || mag_box);
            });
        // Exactly one: leaving the box and clicking the button must not open the search twice.
        QCOMPARE(shown, 1);
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(!w->FileSearch()->isVisible());
        QVERIFY(w->isVisible());
        QCOMPARE(w->Shared().SearchState, SearchPhase::closed);
        // The focus goes back to the box that started the search, and its help text comes back
        // with it.
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(w->FocusBox(), mag_box ? NameBox::mag : NameBox::bmp);
        QCOMPARE(Find<QLabel>(w.get(), "LblMessage")->text(), mag_box ? kHelpMag : kHelpBmp);
    }

    // A file handed to the window (named on the command line, dropped) stands in the box as
    // it is; 検索 still opens the search, in the file's directory, and a search closed
    // without a choice leaves the file as it was given.
    void given_file_search_opens_in_its_directory() {
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        const QString given = pics() + "/b.bmp";
        // Puts the name into the BMP box without any typing, and fills the MAG box with the same
        // name ending in .mag, as the last check shows.
        w->BmpFile_Open(given);
        auto* box = Find<QLineEdit>(w.get(), "TxtBMPName");
        QCOMPARE(box->text(), given);
        const int shown = Search_While(
            w.get(), [&] { w->findChild<QPushButton*>("CmdBMPSearch")->click(); },
            [&](FrmFileSearch2* dialog) {
                QCOMPARE(dialog->Path(), pics());
                QCOMPARE(dialog->Pattern(), QStringLiteral("*.bmp"));
                QCOMPARE(Items(Find<QListWidget>(dialog, "FileListBox")),
                         (QStringList{"A.BMP", "b.bmp"}));
            });
        QCOMPARE(shown, 1);
        QVERIFY(boxes.boxes.isEmpty());
        // The box keeps the complete name. A typed directory is treated differently:
        // cancel_keeps_the_boxes expects it to come back with *.bmp added.
        QCOMPARE(box->text(), given);
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtMAGName")->text(), pics() + "/b.mag");
    }

    void select_fills_the_boxes_data() {
        QTest::addColumn<bool>("mag_mode");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("how");
        // The "how" column picks the branch of the test that confirms the choice. The last branch
        // has no test of its own string and takes whatever is not a button, double-click or Enter.
        QTest::newRow("BMP, button") << false << "A.BMP"
                                     << "button";
        QTest::newRow("BMP, double-click") << false << "A.BMP"
                                           << "double-click";
        QTest::newRow("BMP, Enter") << false << "b.bmp"
                                    << "Enter";
        QTest::newRow("BMP, katakana key") << false << "A.BMP"
                                           << "kana";
        QTest::newRow("MAG, button") << true << "pic.mag"
                                     << "button";
    }
    void select_fills_the_boxes() {
        QFETCH(bool, mag_mode);
        QFETCH(QString, file);
        QFETCH(QString, how);
        auto w = Window_Start(*program_);
        QVERIFY(w);
        auto* bmp = Find<QLineEdit>(w.get(), "TxtBMPName");
        auto* mag = Find<QLineEdit>(w.get(), "TxtMAGName");
        const QString dir = mag_mode ? out() : pics();
        (mag_mode ? mag : bmp)->setText(dir + "/");
        // A name that the search has no reason to touch, to show that choosing a MAG file leaves
        // the BMP box alone.
        if (mag_mode) bmp->setText("kept.bmp");
        Search_While(
            w.get(), [&] { mag_mode ? w->CmdMagSearch_Click() : w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* files = Find<QListWidget>(dialog, "FileListBox");
                const int row = Row_Of(files, file);
                QVERIFY(row >= 0);
                const QPoint at = files->visualItemRect(files->item(row)).center();
                // Every row begins with a single click that selects the file and enables the
                // button. Only the way of confirming differs after that.
                QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, at);
                QVERIFY(Find(dialog, "CmdRet")->isEnabled());
                if (how == "button") {
                    QTest::mouseClick(Find(dialog, "CmdRet"), Qt::LeftButton);
                } else if (how == "double-click") {
                    QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, at);
                } else if (how == "Enter") {
                    QTest::keyClick(files, Qt::Key_Return);
                } else {
                    // Sent to the dialog although the click has put the focus into the file list,
                    // so the shortcut has to work from the dialog itself.
                    Kana_Press(dialog, u'ﾄ');
                }
                // Checked inside the body, where the choice alone can have closed the search.
                // Afterwards it would prove nothing, as Search_While cancels a search that is
                // still open.
                QCOMPARE(w->Shared().SearchState, SearchPhase::closed);
            });
        const QString full = dir + "/" + file;
        if (mag_mode) {
            QCOMPARE(bmp->text(), QStringLiteral("kept.bmp"));
            QCOMPARE(mag->text(), full);
        } else {
            QCOMPARE(bmp->text(), full);
            // Choosing a BMP file also names the MAG file to be made from it: the last three
            // characters are replaced, so that A.BMP gives A.mag in the same directory.
            QCOMPARE(mag->text(), full.chopped(3) + "mag");
        }
    }

    void cancel_keeps_the_boxes_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("取消") << "button";
        QTest::newRow("title bar") << "close";
        QTest::newRow("katakana key") << "kana";
    }
    void cancel_keeps_the_boxes() {
        QFETCH(QString, how);
        auto w = Window_Start(*program_);
        QVERIFY(w);
        auto* bmp = Find<QLineEdit>(w.get(), "TxtBMPName");
        auto* mag = Find<QLineEdit>(w.get(), "TxtMAGName");
        bmp->setText(pics() + "/");
        // A name that a confirmed choice would overwrite, so that cancelling can be told apart
        // from selecting.
        mag->setText("before.mag");
        FrmFileSearch2* dialog = w->FileSearch();
        Search_While(
            w.get(), [&] { w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* shown) {
                // Selects a file first, so there is a choice for the cancelling to throw away.
                Find<QListWidget>(shown, "FileListBox")->setCurrentRow(0);
                if (how == "button") {
                    QTest::mouseClick(Find(shown, "CmdExit"), Qt::LeftButton);
                } else if (how == "close") {
                    QVERIFY(!shown->close());  // refused: the dialog stays loaded
                } else {
                    Kana_Press(shown, u'ﾀ');
                }
                // As in select_fills_the_boxes, this has to hold before Search_While's own cancel
                // could bring it about.
                QCOMPARE(w->Shared().SearchState, SearchPhase::closed);
            });
        // Opening the search completes the typed directory with the default pattern, and
        // cancelling leaves it like that. The selected file does not get into the box.
        QCOMPARE(bmp->text(), pics() + "/*.bmp");
        QCOMPARE(mag->text(), QStringLiteral("before.mag"));
        // The dialog is only hidden. The window goes on using the same object, so its lists and
        // settings last from one search to the next.
        QCOMPARE(w->FileSearch(), dialog);
        QVERIFY(!dialog->isVisible());
        QVERIFY(w->isVisible());
    }

    void keeps_its_place_and_the_check_box() {
        auto w = Window_Start(*program_);
        QVERIFY(w);
        auto* bmp = Find<QLineEdit>(w.get(), "TxtBMPName");
        QCOMPARE(w->Shared().ImageDisplay, 0);
        bmp->setText(pics() + "/");
        Search_While(
            w.get(), [&] { w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* check = Find<QCheckBox>(dialog, "ChkDraw");
                QVERIFY(!check->isChecked());
                QTest::mouseClick(check, Qt::LeftButton);
                // The check box writes its state straight into the shared settings as 1 or 0. They
                // keep it after the dialog has closed, as the check after this search shows.
                QCOMPARE(w->Shared().ImageDisplay, 1);
                // Clicking the check box hands the focus on to the file list, so the arrow keys
                // work there at once. focus_alone_chooses_nothing uses this as one of its ways
                // into the list.
                QCOMPARE(QApplication::focusWidget(), Find(dialog, "FileListBox"));
                dialog->CmdExit_Click();
            });
        QCOMPARE(w->Shared().ImageDisplay, 1);
        // An empty box and a missing directory both leave the lists where they were.
        for (const QString& text : {QString(), work_->path() + "/missing/"}) {
            bmp->setText(text);
            Search_While(
                w.get(), [&] { w->CmdBMPSearch_Click(); },
                [&](FrmFileSearch2* dialog) {
                    // Both texts come after the search in pics, so this is the directory to which
                    // the dialog has to fall back.
                    QCOMPARE(dialog->Path(), pics());
                    QVERIFY(Find<QCheckBox>(dialog, "ChkDraw")->isChecked());
                });
        }
        // Changed behind the dialog's back: the check box has to be read from the shared setting
        // each time the search opens, and not only be kept as the user left it.
        w->Shared().ImageDisplay = 0;
        Search_While(
            w.get(), [&] { w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                QVERIFY(!Find<QCheckBox>(dialog, "ChkDraw")->isChecked());
            });
    }

    void drive_errors() {
        ScriptedBoxes boxes;
        {
            // A drive the list does not offer: the box, and no dialog.
            auto dos = Window_Start(*program_, PathSyntax::dos);
            QVERIFY(dos);
            // The window runs with DOS path syntax here, so the q: in front is taken as a drive
            // and looked up in the drive list.
            Find<QLineEdit>(dos.get(), "TxtBMPName")->setText("q:\\pics\\");
            // The body is empty because it must not run at all. A count of 0 shows that the search
            // stopped before the dialog came up.
            const int shown = Search_While(
                dos.get(), [&] { dos->CmdBMPSearch_Click(); }, [](FrmFileSearch2*) {});
            QCOMPARE(shown, 0);
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("指定されたドライブは無効です。"));
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("ドライブエラー"));
            QCOMPARE(boxes.boxes[0].icon, MsgIcon::exclamation);
            QVERIFY(dos->isVisible());
            QCOMPARE(QApplication::focusWidget(), Find(dos.get(), "TxtBMPName"));
        }
        // The boxes are recorded in one list for the whole test. Emptying it lets the counts below
        // start from zero.
        boxes.boxes.clear();
        auto w = Window_Start(*program_);
        QVERIFY(w);
        const QString volume = work_->path() + "/volume";
        const QString gone = work_->path() + "/gone";
        // Index 0 is the root, 1 a directory that exists and 2 one that was not created, so
        // choosing the last of them has to fail.
        w->FileSearch()->Drives_Set({"/", volume, gone});
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(pics() + "/");
        Search_While(
            w.get(), [&] { w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* drives = Find<QComboBox>(dialog, "DriveListBox");
                QCOMPARE(drives->currentText(), QStringLiteral("/"));
                // A drive that cannot be opened gives one message box, and the drive list goes
                // back to the entry before. The directory list stays where it was.
                drives->setCurrentIndex(2);
                QCOMPARE(boxes.boxes.size(), 1);
                QCOMPARE(boxes.boxes[0].title, QStringLiteral("ドライブエラー"));
                QCOMPARE(boxes.boxes[0].text, Drive_ErrorText(gone));
                QCOMPARE(drives->currentText(), QStringLiteral("/"));
                QCOMPARE(dialog->Path(), pics());
                // Still one box in all, since this drive opens without an error. It also becomes
                // the drive to which a later failure returns.
                drives->setCurrentIndex(1);
                QCOMPARE(boxes.boxes.size(), 1);
                QCOMPARE(dialog->Path(), volume);
                QCOMPARE(dialog->LastDrive(), volume);
                // The second failure goes back to the volume and not to the root: the drive that
                // worked last counts, not the one with which the search opened.
                drives->setCurrentIndex(2);
                QCOMPARE(boxes.boxes.size(), 2);
                QCOMPARE(drives->currentText(), volume);
            });
    }

    void directory_list_opens_directories_data() {
        QTest::addColumn<bool>("mag_mode");
        QTest::newRow("BMP") << false;
        QTest::newRow("MAG") << true;
    }
    void directory_list_opens_directories() {
        QFETCH(bool, mag_mode);
        auto w = Window_Start(*program_);
        QVERIFY(w);
        // Both modes open in pics, which holds no MAG files, so the file list of the MAG row is
        // empty from the start.
        Find<QLineEdit>(w.get(), mag_mode ? "TxtMAGName" : "TxtBMPName")->setText(pics() + "/");
        Search_While(
            w.get(), [&] { mag_mode ? w->CmdMagSearch_Click() : w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* dirs = Find<QListWidget>(dialog, "DirListBox");
                auto* files = Find<QListWidget>(dialog, "FileListBox");
                auto* ret = Find(dialog, "CmdRet");
                // In the BMP row this enables the button, so the check after the change of
                // directory sees it switched off again. In the MAG row there is no entry to
                // select.
                files->setCurrentRow(0);
                dirs->setCurrentRow(Row_Of(dirs, "sub"));
                QTest::keyClick(dirs, Qt::Key_Return);
                QCOMPARE(dialog->Path(), pics() + "/sub");
                QCOMPARE(dialog->FilePath(), pics() + "/sub");
                QCOMPARE(QDir::currentPath(), pics() + "/sub");
                // The directory sub is empty, so nothing of the old directory may be left in the
                // list.
                QCOMPARE(files->count(), 0);
                // Filling the list anew drops the selection. The BMP search then has nothing to
                // confirm, while the MAG search can still take the directory.
                QCOMPARE(ret->isEnabled(), mag_mode);
                // The entry of the parent directory, opened with a double-click.
                dirs->doItemsLayout();
                const int up = Row_Of(dirs, "pics");
                QVERIFY(up >= 0);
                const QPoint at = dirs->visualItemRect(dirs->item(up)).center();
                QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, at);
                QCOMPARE(dialog->Path(), pics());
                // The two BMP files are back in the BMP row. The same directory stays empty under
                // the pattern *.mag.
                QCOMPARE(files->count(), mag_mode ? 0 : 2);
            });
    }

    void picture_show_data() {
        QTest::addColumn<QString>("fixture");  // "" writes a 20-byte file
        QTest::addColumn<bool>("display");
        QTest::addColumn<QString>("line");  // the numbers and the note of a refused file
        QTest::addColumn<QSize>("image");   // empty: no picture
        // The note that follows the numbers when the file can be read but its colour depth cannot
        // be converted.
        const QString depth = QStringLiteral("コンバート不可16/256色以外");
        QTest::newRow("4-bit") << "wizard_61x77_4bit.bmp" << true << "61×77×16" << QSize(61, 77);
        // The picture area is 422 by 220. The height is the tighter limit, 220 / 400 = 0.55, so
        // the width of 640 becomes 352.
        QTest::newRow("8-bit, scaled")
            << "plasma_640x400_8bit.bmp" << true << "640×400×256" << QSize(352, 220);
        // Files of today's programs convert through the picture layer, and show as they do.
        QTest::newRow("1-bit") << "logo_64x48_1bit.bmp" << true << "64×48×2" << QSize(64, 48);
        QTest::newRow("RLE") << "rose_70x46_rle8.bmp" << true << "70×46×256" << QSize(70, 46);
        // The number of colours is 2 to the power of the depth, here 2^24. The numbers are shown
        // even though the file is refused.
        QTest::newRow("24-bit") << "rose_70x46_24bit.bmp" << true << "70×46×16777216" + depth
                                << QSize();
        // Twenty bytes are too few for the 54 bytes of the two headers. There are no numbers to
        // show, so the note stands alone.
        QTest::newRow("unreadable") << "" << true << "コンバート不可BMP形式でない" << QSize();
        // Switching the display off takes away the picture only; the data line is shown all the
        // same.
        QTest::newRow("4-bit, display off")
            << "wizard_61x77_4bit.bmp" << false << "61×77×16" << QSize();
    }
    void picture_show() {
        QFETCH(QString, fixture);
        QFETCH(bool, display);
        QFETCH(QString, line);
        QFETCH(QSize, image);
        ScriptedBoxes boxes;
        if (fixture.isEmpty()) {
            File_Write(out() + "/x.bmp", QByteArray(20, 'B'));
        } else {
            Fixture_Copy(fixture, out(), "x.bmp");
        }
        auto w = Window_Start(*program_);
        QVERIFY(w);
        w->Shared().ImageDisplay = display ? 1 : 0;
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(out() + "/x.bmp");
        Search_While(
            w.get(), [&] { w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                // A picture shown before must not stay when the next one has none.
                Find<QListWidget>(dialog, "FileListBox")->setCurrentRow(0);
                // The file is the only BMP in its directory, so row 0 above is sure to be the one
                // under test.
                auto* picture = Find<QLabel>(dialog, "ImgBMP");
                // A long line goes on on the label's second line.
                QCOMPARE(Find<QLabel>(dialog, "LblBMPData")->text().remove(QChar('\n')), line);
                // The widget on the screen and the dialog's own PreviewShown() have to agree, with
                // a picture and without one.
                QCOMPARE(picture->isVisible(), !image.isEmpty());
                QCOMPARE(dialog->PreviewShown(), !image.isEmpty());
                if (!image.isEmpty()) {
                    QCOMPARE(picture->geometry(), QRect(QPoint(0, 125), image));
                    QVERIFY(!picture->pixmap().isNull());
                }
                // Switching the check box off hides it, on shows it again.
                if (display) {
                    // The display starts switched on in these rows, so the first click turns it
                    // off and the second on again. The second must bring back a picture that was
                    // there, but must not produce one for a refused file.
                    QTest::mouseClick(Find(dialog, "ChkDraw"), Qt::LeftButton);
                    QVERIFY(!picture->isVisible());
                    QTest::mouseClick(Find(dialog, "ChkDraw"), Qt::LeftButton);
                    QCOMPARE(picture->isVisible(), !image.isEmpty());
                }
            });
        // A file that cannot be converted is reported in the data line alone. Merely looking
        // through a list must not raise message boxes.
        QVERIFY(boxes.boxes.isEmpty());
    }

    void picture_fits_the_dialog() {
        // Smaller than the picture area at every size tried here, so it must keep its 100 by 50
        // pixels and not be enlarged.
        File_Write(out() + "/small.bmp", Bmp4_Bytes(100, 50));
        Fixture_Copy("plasma_640x400_8bit.bmp", out(), "large.bmp");
        auto w = Window_Start(*program_);
        QVERIFY(w);
        w->Shared().ImageDisplay = 1;
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(out() + "/");
        Search_While(
            w.get(), [&] { w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* files = Find<QListWidget>(dialog, "FileListBox");
                auto* picture = Find<QLabel>(dialog, "ImgBMP");
                // The lists take half the height beyond the design's 345: 125 + 355 / 2.
                dialog->resize(800, 700);
                // The lists end at 125 + 177 = 302 in a window 700 high, which is where the
                // picture has to start.
                files->setCurrentRow(Row_Of(files, "small.bmp"));
                QCOMPARE(Find<QLabel>(dialog, "LblBMPData")->text(), QStringLiteral("100×50×16"));
                QCOMPARE(picture->geometry(), QRect(0, 302, 100, 50));
                dialog->resize(1200, 900);  // 125 + 555 / 2
                // No file was selected again in between: the resizing itself moves the picture to
                // 125 + 277 = 402.
                QCOMPARE(picture->geometry(), QRect(0, 402, 100, 50));
                files->setCurrentRow(Row_Of(files, "large.bmp"));
                // The area is now 1200 by 498, which holds the picture of 640 by 400 without
                // scaling.
                QCOMPARE(picture->geometry(), QRect(0, 402, 640, 400));
                dialog->resize(300, 345);  // 300 x 220 below the lists
                // The width limits it this time: 300 / 640 * 400 is 187.5, rounded up to 188.
                QCOMPARE(picture->geometry(), QRect(0, 125, 300, 188));
                dialog->resize(300, 100);  // no room below the lists: left as it was
                // The lists alone need 125 of height, more than the 100 there are. A picture area
                // of negative height must not lead to a new scaling.
                QCOMPARE(picture->geometry(), QRect(0, 125, 300, 188));
                // Smaller than the design, the lists keep their design size.
                QCOMPARE(files->geometry(), QRect(177, 0, 113, 125));
            });
    }

    void mag_mode_preview() {
        ScriptedBoxes boxes;
        // The preview decodes in memory: a temporary directory that cannot be used changes
        // nothing.
        const QByteArray tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray("/nonexistent/korumi-preview"));
        // Runs however the test is left, a failed check included, so the other tests get their
        // temporary directory back. A null value means the variable was not set at all, which is
        // not the same as set but empty.
        const auto restore = qScopeGuard([&] {
            if (tmpdir.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", tmpdir);
        });
        // Lies in the directory made by init(), before TMPDIR was changed, so the reference
        // picture can still be written.
        const QString decoded = work_->filePath("decoded.bmp");
        // The converter's own decoding, written to a BMP file, is the measure for the preview.
        // Both must come to the same pixels.
        QVERIFY(korumi::decode_bmp({QFile::encodeName(out() + "/pic.mag").toStdString(),
                                    QFile::encodeName(decoded).toStdString()})
                    .ok());
        const QImage expected(decoded, "BMP");
        QVERIFY(!expected.isNull());
        auto w = Window_Start(*program_);
        QVERIFY(w);
        w->Shared().ImageDisplay = 1;
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(out() + "/");
        Search_While(
            w.get(), [&] { w->CmdMagSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* files = Find<QListWidget>(dialog, "FileListBox");
                auto* data = Find<QLabel>(dialog, "LblBMPData");
                auto* picture = Find<QLabel>(dialog, "ImgBMP");
                files->setCurrentRow(Row_Of(files, "pic.mag"));
                QCOMPARE(data->text(), QStringLiteral("61×77×16"));
                QVERIFY(picture->isVisible());
                QCOMPARE(picture->geometry(), QRect(0, 125, 61, 77));
                // The picture is smaller than the area and is shown unscaled, which is what makes
                // the comparison pixel by pixel possible.
                QCOMPARE(picture->pixmap().size(), QSize(61, 77));
                const QImage shown = picture->pixmap().toImage();
                for (int y = 0; y < 77; ++y)
                    for (int x = 0; x < 61; ++x) QCOMPARE(shown.pixel(x, y), expected.pixel(x, y));
                // Chosen right after a good file, so its data and picture have to be cleared away
                // and not merely fail to appear.
                files->setCurrentRow(Row_Of(files, "fake.mag"));
                QCOMPARE(data->text(), QString());
                QVERIFY(!picture->isVisible());
            });
        QVERIFY(boxes.boxes.isEmpty());
    }

    // A 200-line picture's pixels are twice as tall as wide: its preview shows each line
    // twice, while the data line gives the file's own size. A header that the decoder
    // refuses shows neither data nor picture.
    void mag_preview_shape_data() {
        QTest::addColumn<QString>("change");  // "200 lines", "x start after x end"
        QTest::addColumn<QString>("line");
        QTest::addColumn<QSize>("image");  // empty: no picture
        // Each of the 77 lines is drawn twice, which gives a picture 154 high, while the data line
        // keeps 77. At that height it still fits the area of 220 without scaling.
        QTest::newRow("200 lines") << "200 lines"
                                   << "61×77×16" << QSize(61, 154);
        QTest::newRow("x start after x end") << "x start after x end"
                                             << "" << QSize();
    }
    void mag_preview_shape() {
        QFETCH(QString, change);
        QFETCH(QString, line);
        QFETCH(QSize, image);
        korumi::EncodeOptions options;
        // Only the first row sets the option. The other row encodes normally and has its header
        // changed afterwards.
        options.two_hundred_lines = change == "200 lines";
        const QString mag = out() + "/shape.mag";
        QVERIFY(korumi::encode_mag(
                    {QFile::encodeName(QStringLiteral(KORUMI_TEST_DATA "/wizard_61x77_4bit.bmp"))
                         .toStdString(),
                     QFile::encodeName(mag).toStdString(),
                     korumi::build_header_text({"TEST", "KORUMI", ""}),
                     QFile::encodeName(work_->path()).toStdString()},
                    options)
                    .ok());
        if (change == "x start after x end") {
            QByteArray bytes = File_Read(mag);
            // The header begins right after the byte that ends the comment. If that byte is not
            // found, indexOf() gives -1 and `top` becomes 0, which the check below catches before
            // anything is overwritten.
            const qsizetype top =
                bytes.indexOf(char(korumi::comment_end), korumi::comment_offset) + 1;
            QVERIFY(top > 0);
            // The field at +4 is the start of the picture in x, and its end is 60. From 86 to 60
            // the width is 60 - 86 + 1 = -25, which is 65,511 when taken as an unsigned 16-bit
            // number.
            Put_Little(bytes, top + 4, 60 + 26, 2);  // a width of 65,511 in 16 bits
            File_Write(mag, bytes);
        }
        const QImage decoded = Mag_ImageLoad(out() + "/pic.mag");  // the same picture, 400 lines
        QCOMPARE(decoded.size(), QSize(61, 77));
        auto w = Window_Start(*program_);
        QVERIFY(w);
        w->Shared().ImageDisplay = 1;
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(out() + "/");
        Search_While(
            w.get(), [&] { w->CmdMagSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* files = Find<QListWidget>(dialog, "FileListBox");
                auto* picture = Find<QLabel>(dialog, "ImgBMP");
                files->setCurrentRow(Row_Of(files, "shape.mag"));
                QCOMPARE(Find<QLabel>(dialog, "LblBMPData")->text(), line);
                QCOMPARE(picture->isVisible(), !image.isEmpty());
                // This leaves the body only. The refused header has no picture to go through
                // below.
                if (image.isEmpty()) return;
                QCOMPARE(picture->geometry(), QRect(QPoint(0, 125), image));
                const QImage shown = picture->pixmap().toImage();
                QCOMPARE(shown.size(), image);
                for (int y = 0; y < shown.height(); ++y)
                    for (int x = 0; x < shown.width(); ++x)
                        QCOMPARE(shown.pixel(x, y), decoded.pixel(x, y / 2));
            });
    }

    // The lists show their whole frames, at whole and fractional scales
    // (QT_SCALE_FACTOR=1.5 in a run of its own).
    void lists_show_their_whole_frames() {
        auto w = Window_Start(*program_);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(pics() + "/");
        Search_While(
            w.get(), [&] { w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                // The sides found for both lists are gathered before they are compared, so one
                // failure shows the state of both at once.
                QStringList framed;
                for (const char* name : {"DirListBox", "FileListBox"})
                    framed << QString::fromLatin1(name) + ": " + Frame_Sides(Find(dialog, name));
                // The sides that Frame_Sides has to report for a list whose frame is drawn all
                // around.
                const QString all = QStringLiteral(": top bottom left right");
                QCOMPARE(framed, (QStringList{"DirListBox" + all, "FileListBox" + all}));
            });
    }

    // The lists grow with the window, so that long names show whole: they take the width
    // and half the height beyond the design size, the buttons and the data line keep to
    // the right edge and the picture area stays below the lists.
    void lists_grow_with_the_window() {
        const QString name = QStringLiteral("rose garden at the lake, 24 bits per pixel.bmp");
        Fixture_Copy("rose_70x46_24bit.bmp", pics(), name);
        auto w = Window_Start(*program_);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(pics() + "/");
        Search_While(
            w.get(), [&] { w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* files = Find<QListWidget>(dialog, "FileListBox");
                const int name_width = files->fontMetrics().horizontalAdvance(name);
                // The name must be too wide at the design size, otherwise the check after the
                // resizing would prove nothing.
                QVERIFY(name_width > files->viewport()->width());
                // The two list columns share the extra 400 of width, 200 each. Of the extra 100 of
                // height the lists take 50 and the picture area the other 50. The buttons, the
                // check box and the data line move right by the full 400 and keep their sizes.
                dialog->resize(422 + 400, 345 + 100);
                const QList<QPair<const char*, QRect>> layout = {
                    {"DriveListBox", {0, 0, 177 + 200, 24}},
                    {"DirListBox", {0, 24, 177 + 200, 101 + 50}},
                    {"FileListBox", {177 + 200, 0, 113 + 200, 125 + 50}},
                    {"CmdRet", {312 + 400, 3, 89, 23}},
                    {"CmdExit", {312 + 400, 32, 89, 23}},
                    {"ChkDraw", {304 + 400, 64, 105, 18}},
                    {"LblBMPData", {296 + 400, 86, 121, 36}},
                    {"ImgBMP", {0, 125 + 50, 422 + 400, 220 + 50}}};
                for (const auto& [control, rect] : layout)
                    QCOMPARE(Find(dialog, control)->geometry(), rect);
                QVERIFY2(name_width <= files->viewport()->width(),
                         qPrintable(QStringLiteral("%1 in %2")
                                        .arg(name_width)
                                        .arg(files->viewport()->width())));
                // mkpath() also succeeds when the directory is already there, so the tests that
                // save screenshots can run in any order.
                QDir().mkpath(SCREENSHOT_DIR);
                const QString path = QStringLiteral(SCREENSHOT_DIR "/frm_file_search2_grown.png");
                QVERIFY2(dialog->grab().save(path), qPrintable(path));
            });
    }

    // A biSizeImage below the rows' size counts as 0 here too: the preview shows the rows
    // a stride apart, the picture the converters make of the file, and its data line.
    void preview_of_a_small_size_image() {
        QByteArray bytes = Bmp4_Bytes(64, 48);
        // A row of 64 pixels takes 32 bytes at two pixels a byte. That is already a multiple of
        // four, so there is no padding.
        const int stride = 32;
        const int offset = 54 + 16 * 4;
        // Neighbouring pixels differ by one step, and each line is shifted by three against the
        // one above. Rows read at a wrong distance would therefore give wrong colours and not pass
        // unnoticed.
        const auto index = [](int x, int y) { return (x + 3 * y) % 16; };
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; x += 2)
                bytes[offset + stride * (47 - y) + x / 2] =
                    static_cast<char>(index(x, y) << 4 | index(x + 1, y));
        // The field would allow one byte a row, where the rows really take 32 * 48 = 1,536 bytes.
        // The three upper bytes of the field are 0 already.
        bytes[34] = 48;  // biSizeImage: 48 bytes for 48 rows
        File_Write(out() + "/claimed.bmp", bytes);
        auto w = Window_Start(*program_);
        QVERIFY(w);
        w->Shared().ImageDisplay = 1;
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(out() + "/");
        Search_While(
            w.get(), [&] { w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* files = Find<QListWidget>(dialog, "FileListBox");
                auto* picture = Find<QLabel>(dialog, "ImgBMP");
                files->setCurrentRow(Row_Of(files, "claimed.bmp"));
                QCOMPARE(Find<QLabel>(dialog, "LblBMPData")->text(), QStringLiteral("64×48×16"));
                QVERIFY(picture->isVisible());
                const QImage shown = picture->pixmap().toImage();
                QCOMPARE(shown.size(), QSize(64, 48));
                for (int y = 0; y < 48; ++y)
                    for (int x = 0; x < 64; ++x) {
                        // The grey that Bmp4_Bytes puts into the palette for this index; index 15
                        // gives 255.
                        const int level = 0x11 * index(x, y);
                        QCOMPARE(shown.pixel(x, y), qRgb(level, level, level));
                    }
            });
    }

    // Putting the focus into the file list chooses nothing, even though the list then
    // marks its first entry as current; a click, an arrow key or a typed name does.
    void focus_alone_chooses_nothing_data() {
        QTest::addColumn<bool>("mag_mode");
        QTest::addColumn<QString>("focus");   // "tab" from the directory list, "set", "tick"
        QTest::addColumn<QString>("choose");  // "click", "arrow", "typed"; "none" selects at once
        QTest::addColumn<QString>("chosen");  // the file the box gets; "" the directory alone
        QTest::newRow("BMP, Tab, click") << false << "tab"
                                         << "click"
                                         << "b.bmp";
        QTest::newRow("BMP, setFocus, arrow") << false << "set"
                                              << "arrow"
                                              << "b.bmp";
        QTest::newRow("BMP, 画像の表示, typed") << false << "tick"
                                                << "typed"
                                                << "b.bmp";
        // The one row that confirms without choosing: a MAG search then puts just the directory,
        // with its closing slash, into the box.
        QTest::newRow("MAG, 画像の表示, 選択 at once") << true << "tick"
                                                       << "none"
                                                       << "";
        QTest::newRow("MAG, Tab, typed") << true << "tab"
                                         << "typed"
                                         << "pic.mag";
        QTest::newRow("MAG, setFocus, click") << true << "set"
                                              << "click"
                                              << "pic.mag";
    }
    void focus_alone_chooses_nothing() {
        QFETCH(bool, mag_mode);
        QFETCH(QString, focus);
        QFETCH(QString, choose);
        QFETCH(QString, chosen);
        // A MAG file that shows a picture heads the list: a wrong choice cannot go unseen.
        QFile::copy(out() + "/pic.mag", out() + "/art.mag");
        auto w = Window_Start(*program_);
        QVERIFY(w);
        // The click on the check box switches the display over, so the "tick" rows start with it
        // off. By the time a file is chosen the display is on in every row, and a picture can be
        // expected.
        w->Shared().ImageDisplay = focus == "tick" ? 0 : 1;
        auto* bmp = Find<QLineEdit>(w.get(), "TxtBMPName");
        auto* mag = Find<QLineEdit>(w.get(), "TxtMAGName");
        const QString dir = mag_mode ? out() : pics();
        (mag_mode ? mag : bmp)->setText(dir + "/");
        Search_While(
            w.get(), [&] { mag_mode ? w->CmdMagSearch_Click() : w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* files = Find<QListWidget>(dialog, "FileListBox");
                auto* ret = Find(dialog, "CmdRet");
                auto* data = Find<QLabel>(dialog, "LblBMPData");
                auto* picture = Find(dialog, "ImgBMP");
                // Three ways of bringing the focus into the file list without touching an entry.
                // The checks after them are the same for all three.
                if (focus == "tab") {
                    auto* dirs = Find(dialog, "DirListBox");
                    dirs->setFocus(Qt::OtherFocusReason);
                    QTest::keyClick(dirs, Qt::Key_Tab);
                } else if (focus == "set") {
                    files->setFocus(Qt::OtherFocusReason);
                } else {
                    QTest::mouseClick(Find(dialog, "ChkDraw"), Qt::LeftButton);
                }
                QCOMPARE(QApplication::focusWidget(), files);
                // The current entry and the selected entry are two things here: Qt makes the first
                // entry current when the list gets the focus, but nothing may be selected,
                // previewed or offered for confirming because of that.
                QVERIFY(files->selectedItems().isEmpty());
                QCOMPARE(ret->isEnabled(), mag_mode);
                QCOMPARE(data->text(), QString());
                QVERIFY(!picture->isVisible());
                QVERIFY(!dialog->PreviewShown());
                if (choose == "click") {
                    const QRect at = files->visualItemRect(files->item(Row_Of(files, chosen)));
                    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, at.center());
                } else if (choose == "arrow") {
                    // Starts from the first entry, which is current without being selected, and so
                    // arrives at the second, b.bmp.
                    QTest::keyClick(files, Qt::Key_Down);
                } else if (choose == "typed") {
                    // Two letters are enough for the list's search by typing: "b." finds b.bmp,
                    // and "pi" finds pic.mag among art.mag and fake.mag.
                    QTest::keyClicks(files, chosen.left(2));
                }
                if (choose != "none") {
                    const QList<QListWidgetItem*> selected = files->selectedItems();
                    QCOMPARE(selected.size(), 1);
                    QCOMPARE(selected[0]->text(), chosen);
                    QVERIFY(ret->isEnabled());
                    QVERIFY(!data->text().isEmpty());
                    QVERIFY(picture->isVisible());
                }
                // The button is enabled for the "none" row too, since that one is a MAG search.
                QTest::mouseClick(ret, Qt::LeftButton);
                QCOMPARE(w->Shared().SearchState, SearchPhase::closed);
            });
        // For the "none" row `chosen` is empty, so the expected text ends with the slash. Had the
        // focus alone chosen the first entry, art.mag would stand there.
        QCOMPARE((mag_mode ? mag : bmp)->text(), dir + "/" + chosen);
    }

    // The data line shows all of its numbers: where the line is wider than the label it
    // goes on after a "×" on the label's second line, and the label holds all it draws.
    void data_line_is_whole_data() {
        QTest::addColumn<bool>("mag_mode");
        QTest::addColumn<QString>("file");  // in the output directory, made by the test
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("note");  // under the numbers, broken where it must be
        QTest::newRow("24-bit BMP") << false << "rose.bmp"
                                    << "70×46×16777216"
                                    << "コンバート不可16/256色以外";
        // The depth is one that can be converted, so it is the size alone that brings the note
        // here.
        QTest::newRow("256-colour BMP") << false << "wide.bmp"
                                        << "32767×32767×256"
                                        << "コンバート不可大きすぎる";
        QTest::newRow("short line") << false << "plasma.bmp"
                                    << "640×400×256"
                                    << "";
        QTest::newRow("MAG") << true << "wide.mag"
                             << "7704×544×16"
                             << "";
    }
    void data_line_is_whole() {
        QFETCH(bool, mag_mode);
        QFETCH(QString, file);
        QFETCH(QString, line);
        QFETCH(QString, note);
        Fixture_Copy("rose_70x46_24bit.bmp", out(), "rose.bmp");
        Fixture_Copy("plasma_640x400_8bit.bmp", out(), "plasma.bmp");
        // Headers of pictures as large as their fields allow (a MAG file's: as the decoder
        // takes it, 963 flag bytes a line and a flag_a of 65,484 bytes), without their pixels.
        QByteArray bmp = File_Read(out() + "/plasma.bmp").left(54);
        // The width is at byte 18 and the height at byte 22, four bytes each. The 54 bytes kept
        // are both headers, without palette and pixels.
        Put_Little(bmp, 18, 32767, 4);
        Put_Little(bmp, 22, 32767, 4);
        File_Write(out() + "/wide.bmp", bmp);
        QByteArray mag = File_Read(out() + "/pic.mag");
        const qsizetype top = mag.indexOf(char(korumi::comment_end), korumi::comment_offset) + 1;
        QVERIFY(top > 0);
        // The header holds the last column and the last line, not the size: 7703 and 543 stand for
        // 7704 by 544 when the picture starts at 0.
        Put_Little(mag, top + 8, 7703, 2);
        Put_Little(mag, top + 10, 543, 2);
        // Taken as unsigned, because a plain char above 127 would turn negative and upset the sum
        // below.
        const auto flag_a = static_cast<std::uint8_t>(mag[top + 12]);
        // The flag_a part ends where the next one begins, so its size is set by moving the start
        // of the next one. With 963 flag bytes in each of 544 lines and one bit for each, it takes
        // 963 * 544 / 8 = 65,484 bytes.
        Put_Little(mag, top + 16, flag_a + 65484u, 4);
        File_Write(out() + "/wide.mag", mag.left(top + korumi::mag_header_size));
        auto w = Window_Start(*program_);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), mag_mode ? "TxtMAGName" : "TxtBMPName")->setText(out() + "/");
        Search_While(
            w.get(), [&] { mag_mode ? w->CmdMagSearch_Click() : w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* files = Find<QListWidget>(dialog, "FileListBox");
                auto* label = Find<QLabel>(dialog, "LblBMPData");
                const QRect at = files->visualItemRect(files->item(Row_Of(files, file)));
                QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, at.center());
                const QStringList lines = label->text().split(QChar('\n'));
                // The numbers' lines, each but their last broken after a "×", then the note.
                QString numbers;
                qsizetype i = 0;
                // Lines are joined until they are as long as the expected numbers, and `i` then
                // stands at the first line of the note. If 70×46×16777216 is broken before its
                // last number, that takes two turns and `i` ends at 2.
                for (; i < lines.size() && numbers.size() < line.size(); ++i) {
                    if (i > 0)
                        QVERIFY2(lines[i - 1].endsWith(QChar(u'×')), qPrintable(label->text()));
                    numbers += lines[i];
                }
                QCOMPARE(numbers, line);
                // The place where the note is broken does not matter, only that no character is
                // lost. For a file without a note there must be no text left over.
                QCOMPARE(lines.mid(i).join(QString()), note);
                // Measured with the label's own alignment and word wrap, since without the latter
                // the text would be measured in fewer lines than the label draws.
                const int flags =
                    int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
                const QRect drawn =
                    label->fontMetrics().boundingRect(label->contentsRect(), flags, label->text());
                QVERIFY2(label->contentsRect().contains(drawn),
                         qPrintable(QStringLiteral("%1 needs %2×%3, has %4×%5")
                                        .arg(label->text())
                                        .arg(drawn.width())
                                        .arg(drawn.height())
                                        .arg(label->contentsRect().width())
                                        .arg(label->contentsRect().height())));
                QVERIFY(dialog->rect().contains(label->geometry()));
                // The label must not have gained its room at the expense of the file list.
                QVERIFY(!label->geometry().intersects(files->geometry()));
            });
    }

    // The picture and the data line of a file go when the file list is filled anew.
    void stale_data_cleared_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("folder") << "folder";
        QTest::newRow("drive") << "drive";
        QTest::newRow("MAG search") << "mode";
        QTest::newRow("pattern") << "pattern";
        QTest::newRow("reopened") << "reopen";
    }
    void stale_data_cleared() {
        QFETCH(QString, change);
        auto w = Window_Start(*program_);
        QVERIFY(w);
        w->Shared().ImageDisplay = 1;
        const QString volume = work_->path() + "/volume";
        w->FileSearch()->Drives_Set({"/", volume});
        auto* bmp = Find<QLineEdit>(w.get(), "TxtBMPName");
        bmp->setText(pics() + "/");
        // The state after each change: no data line, no picture on the screen and none noted by
        // the dialog.
        auto stale = [](FrmFileSearch2* dialog) {
            QCOMPARE(Find<QLabel>(dialog, "LblBMPData")->text(), QString());
            QVERIFY(!Find(dialog, "ImgBMP")->isVisible());
            QVERIFY(!dialog->PreviewShown());
        };
        Search_While(
            w.get(), [&] { w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* files = Find<QListWidget>(dialog, "FileListBox");
                const QRect at = files->visualItemRect(files->item(Row_Of(files, "b.bmp")));
                QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, at.center());
                // Makes sure there is something to clear; otherwise the checks afterwards would
                // hold from the start.
                QCOMPARE(Find<QLabel>(dialog, "LblBMPData")->text(), QStringLiteral("160×120×16"));
                QVERIFY(Find(dialog, "ImgBMP")->isVisible());
                if (change == "folder") {
                    auto* dirs = Find<QListWidget>(dialog, "DirListBox");
                    dirs->setCurrentRow(Row_Of(dirs, "sub"));
                    QTest::keyClick(dirs, Qt::Key_Return);
                    QCOMPARE(dialog->Path(), pics() + "/sub");
                    stale(dialog);
                } else if (change == "drive") {
                    Find<QComboBox>(dialog, "DriveListBox")->setCurrentIndex(1);
                    QCOMPARE(dialog->Path(), volume);
                    stale(dialog);
                } else {
                    // The other changes happen between two searches, so this one is cancelled with
                    // the file still shown.
                    QTest::mouseClick(Find(dialog, "CmdExit"), Qt::LeftButton);
                }
            });
        // These two were changed and checked within the first search.
        if (change == "folder" || change == "drive") return;
        // The directory stays the same and b.bmp is still listed under the new pattern, yet its
        // data must not be kept.
        if (change == "pattern") bmp->setText(pics() + "/b*");
        if (change == "reopen") bmp->setText(pics() + "/");
        if (change == "mode") Find<QLineEdit>(w.get(), "TxtMAGName")->setText(out() + "/");
        const int shown = Search_While(
            w.get(), [&] { change == "mode" ? w->CmdMagSearch_Click() : w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                // The list has entries, so the preview is empty because nothing has been chosen,
                // not because there is nothing to choose.
                QVERIFY(Find<QListWidget>(dialog, "FileListBox")->count() > 0);
                stale(dialog);
            });
        QCOMPARE(shown, 1);
    }

    // The lists are narrow: an entry's tooltip holds what the entry may not show, the
    // whole name of a file and the whole path of a directory.
    void names_in_full_as_tooltips() {
        const QString long_dir = pics() + "/a directory whose name is longer than the list";
        const QString child = long_dir + "/photographs from the summer holidays";
        const QString name = QStringLiteral("a picture with a long name, as Linux allows.bmp");
        // Creates long_dir on the way, so both directories exist before the file is copied.
        QDir().mkpath(child);
        Fixture_Copy("wizard_61x77_4bit.bmp", long_dir, name);
        auto w = Window_Start(*program_);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(long_dir + "/");
        Search_While(
            w.get(), [&] { w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* files = Find<QListWidget>(dialog, "FileListBox");
                auto* dirs = Find<QListWidget>(dialog, "DirListBox");
                // Directory entries show only the last part of their path, while the tooltip must
                // give the whole of it. For a file the tooltip is the name alone.
                const QList<QPair<QListWidget*, QPair<QListWidgetItem*, QString>>> entries = {
                    {files, {files->item(Row_Of(files, name)), name}},
                    {dirs, {dirs->item(Row_Of(dirs, QDir(long_dir).dirName())), long_dir}},
                    {dirs, {dirs->item(Row_Of(dirs, QDir(child).dirName())), child}}};
                for (const auto& [list, entry] : entries) {
                    const auto& [item, full] = entry;
                    // A name that is not in the list gives row -1 and with it a null item, so this
                    // has to come before the item is used.
                    QVERIFY2(item, qPrintable(full));
                    // The entry is cut in the list: the tooltip is the only place to read it.
                    QVERIFY(list->fontMetrics().horizontalAdvance(item->text()) >
                            list->viewport()->width());
                    QCOMPARE(item->data(Qt::ToolTipRole).toString(), full);
                    // The entry may lie outside the visible part of the list, and the tooltip
                    // event needs a position at which it really shows.
                    list->scrollToItem(item);
                    const QPoint at = list->visualItemRect(item).center();
                    // Sent directly, so the test need not move a pointer and wait for the delay
                    // before a tooltip.
                    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
                    QApplication::sendEvent(list->viewport(), &help);
                    QCOMPARE(QToolTip::text(), full);
                    QToolTip::hideText();
                }
            });
    }

    void closing_the_main_window_unloads_the_dialog() {
        auto w = Window_Start(*program_);
        QVERIFY(w);
        FrmFileSearch2* dialog = w->FileSearch();
        // The dialog pointer stays usable after this, because closing the window does not destroy
        // it: `w` owns it until the end of the test.
        QVERIFY(w->close());
        // Once unloaded the dialog accepts its own closing.
        dialog->show();
        // In cancel_keeps_the_boxes the same call is refused and counts as cancelling. Once the
        // main window has closed it has to be accepted.
        QVERIFY(dialog->close());
        QCOMPARE(w->Shared().SearchState, SearchPhase::closed);
    }

    void screenshot_with_preview() {
        auto w = Window_Start(*program_);
        QVERIFY(w);
        w->Shared().ImageDisplay = 1;
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(pics() + "/");
        Search_While(
            w.get(), [&] { w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* files = Find<QListWidget>(dialog, "FileListBox");
                files->setCurrentRow(Row_Of(files, "b.bmp"));
                // Fails here if there is no picture, so the saved image is sure to show a preview.
                QVERIFY(Find(dialog, "ImgBMP")->isVisible());
                QDir().mkpath(SCREENSHOT_DIR);
                const QString path = QStringLiteral(SCREENSHOT_DIR "/frm_file_search2.png");
                QVERIFY2(dialog->grab().save(path), qPrintable(path));
            });
    }

    // The lists with long names, one of them under the pointer with its tooltip, and a
    // long data line; and the lists when only the focus went into the file list.
    void screenshot_of_long_names_data() {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("png");
        QTest::newRow("chosen, tooltip") << true << "frm_file_search2_long_names.png";
        QTest::newRow("focus only") << false << "frm_file_search2_focus_only.png";
    }
    void screenshot_of_long_names() {
        QFETCH(bool, chosen);
        QFETCH(QString, png);
        const QString dir = pics() + "/photographs from the summer holidays";
        const QString name = QStringLiteral("rose garden at the lake, 24 bits per pixel.bmp");
        QDir().mkpath(dir + "/a directory with a long name");
        Fixture_Copy("rose_70x46_24bit.bmp", dir, name);
        Fixture_Copy("wizard_61x77_4bit.bmp", dir, "wizard.bmp");
        auto w = Window_Start(*program_);
        QVERIFY(w);
        w->Shared().ImageDisplay = 1;
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(dir + "/");
        Search_While(
            w.get(), [&] { w->CmdBMPSearch_Click(); },
            [&](FrmFileSearch2* dialog) {
                auto* files = Find<QListWidget>(dialog, "FileListBox");
                QListWidgetItem* item = files->item(Row_Of(files, name));
                QVERIFY(item);
                const QPoint at = files->visualItemRect(item).center();
                if (chosen) {
                    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, at);
                } else {
                    // Shows what a user sees on arriving with the Tab key: an entry may be marked
                    // as current, but none is chosen.
                    files->setFocus(Qt::TabFocusReason);
                }
                // The tooltip is a window of its own, mostly outside the dialog: the
                // picture holds both where they are on the screen.
                const QPixmap form = dialog->grab();
                // Starts as the dialog's own area, in dialog coordinates, and is widened by the
                // tooltip's if there is one.
                QRect area(QPoint(0, 0), form.size());
                QPixmap tip_shot;
                QPoint tip_at;
                if (chosen) {
                    QHelpEvent help(QEvent::ToolTip, at, files->viewport()->mapToGlobal(at));
                    QApplication::sendEvent(files->viewport(), &help);
                    QWidget* tip = nullptr;
                    // Qt offers no public access to its tooltip window, so it is looked for among
                    // the top-level windows by the name of its class.
                    for (QWidget* top : QApplication::topLevelWidgets()) {
                        if (top->inherits("QTipLabel") && top->isVisible()) tip = top;
                    }
                    QVERIFY(tip);
                    tip_shot = tip->grab();
                    tip_at = dialog->mapFromGlobal(tip->pos());
                    // The tooltip may reach beyond any edge of the dialog, so the top left corner
                    // of the united area can become negative.
                    area |= QRect(tip_at, tip_shot.size());
                }
                QPixmap shot(area.size());
                shot.fill(Qt::white);
                {
                    // The block ends the painter before the pixmap is saved, as a pixmap should
                    // not be in use by a painter then.
                    QPainter painter(&shot);
                    // Moves everything so that the area's corner comes to (0, 0). If the tooltip
                    // began 20 pixels left of the dialog, the dialog would be drawn at x = 20.
                    painter.drawPixmap(-area.topLeft(), form);
                    if (!tip_shot.isNull()) painter.drawPixmap(tip_at - area.topLeft(), tip_shot);
                }
                QToolTip::hideText();
                QDir().mkpath(SCREENSHOT_DIR);
                const QString path = QStringLiteral(SCREENSHOT_DIR "/") + png;
                QVERIFY2(shot.save(path), qPrintable(path));
            });
    }

private:
    // Both paths come without a closing slash. The tests add one themselves where a box should
    // hold a directory and not a file name.
    QString pics() const { return work_->path() + "/pics"; }
    QString out() const { return work_->path() + "/out"; }

    // Set by init() and emptied by cleanup(), so they are null outside a running test, and also
    // while a _data function runs.
    std::unique_ptr<CurrentDirScope> cwd_;
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<ProgramDir> program_;
};

// Creates the QApplication and runs the slots. The .moc file included below is needed because the
// class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(FileSearchTest)
#include "file_search_test.moc"
