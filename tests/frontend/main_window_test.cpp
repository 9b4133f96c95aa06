// The main window on the offscreen platform: start-up, focus handling and name checks,
// the menus, and conversions through the real libkorumi.so and through stand-ins.
#include <sys/stat.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEngine>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "conversion_driver.hpp"
#include "cp932_text.hpp"
#include "frm_file_search2.hpp"
#include "frm_header.hpp"
#include "frm_kaprone.hpp"
#include "korumi/error.hpp"
#include "korumi/mag_format.hpp"
#include "korumi_library.hpp"
#include "window_test_support.hpp"

using namespace wkaprone;

namespace {

// Help texts that LblMessage shows for the control with the focus. The BMP one has a second line
// about wildcards; the same sentence without it is kAskBmpName, which a message box uses.
const QString kHelpBmp = QStringLiteral(
    "ＢＭＰ形式のファイル名を入力してください。\r\n＊や？を入力すると自動的に検索画面になります。");
const QString kHelpMag =
    QStringLiteral("コンバートされるＭＡＧ形式のファイル名を入力してください。");
const QString kHelpRun = QStringLiteral("コンバート処理を開始します。");
const QString kHelpExit = QStringLiteral("この処理を終了します。");
const QString kFileError = QStringLiteral("ファイルエラー");

// The controls that a run must lock and release. The tests count these ten during a conversion and
// look for each being enabled again after a run, so a control that joins the lock belongs in this
// table, or its release goes unnoticed.
const char* const kBusyControls[] = {"TxtBMPName", "CmdBMPSearch", "TxtMAGName", "CmdMagSearch",
                                     "CmdHeader",  "CmdRun",       "CmdExit",    "FraSpeed",
                                     "OptSpeed_0", "OptSpeed_1"};
// The menu items that a run locks together with the controls. Separators and the menus themselves
// are left out, since the tests look at whether an item can be triggered.
const char* const kMenuItems[] = {"MnuFile1_1",   "MnuFile1_3",   "MnuSearch1_1",
                                  "MnuSearch1_2", "MnuSearch1_4", "MnuHelp1_5"};

// Gives null when the window has no action of that name. menu_captions checks for that and names
// the missing action; other callers dereference the result at once.
QAction* Item(QWidget* window, const char* name) {
    return window->findChild<QAction*>(QString::fromLatin1(name));
}

// The probe's message; the system's reason, when one is given, on the line under it.
QString Probe_Text(const QString& name, const QString& reason = QString()) {
    // With a reason, the text is the message, the reason on the next line, an empty line and then
    // the name in the bracket. Without one the empty line follows the message directly, which is
    // what a run directory that cannot be made gives.
    return QStringLiteral("ファイルがオープン出来ません。") +
           (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason) +
           QStringLiteral("\r\n\r\n  ( FileName : ") + name + QStringLiteral(" )");
}

// What a run asks when a name box is empty. The MAG text equals kHelpMag but is compared with a
// message box, not with the help label.
const QString kAskBmpName = QStringLiteral("ＢＭＰ形式のファイル名を入力してください。");
const QString kAskMagName =
    QStringLiteral("コンバートされるＭＡＧ形式のファイル名を入力してください。");

// The ratio as a person writes it from a calculator: per cent with one decimal, leading
// "0" and trailing "0" dropped.
QString Expected_Ratio(qint64 bmp, qint64 mag) {
    // Traced for a BMP file of 10000 bytes: a MAG file of 5000 gives 50.0 and then 50%, one of
    // 1234 gives 12.3%, and one of 50 gives 0.5 and then .5%. The BMP size must not be zero. A
    // share that rounds to 0.0 loses both parts and leaves a bare %.
    QString text =
        QString::number(100.0 * static_cast<double>(mag) / static_cast<double>(bmp), 'f', 1);
    if (text.startsWith("0.")) text.remove(0, 1);
    if (text.endsWith(".0")) text.chop(1);
    return text + "%";
}

// The run's own directories directly in dir.
QStringList Run_Dirs(const QString& dir) {
    return QDir(dir).entryList({QString::fromLatin1(kRunDirPrefix) + "*"},
                               QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

unsigned Mode_Of(const QString& path) {
    // The mask keeps the permission bits with the set-id and sticky bits and drops the file type,
    // so a directory open to its owner alone gives exactly 0700. A path that stat cannot read
    // gives 0, which no comparison here takes for success.
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A paint device that keeps the texts drawn on it, each with where it was drawn.
class TextRecorder : public QPaintEngine {
public:
    // With all features claimed, QPainter hands over texts as text items and leaves coordinates
    // untransformed, so this engine has to apply the transform itself.
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
        // The state names what changed since the last call; the transform is copied only when it
        // did, and stays in force for the texts that follow.
        if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
    }
    // Pixmaps, paths and polygons are dropped: backgrounds and marks of a menu play no part in the
    // comparison of captions.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        // The point is where the text starts on its baseline. Mapped through the transform it is
        // in device coordinates, the ones that Texts_Drawn compares with its rectangles.
        texts.append({transform_.map(p), item.text()});
    }
    Type type() const override { return QPaintEngine::User; }

    QList<QPair<QPointF, QString>> texts;

private:
    QTransform transform_;
};

// A device without pixels: it reports a size and hands out its recorder. The engine is mutable
// because paintEngine() is const yet must return a pointer through which QPainter writes.
class TextDevice : public QPaintDevice {
public:
    explicit TextDevice(const QSize& size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable TextRecorder engine;

protected:
    // Qt asks for the device's measures through this call. A ratio of 1 keeps one device unit
    // equal to one widget pixel; the scaled ratio is the same 1 in Qt's fixed-point form, where a
    // bare 1 would mean a tiny fraction.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return int(devicePixelRatioFScale());
            case PdmNumColors:
                return 0;
            default:
                return 96;  // dots per inch; millimetres are not asked for here
        }
    }

private:
    QSize size_;
};

// The text that the menu draws inside each rectangle, left to right.
QStringList Texts_Drawn(QWidget* widget, const QList<QRect>& rects) {
    // render() paints the widget synchronously with its top left corner at the device's origin, so
    // recorded points and the rectangles passed in share the widget's coordinates.
    TextDevice device(widget->size());
    widget->render(&device);
    QStringList drawn;
    for (const QRect& rect : rects) {
        QList<QPair<QPointF, QString>> inside;
        for (const auto& text : device.engine.texts) {
            // A text belongs to the rectangle that holds its starting point, even when it runs on
            // beyond the right edge. A text that starts in none of them is ignored, and a
            // rectangle without text gives an empty string, so the result has one entry per
            // rectangle.
            if (rect.contains(text.first.toPoint())) inside.append(text);
        }
        // A style may draw one caption in several pieces and in another order. Sorted by x, pieces
        // at 40 and 10 holding BC and A join to ABC.
        std::sort(inside.begin(), inside.end(),
                  [](const auto& a, const auto& b) { return a.first.x() < b.first.x(); });
        QString joined;
        for (const auto& text : inside) joined += text.second;
        drawn << joined;
    }
    return drawn;
}

// A caption as it is shown: the access-key marks are not drawn.
QString Caption_Shown(QString caption) {
    // Each & goes, so 実行(&X&ｻ) becomes 実行(Xｻ). A doubled &, which Qt shows as one, would be lost
    // as well; no caption compared here has one.
    return caption.remove(QChar('&'));
}

// Makes dir the current directory for the life of the object. Declare it after the QTemporaryDir
// it points to: it is then destroyed first, and the process has left the directory before that is
// removed.
class CurrentDirScope {
public:
    explicit CurrentDirScope(const QString& dir) : previous_(QDir::currentPath()) {
        QDir::setCurrent(dir);
    }
    ~CurrentDirScope() { QDir::setCurrent(previous_); }

private:
    QString previous_;
};

}  // namespace

// The conversion tests follow one course: settings are written into the program directory, the
// window starts and reads them, names go into the boxes by key or setText, the run is started, and
// the outcome is read from the recorded message boxes, the files and the state of the controls.
// The run's directory and its locks are gone once the run returns, so they are looked at from
// on_box.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Set anew before each test, because some tests unset TMP or point it elsewhere and a
        // window takes it over at its start.
        qputenv("TMP", temp_.path().toLocal8Bit());
        program_ = std::make_unique<ProgramDir>();
        program_->Library_Place(KORUMI_LIBRARY);
    }
    // Runs after a failed test too. TMPDIR is unset here because init() does not touch it, and
    // tests that set it would otherwise hand it on to later ones.
    void cleanup() {
        program_.reset();
        qunsetenv("TMPDIR");
    }

    void startup_state() {
        // The user name is left out of the settings, so the KAPRONE expected below is the built-in
        // default, while PC98 and the confirmation flag come from the file.
        program_->Ini_Write("[メイン]\r\n実行確認=1\r\n[ヘッダ]\r\nマシン名=PC98\r\n");
        auto w = Window_Start(*program_);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("KAPRONEｺﾝﾊﾞｰﾀ "));
        QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(Find<QLabel>(w.get(), "LblVer")->text(),
                 QStringLiteral("Version " KORUMI_PROGRAM_VERSION));
        QCOMPARE(w->Shared().VersionText, QStringLiteral("Version " KORUMI_PROGRAM_VERSION));
        QCOMPARE(QApplication::focusWidget(), Find(w.get(), "TxtBMPName"));
        QCOMPARE(Find<QLabel>(w.get(), "LblMessage")->text(), kHelpBmp);
        QCOMPARE(w->FocusBox(), NameBox::bmp);
        QVERIFY(Find<QRadioButton>(w.get(), "OptSpeed_0")->isChecked());
        QCOMPARE(w->Shared().RunConfirm, 1);
        QCOMPARE(w->Shared().MachineName, std::string("PC98"));
        QCOMPARE(w->Shared().UserName, std::string("KAPRONE"));
        // The stored directory carries a closing slash, which the path in the environment does not
        // have.
        QCOMPARE(w->Shared().TempDir, temp_.path() + "/");
        QCOMPARE(w->IniFile(), program_->path() + "/wkaprone.ini");
        QVERIFY(!Find(w.get(), "PicCounter")->isVisible());
        // File names are typed without the input method.
        QVERIFY(!Find(w.get(), "TxtBMPName")->testAttribute(Qt::WA_InputMethodEnabled));
        QVERIFY(!Find(w.get(), "TxtMAGName")->testAttribute(Qt::WA_InputMethodEnabled));
        const QRect screen = w->screen()->geometry();
        // Whole-number division: on an 800 x 600 screen a window of 411 x 300 would stand at (129,
        // 75), a third of the free width and a quarter of the free height from the corner.
        QCOMPARE(w->pos(),
                 QPoint((screen.width() - w->width()) / 3, (screen.height() - w->height()) / 4));
        // Every captioned control scaled once by 15 twips per pixel / 12, the frame's
        // option buttons included.
        const qreal scaled = QApplication::font().pointSizeF() * 1.25;
        // With a 9 point application font each of these must have 11.25 points. OptSpeed_0 stands
        // inside FraSpeed, and a factor applied to both parent and child would give it 14.06
        // instead.
        for (const char* name : {"LblBMPName", "TxtBMPName", "CmdRun", "FraSpeed", "OptSpeed_0"}) {
            QCOMPARE(Find(w.get(), name)->font().pointSizeF(), scaled);
        }
    }

    void captions_and_layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        // geometry() counts from the parent, so the two option buttons are given relative to
        // FraSpeed: OptSpeed_0 at (16, 22) in the frame at (16, 211) is at (32, 233) in the
        // window's central area.
        QTest::addColumn<QRect>("pixels");  // at 96 dpi: twips / 15
        QTest::newRow("LblBMPName") << "LblBMPName"
                                    << "ＢＭＰファイル名" << QRect(8, 22, 145, 17);
        QTest::newRow("TxtBMPName") << "TxtBMPName"
                                    << "" << QRect(16, 42, 313, 27);
        QTest::newRow("CmdBMPSearch") << "CmdBMPSearch"
                                      << "検索" << QRect(336, 42, 57, 25);
        QTest::newRow("LblMagName") << "LblMagName"
                                    << "ＭＡＧファイル名" << QRect(8, 80, 145, 17);
        QTest::newRow("TxtMAGName") << "TxtMAGName"
                                    << "" << QRect(16, 99, 313, 27);
        QTest::newRow("CmdMagSearch") << "CmdMagSearch"
                                      << "検索" << QRect(336, 99, 57, 25);
        QTest::newRow("LblMessage") << "LblMessage" << kHelpBmp << QRect(16, 141, 393, 45);
        QTest::newRow("LblCounter") << "LblCounter"
                                    << "" << QRect(336, 186, 57, 17);
        QTest::newRow("FraSpeed") << "FraSpeed"
                                  << "処理速度" << QRect(16, 211, 113, 71);
        QTest::newRow("OptSpeed_0") << "OptSpeed_0"
                                    << " 高  速" << QRect(16, 22, 81, 18);
        QTest::newRow("OptSpeed_1") << "OptSpeed_1"
                                    << " 低  速" << QRect(16, 45, 81, 18);
        QTest::newRow("CmdHeader") << "CmdHeader"
                                   << "ヘッダ情報" << QRect(144, 224, 97, 29);
        QTest::newRow("CmdRun") << "CmdRun"
                                << "実　行" << QRect(296, 214, 97, 29);
        QTest::newRow("CmdExit") << "CmdExit"
                                 << "終　了" << QRect(296, 253, 97, 29);
        QTest::newRow("LblVer") << "LblVer"
                                << "Version " KORUMI_PROGRAM_VERSION << QRect(280, 0, 121, 23);
    }
    void captions_and_layout() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, pixels);
        auto w = Window_Start(*program_);
        QVERIFY(w);
        // The expected rectangles hold at this density only; at another one the test stops here
        // and does not report wrong geometry.
        QCOMPARE(w->logicalDpiX(), 96);
        QWidget* control = w->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), pixels);
        QString text;
        // The four kinds do not overlap, so at most one cast succeeds and the caption comes from
        // that one. A control of another kind would leave the text empty.
        if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
        if (auto* box = qobject_cast<QLineEdit*>(control)) text = box->text();
        if (auto* frame = qobject_cast<QGroupBox*>(control)) text = frame->title();
        QCOMPARE(text, caption);
        QCOMPARE(w->centralWidget()->size(), QSize(411, 288));
    }

    void tab_order() {
        auto w = Window_Start(*program_);
        QVERIFY(w);
        QStringList order;
        QWidget* widget = Find(w.get(), "TxtBMPName");
        // Nine stops, starting with the BMP box. The focus chain is a ring that also holds widgets
        // Tab does not stop at, such as labels or disabled controls; the inner loop skips them and
        // ends at the latest back at the widget it left, which qualifies itself.
        for (int i = 0; i < 9; ++i) {
            order << widget->objectName();
            do {
                widget = widget->nextInFocusChain();
            } while (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isEnabled());
        }
        QCOMPARE(order,
                 QStringList({"TxtBMPName", "CmdBMPSearch", "TxtMAGName", "CmdMagSearch", "CmdRun",
                              "CmdExit", "CmdHeader", "OptSpeed_0", "OptSpeed_1"}));
    }

    void menu_captions() {
        auto w = Window_Start(*program_);
        QVERIFY(w);
        // The stored captions carry two access marks, a Latin letter and a half-width katakana,
        // and the comparison includes the marks. menu_access_keys presses both kinds.
        const QList<QPair<const char*, QString>> items = {{"MnuFile", "ﾌｧｲﾙ(&F&ﾊ)"},
                                                          {"MnuFile1_1", "実行(&X&ｻ)"},
                                                          {"MnuFile1_3", "終了(&Q&ﾀ)"},
                                                          {"MnuSearch", "検索(&S&ﾄ)"},
                                                          {"MnuSearch1_1", "ＢＭＰ検索(&B&ｺ)"},
                                                          {"MnuSearch1_2", "MAG検索(&M&ﾓ)"},
                                                          {"MnuSearch1_4", "MAGﾍｯﾀﾞ情報(&H&ｸ)"},
                                                          {"MnuHelp", "ﾍﾙﾌﾟ(&H&ｸ)"},
                                                          {"MnuHelp1_5", "About ... (&A&ﾁ)"}};
        for (const auto& [name, caption] : items) {
            QAction* action = Item(w.get(), name);
            QVERIFY2(action, name);
            QCOMPARE(action->text(), caption);
        }
        QVERIFY(Item(w.get(), "MnuFile1_2")->isSeparator());
        QVERIFY(Item(w.get(), "MnuSearch1_3")->isSeparator());
    }

    // Every item of every menu is drawn with its whole caption, none cut short with "…".
    void menus_show_whole_captions() {
        auto w = Window_Start(*program_);
        QVERIFY(w);
        for (const char* name : {"MnuFile", "MnuSearch", "MnuHelp"}) {
            auto* menu = Find<QMenu>(w.get(), name);
            // The menu is shown for real, since its items get their final geometry with the popup.
            // popup() returns at once where exec() would block the test.
            menu->popup(w->mapToGlobal(QPoint(0, 0)));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            QList<QRect> rects;
            QStringList captions;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) continue;
                const QRect rect = menu->actionGeometry(action);
                captions << Caption_Shown(action->text());
                // Strictly wider than the caption's bare advance, so there is room for it before
                // the painting is looked at. The painted text is compared next and would show a
                // shortened caption.
                QVERIFY2(rect.width() > menu->fontMetrics().horizontalAdvance(captions.last()),
                         qPrintable(captions.last()));
                rects << rect;
            }
            QCOMPARE(Texts_Drawn(menu, rects), captions);
            menu->hide();
        }
    }

    void settings_choose_speed_data() {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("cp932");
        QTest::addColumn<bool>("low");
        // An empty text stands for no settings file at all; the flag beside it is then unused. The
        // rows with 1 select low speed in both encodings, and in the first of them the remark
        // after the semicolon must not become part of the value.
        QTest::newRow("no file") << "" << true << false;
        QTest::newRow("low, cp932, comment") << "[コンバート]\r\n処理速度=1 ;低速\r\n"
                                             << true << true;
        QTest::newRow("low, utf8") << "[コンバート]\n処理速度=1\n" << false << true;
        QTest::newRow("other value") << "[コンバート]\r\n処理速度=0\r\n" << true << false;
    }
    void settings_choose_speed() {
        QFETCH(QString, ini);
        QFETCH(bool, cp932);
        QFETCH(bool, low);
        if (!ini.isEmpty()) program_->Ini_Write(ini.toStdString(), cp932);
        auto w = Window_Start(*program_);
        QVERIFY(w);
        QCOMPARE(Find<QRadioButton>(w.get(), "OptSpeed_1")->isChecked(), low);
        QCOMPARE(Find<QRadioButton>(w.get(), "OptSpeed_0")->isChecked(), !low);
        QCOMPARE(w->HighSpeed(), !low);
    }

    void temp_dir_from_environment() {
        QTemporaryDir other;
        qunsetenv("TMP");
        qputenv("TMPDIR", other.path().toLocal8Bit());
        auto w = Window_Start(*program_);
        QVERIFY(w);
        QCOMPARE(w->Shared().TempDir, other.path() + "/");
        // TMP now names a missing directory while TMPDIR still names a usable one. The result is
        // an empty TempDir: TMP takes precedence even when it cannot be used, and there is no fall
        // back to TMPDIR.
        qputenv("TMP", (temp_.path() + "/missing").toLocal8Bit());
        auto unwritable = Window_Start(*program_);
        QVERIFY(unwritable);
        QCOMPARE(unwritable->Shared().TempDir, QString());
    }

    // A folder the user browsed to (it becomes the current one) may be write-protected:
    // the temporary files go to the run's own directory under the directory for them,
    // which is the host's one when neither TMP nor TMPDIR names another.
    void read_only_current_folder_data() {
        QTest::addColumn<bool>("low");
        QTest::addColumn<QString>("variable");  // the one naming the directory; "" neither
        // Two speeds with three variables give six rows, for example "low speed, TMPDIR". The
        // empty name means that neither variable is set.
        for (const bool low : {false, true}) {
            for (const char* variable : {"", "TMP", "TMPDIR"}) {
                QTest::addRow("%s speed, %s", low ? "low" : "high",
                              *variable ? variable : "neither")
                    << low << QString::fromLatin1(variable);
            }
        }
    }
    void read_only_current_folder() {
        QFETCH(bool, low);
        QFETCH(QString, variable);
        if (low) program_->Ini_Write("[コンバート]\r\n処理速度=1\r\n");
        QTemporaryDir pictures;
        QTemporaryDir out;
        Fixture_Copy("logo_160x120_4bit.bmp", pictures.path(), "logo.bmp");
        qunsetenv("TMP");
        qunsetenv("TMPDIR");
        if (!variable.isEmpty()) qputenv(variable.toLatin1(), temp_.path().toLocal8Bit());
        const QString temp_dir = variable.isEmpty() ? QDir::tempPath() : temp_.path();
        CurrentDirScope cwd(pictures.path());
        ReadOnlyDir read_only(pictures.path());
        // The rest proves something only if the folder really refuses new files, which depends on
        // the user who runs the test: permissions do not stop root.
        QVERIFY(read_only.Refuses());

        // The host's directory for temporary files is shared and may already hold run directories
        // of other processes. They are noted first, so that the box handler collects just those
        // that appear with this run.
        const QStringList before = Run_Dirs(temp_dir);
        QStringList run_dirs;
        QList<unsigned> modes;
        ScriptedBoxes boxes;
        // While the completion box is up the run is not over yet: its directory is there.
        boxes.on_box = [&](const MsgRequest&) {
            for (const QString& dir : Run_Dirs(temp_dir)) {
                if (before.contains(dir)) continue;
                run_dirs << temp_dir + "/" + dir;
                modes << Mode_Of(run_dirs.last());
            }
        };
        auto w = Window_Start(*program_);
        QVERIFY(w);
        QCOMPARE(w->HighSpeed(), !low);
        // A bare logo is completed to logo.bmp and looked up in the current, write-protected
        // folder, while the result goes to out.
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText("logo");
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(out.filePath("logo"));
        w->CmdRun_Click();

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("完了表示"));
        QVERIFY(File_Read(out.filePath("logo.mag")).startsWith("MAKI02  "));
        // One new directory in the whole run, with rights for its owner alone. Its mode was taken
        // by the box handler, since the directory no longer exists once the click handler has
        // returned.
        QCOMPARE(run_dirs.size(), 1);
        QCOMPARE(modes[0], 0700u);
        QVERIFY(!QFileInfo::exists(run_dirs[0]));
        for (const QString& dir : {pictures.path(), out.path(), temp_dir}) {
            QCOMPARE(Temp_Files(dir), QStringList());
        }
        QCOMPARE(QDir(pictures.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"logo.bmp"});
        // Here the directory belongs to the test, so it must be wholly empty. The host's shared
        // one cannot be held to that and is searched for names of temporary files alone.
        if (!variable.isEmpty()) {
            QVERIFY(QDir(temp_.path())
                        .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                 QDir::System));
        }
    }

    // A directory for temporary files in which the run cannot make its own: the run does
    // not start, the message names that directory, and no MAG file is left.
    void run_directory_cannot_be_made() {
        QTemporaryDir work;
        const QString bmp_path = Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "in.bmp");
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        // Changed after the start, because a missing directory in TMP would already have been
        // dropped then and left TempDir empty, as temp_dir_from_environment shows.
        w->Shared().TempDir = temp_.path() + "/missing/";
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_path);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(work.filePath("out.mag"));
        w->CmdRun_Click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, kFileError);
        QCOMPARE(boxes.boxes[0].text, Probe_Text(temp_.path() + "/missing/"));
        QVERIFY(!QFileInfo::exists(work.filePath("out.mag")));
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtBMPName")->text(), bmp_path);
        for (const char* name : kBusyControls) QVERIFY2(Find(w.get(), name)->isEnabled(), name);
    }

    // A run that fails removes the MAG file its probe created, and only that one.
    void failed_run_leaves_no_new_mag_data() {
        QTest::addColumn<bool>("low");
        QTest::addColumn<bool>("existing");
        QTest::newRow("high speed, new name") << false << false;
        QTest::newRow("high speed, existing file") << false << true;
        QTest::newRow("low speed, new name") << true << false;
        QTest::newRow("low speed, existing file") << true << true;
    }
    void failed_run_leaves_no_new_mag() {
        QFETCH(bool, low);
        QFETCH(bool, existing);
        if (low) program_->Ini_Write("[コンバート]\r\n処理速度=1\r\n");
        QTemporaryDir work;
        const QString bmp_path = work.filePath("junk.bmp");
        const QString mag_path = work.filePath("junk.mag");
        // 200 bytes are more than the 54 that the run wants of a BMP file, so the failure comes
        // from the contents and not from the size.
        for (const QString& path :
             existing ? QStringList{bmp_path, mag_path} : QStringList{bmp_path}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(200, 'J'));
        }
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_path);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(mag_path);
        w->CmdRun_Click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, kFileError);
        // Existence alone is compared: the file that was there before stays, the one that was not
        // is gone again.
        QCOMPARE(QFileInfo::exists(mag_path), existing);
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtMAGName")->text(), mag_path);
    }

    void enter_moves_and_completes() {
        auto w = Window_Start(*program_);
        QVERIFY(w);
        auto* bmp = Find<QLineEdit>(w.get(), "TxtBMPName");
        auto* mag = Find<QLineEdit>(w.get(), "TxtMAGName");
        QTest::keyClicks(bmp, "photo");
        QTest::keyClick(bmp, Qt::Key_Return);
        QCOMPARE(bmp->text(), QStringLiteral("photo.bmp"));
        QCOMPARE(QApplication::focusWidget(), mag);
        QCOMPARE(Find<QLabel>(w.get(), "LblMessage")->text(), kHelpMag);
        QCOMPARE(w->FocusBox(), NameBox::mag);
        QCOMPARE(w->BmpFileName(), QStringLiteral("photo.bmp"));
        // A wrong ending typed in the MAG box is replaced, not added to: photo.bmp becomes
        // photo.mag. The keypad's Enter works like the main key used for the first box.
        QTest::keyClicks(mag, "photo.bmp");
        QTest::keyClick(mag, Qt::Key_Enter);
        QCOMPARE(mag->text(), QStringLiteral("photo.mag"));
        QCOMPARE(QApplication::focusWidget(), Find(w.get(), "CmdRun"));
        QCOMPARE(Find<QLabel>(w.get(), "LblMessage")->text(), kHelpRun);
        QCOMPARE(w->FocusBox(), NameBox::none);
        // Back in a name box the whole text is selected.
        mag->setFocus();
        QCOMPARE(mag->selectedText(), QStringLiteral("photo.mag"));
    }

    // The whole run from the keyboard: name, Enter, name, Enter, Enter.
    void enter_runs_the_conversion() {
        QTemporaryDir work;
        Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "logo.bmp");
        CurrentDirScope cwd(work.path());
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        // Keys go to whatever has the focus at that moment, so the test also fails if the focus
        // does not move on by itself from box to box and to the run button.
        QTest::keyClicks(QApplication::focusWidget(), "logo");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), "logo");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), Find(w.get(), "CmdRun"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("完了表示"));
        QVERIFY(File_Read(work.filePath("logo.mag")).startsWith("MAKI02  "));
        QCOMPARE(QApplication::focusWidget(), Find(w.get(), "TxtBMPName"));
    }

    void enter_presses_the_focused_button_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("keypad");  // the keypad's Enter, else the main Return key
        QTest::newRow("run") << "CmdRun" << false;
        QTest::newRow("run, keypad") << "CmdRun" << true;
        QTest::newRow("header") << "CmdHeader" << false;
        QTest::newRow("header, keypad") << "CmdHeader" << true;
        QTest::newRow("BMP search") << "CmdBMPSearch" << false;
        QTest::newRow("MAG search") << "CmdMagSearch" << true;
        QTest::newRow("exit") << "CmdExit" << false;
    }
    void enter_presses_the_focused_button() {
        QFETCH(QString, button);
        QFETCH(bool, keypad);
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        QSignalSpy searches(w.get(), &FrmKAPRONE::Search_Opened);
        // Cancels a search as soon as it is shown; nothing else in this test would close it.
        connect(w->FileSearch(), &FrmFileSearch2::Search_Shown, w->FileSearch(),
                &FrmFileSearch2::CmdExit_Click);
        QString dialog;
        // The header dialog is modal and blocks inside keyClick, so it has to be closed from a
        // timer that fires in the dialog's own event loop. For the other buttons no FrmHeader is
        // active and the timer does nothing.
        QTimer::singleShot(0, w.get(), [&] {
            if (auto* header = qobject_cast<FrmHeader*>(QApplication::activeModalWidget())) {
                dialog = header->windowTitle();
                header->CmdExit_Click();
            }
        });
        auto* pressed = w->findChild<QPushButton*>(button);
        pressed->setFocus();
        QCOMPARE(QApplication::focusWidget(), pressed);
        QTest::keyClick(pressed, keypad ? Qt::Key_Enter : Qt::Key_Return,
                        keypad ? Qt::KeypadModifier : Qt::NoModifier);
        if (button == "CmdRun") {
            // Empty names: the run asks for the BMP file's name.
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].text, kAskBmpName);
        } else if (button == "CmdHeader") {
            QCOMPARE(dialog, QStringLiteral("ヘッダ情報入力"));
        } else if (button == "CmdExit") {
            QVERIFY(!w->isVisible());
        } else {
            QCOMPARE(searches.size(), 1);
            QCOMPARE(searches[0][0].toInt(), button == "CmdBMPSearch" ? 1 : 2);
        }
    }

    void enter_in_the_search_dialog_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("chosen");  // the MAG box gets the selected file
        QTest::newRow("select") << "CmdRet" << true;
        QTest::newRow("cancel") << "CmdExit" << false;
    }
    void enter_in_the_search_dialog() {
        QFETCH(QString, button);
        QFETCH(bool, chosen);
        QTemporaryDir work;
        QFile old_mag(work.filePath("old.mag"));
        QVERIFY(old_mag.open(QIODevice::WriteOnly));
        old_mag.close();
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        auto* mag = Find<QLineEdit>(w.get(), "TxtMAGName");
        mag->setText(work.filePath("new.mag"));
        bool ended_by_enter = false;
        FrmFileSearch2* search = w->FileSearch();
        // The dialog is driven from inside its own signal, while the click on CmdMagSearch has not
        // yet returned; the locals captured by reference are still alive then. The phase is read
        // straight after the key, before the fallback closes the search, so a button that ignores
        // Enter fails the test and does not hang it.
        connect(search, &FrmFileSearch2::Search_Shown, search, [&] {
            Find<QListWidget>(search, "FileListBox")->setCurrentRow(0);
            auto* pressed = search->findChild<QPushButton*>(button);
            pressed->setFocus();
            QTest::keyClick(pressed, Qt::Key_Return);
            ended_by_enter = w->Shared().SearchState == SearchPhase::closed;
            if (!ended_by_enter) search->CmdExit_Click();  // the search must end regardless
        });
        QTest::mouseClick(Find(w.get(), "CmdMagSearch"), Qt::LeftButton);
        QVERIFY(ended_by_enter);
        // The box held new.mag, which does not exist, so old.mag can have come from the list
        // alone. Cancelling leaves the former text.
        QCOMPARE(mag->text(), chosen ? work.filePath("old.mag") : work.filePath("new.mag"));
    }

    // Started with a file (wkaprone FILE, as a desktop opens a BMP file with it): the BMP
    // box gets the name as if it had been typed and checked, the MAG box the derived name
    // and the focus; a name the check refuses or turns into a search is left to it.
    void started_with_a_file_data() {
        QTest::addColumn<bool>("dos");
        QTest::addColumn<QString>("argument");  // "@" stands for the work directory
        QTest::addColumn<QString>("bmp_box");
        QTest::addColumn<QString>("mag_box");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("box_titles");
        QTest::addColumn<bool>("searched");
        const QString mag_box = QStringLiteral("TxtMAGName");
        // Rows: whether the names are DOS ones, the argument, the two boxes after the start,
        // the control with the focus, the message boxes shown, whether a search opened.
        QTest::newRow("a BMP file") << false << "@/logo.bmp"
                                    << "@/logo.bmp"
                                    << "@/logo.mag" << mag_box << QStringList() << false;
        QTest::newRow("upper-case name") << false << "@/LOGO.BMP"
                                         << "@/LOGO.BMP"
                                         << "@/LOGO.mag" << mag_box << QStringList() << false;
        QTest::newRow("a PNG name") << false << "@/photo.png"
                                    << "@/photo.png"
                                    << "@/photo.mag" << mag_box << QStringList() << false;
        // Only the last ending gives way: photo.v2.jpeg leads to photo.v2.mag.
        QTest::newRow("two extensions") << false << "@/photo.v2.jpeg"
                                        << "@/photo.v2.jpeg"
                                        << "@/photo.v2.mag" << mag_box << QStringList() << false;
        QTest::newRow("no extension") << false << "@/none"
                                      << "@/none"
                                      << "@/none.mag" << mag_box << QStringList() << false;
        // A directory has no file name, so the pattern is added, the search opens, and the MAG box
        // gets no name.
        QTest::newRow("a directory") << false << "@/"
                                     << "@/*.bmp"
                                     << ""
                                     << "TxtBMPName" << QStringList() << true;
        QTest::newRow("a wrong DOS name")
            << true << "ab:c"
            << "ab:c"
            << ""
            << "TxtBMPName" << QStringList{QStringLiteral("入力エラー")} << false;
    }
    void started_with_a_file() {
        QFETCH(bool, dos);
        QFETCH(QString, argument);
        QFETCH(QString, bmp_box);
        QFETCH(QString, mag_box);
        QFETCH(QString, focus);
        QFETCH(QStringList, box_titles);
        QFETCH(bool, searched);
        QTemporaryDir work;
        Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "logo.bmp");
        const auto in_work = [&](QString text) { return text.replace("@", work.path()); };
        ScriptedBoxes boxes;
        FrmKAPRONE window(StartOptions{program_->path(), dos ? PathSyntax::dos : host_path_syntax});
        QSignalSpy spy(&window, &FrmKAPRONE::Search_Opened);
        // Has to be connected before BmpFile_Open, since the directory row opens its search within
        // that call.
        connect(window.FileSearch(), &FrmFileSearch2::Search_Shown, window.FileSearch(),
                &FrmFileSearch2::CmdExit_Click);
        window.Form_Show();
        // Qt reports a focus widget only for an active window, so the comparison of the focus
        // below needs this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.BmpFile_Open(in_work(argument));
        QCOMPARE(Find<QLineEdit>(&window, "TxtBMPName")->text(), in_work(bmp_box));
        QCOMPARE(Find<QLineEdit>(&window, "TxtMAGName")->text(), in_work(mag_box));
        // After a search the window is shown again and gets the focus back in a while.
        QTRY_COMPARE(QApplication::focusWidget(), Find(&window, focus.toLatin1().constData()));
        QStringList titles;
        for (const MsgRequest& box : boxes.boxes) titles << box.title;
        QCOMPARE(titles, box_titles);
        QCOMPARE(spy.size(), searched ? 1 : 0);
        // The rows that end in the MAG box have passed the check, so the help, the noted box and
        // the stored BMP name must have followed.
        if (focus == QStringLiteral("TxtMAGName")) {
            QCOMPARE(Find<QLabel>(&window, "LblMessage")->text(), kHelpMag);
            QCOMPARE(window.FocusBox(), NameBox::mag);
            QCOMPARE(window.BmpFileName(), in_work(bmp_box));
        }
    }

    // The file the program was started with converts with two presses of Enter; one that
    // is not there fails as a typed one does, when the run opens it.
    void started_with_a_file_converts() {
        QTemporaryDir work;
        Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "logo.bmp");
        // Both names pass the check, which looks at the spelling, so two presses start the run in
        // either case. gone.bmp then fails when it is opened, with the system's text for ENOENT
        // under the message. Each pass has its own recorder and window, which is why one box is
        // expected both times.
        for (const QString& name : {QStringLiteral("logo.bmp"), QStringLiteral("gone.bmp")}) {
            ScriptedBoxes boxes;
            auto window = Window_Start(*program_);
            QVERIFY(window);
            window->BmpFile_Open(work.filePath(name));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), Find(window.get(), "CmdRun"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(boxes.boxes.size(), 1);
            const QString mag = work.filePath(QFileInfo(name).baseName() + ".mag");
            if (name == QStringLiteral("logo.bmp")) {
                QCOMPARE(boxes.boxes[0].title, QStringLiteral("完了表示"));
                QVERIFY(File_Read(mag).startsWith("MAKI02  "));
            } else {
                QCOMPARE(boxes.boxes[0].title, kFileError);
                QCOMPARE(boxes.boxes[0].text,
                         Probe_Text(work.filePath(name), QString::fromLocal8Bit(strerror(ENOENT))));
                QVERIFY(!QFileInfo::exists(mag));
            }
        }
    }

    void input_error_keeps_text_and_focus() {
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_, PathSyntax::dos);
        QVERIFY(w);
        auto* bmp = Find<QLineEdit>(w.get(), "TxtBMPName");
        // In DOS syntax a colon follows a single drive letter; here it comes after two, so leaving
        // the box raises the input error.
        QTest::keyClicks(bmp, "ab:c");
        QTest::keyClick(bmp, Qt::Key_Tab);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("ファイル名の指定に誤りがあります。"));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("入力エラー"));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::exclamation);
        QCOMPARE(bmp->text(), QStringLiteral("ab:c"));
        QCOMPARE(QApplication::focusWidget(), bmp);
        // The way out never checks a name.
        Find(w.get(), "CmdExit")->setFocus();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(Find<QLabel>(w.get(), "LblMessage")->text(), kHelpExit);
    }

    void dos_names_in_the_boxes() {
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_, PathSyntax::dos);
        QVERIFY(w);
        QSignalSpy spy(w.get(), &FrmKAPRONE::Search_Opened);
        auto* bmp = Find<QLineEdit>(w.get(), "TxtBMPName");
        QTest::keyClicks(bmp, "c:\\pics\\");
        QTest::keyClick(bmp, Qt::Key_Tab);
        QCOMPARE(bmp->text(), QStringLiteral("c:\\pics\\*.bmp"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(w->SearchDrive(), QStringLiteral("c:"));
        QCOMPARE(w->SearchDir(), QStringLiteral("\\pics\\"));
        QCOMPARE(w->SearchPattern(), QStringLiteral("*.bmp"));
        // This host's drive list has no "c:": the search ends with the drive error.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("ドライブエラー"));
        // The focus is back in the BMP box; leaving it with its wildcard name would search
        // again.
        QCOMPARE(QApplication::focusWidget(), bmp);
        bmp->clear();
        auto* mag = Find<QLineEdit>(w.get(), "TxtMAGName");
        mag->setFocus();
        // The MAG box is looser: the second colon raises no error, and the name just gets its
        // ending. The count stays at the one box of the drive error.
        QTest::keyClicks(mag, "c:x:y");
        QTest::keyClick(mag, Qt::Key_Return);
        QCOMPARE(mag->text(), QStringLiteral("c:x:y.mag"));
        QCOMPARE(boxes.boxes.size(), 1);
    }

    void search_requests() {
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        QSignalSpy spy(w.get(), &FrmKAPRONE::Search_Opened);
        // Each search is cancelled as soon as its dialog is up.
        connect(w->FileSearch(), &FrmFileSearch2::Search_Shown, w->FileSearch(),
                &FrmFileSearch2::CmdExit_Click);
        auto* bmp = Find<QLineEdit>(w.get(), "TxtBMPName");
        QTest::keyClicks(bmp, "/pics/");
        QTest::keyClick(bmp, Qt::Key_Tab);
        QCOMPARE(bmp->text(), QStringLiteral("/pics/*.bmp"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toInt(), 1);
        QCOMPARE(w->SearchDir(), QStringLiteral("/pics/"));
        QCOMPARE(w->SearchPattern(), QStringLiteral("*.bmp"));
        QCOMPARE(w->SearchDrive(), QString());

        auto* mag = Find<QLineEdit>(w.get(), "TxtMAGName");
        // The search button applies the MAG box's rule first, so x.bmp has become x.mag when the
        // search takes the directory /out/ from it.
        mag->setText("/out/x.bmp");
        QTest::mouseClick(Find(w.get(), "CmdMagSearch"), Qt::LeftButton);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy[1][0].toInt(), 2);
        QCOMPARE(mag->text(), QStringLiteral("/out/x.mag"));
        QCOMPARE(w->SearchDir(), QStringLiteral("/out/"));
        // A name without a wildcard searches with the mode's pattern.
        QCOMPARE(w->SearchPattern(), QStringLiteral("*.mag"));
        QVERIFY(boxes.boxes.isEmpty());
    }

    void high_speed_conversion_through_the_library() {
        program_->Ini_Write("[ヘッダ]\r\nマシン名=PC98\r\nユーザー名=ABC\r\n");
        QTemporaryDir work;
        const QString bmp_path = Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "logo.bmp");
        CurrentDirScope cwd(work.path());
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        // A memo for this run alone, held as cp932 bytes as the MAG file stores it. After success
        // it must be back at MemoInitial.
        w->Shared().MemoText = Utf8_ToCp932("一回だけ");
        QStringList disabled_during_box;
        // Runs while the completion box is up, when the run still counts as busy. A second run
        // that got through would show another box and raise the count above one; the close attempt
        // must be refused.
        boxes.on_box = [&](const MsgRequest&) {
            for (const char* name : kBusyControls) {
                if (!Find(w.get(), name)->isEnabled()) disabled_during_box << name;
            }
            for (const char* name : kMenuItems) {
                if (!Item(w.get(), name)->isEnabled()) disabled_during_box << name;
            }
            QCOMPARE(Find<QLabel>(w.get(), "LblMessage")->text(), QString());
            // No second run and no exit while the first one is busy.
            w->CmdRun_Click();
            QVERIFY(!w->close());
        };
        QTest::keyClicks(Find(w.get(), "TxtBMPName"), "logo");
        QTest::keyClick(Find(w.get(), "TxtBMPName"), Qt::Key_Return);
        QTest::keyClicks(Find(w.get(), "TxtMAGName"), "logo");
        QTest::keyClick(Find(w.get(), "TxtMAGName"), Qt::Key_Return);
        QTest::mouseClick(Find(w.get(), "CmdRun"), Qt::LeftButton);

        const QString mag_path = work.filePath("logo.mag");
        const qint64 bmp_size = QFileInfo(bmp_path).size();
        const qint64 mag_size = QFileInfo(mag_path).size();
        QVERIFY(mag_size > 0);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("完了表示"));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::information);
        QCOMPARE(boxes.boxes[0].text,
                 QStringLiteral("コンバートが完了しました。\r\n\r\n ") + QString::number(bmp_size) +
                     QStringLiteral(" → ") + QString::number(mag_size) + QStringLiteral(" [") +
                     Expected_Ratio(bmp_size, mag_size) + QStringLiteral("] )"));
        // Ten controls and six menu items make sixteen. A number below that means that one was
        // left enabled; a second box would list them twice.
        QCOMPARE(disabled_during_box.size(), int(std::size(kBusyControls) + std::size(kMenuItems)));

        const QByteArray mag = File_Read(mag_path);
        // The start of a MAG file as expected here: eight bytes of MAKI02 with two spaces, the
        // machine name, a space, the user name ABC filled up with 15 spaces to 18 bytes, another
        // space, the memo in cp932 and then 0x1A, which ends the comment.
        const QByteArray preamble = QByteArray("MAKI02  PC98 ABC") + QByteArray(15, ' ') + " " +
                                    QByteArray(Utf8_ToCp932("一回だけ").c_str());
        QCOMPARE(mag.left(preamble.size() + 1), preamble + '\x1A');

        QCOMPARE(Find<QLineEdit>(w.get(), "TxtBMPName")->text(), QString());
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtMAGName")->text(), QString());
        QCOMPARE(QApplication::focusWidget(), Find(w.get(), "TxtBMPName"));
        QCOMPARE(w->Shared().MemoText, w->Shared().MemoInitial);
        for (const char* name : kBusyControls) QVERIFY2(Find(w.get(), name)->isEnabled(), name);
        for (const char* name : kMenuItems) QVERIFY2(Item(w.get(), name)->isEnabled(), name);
        QVERIFY(Find(w.get(), "LblMessage")->isVisible());
    }

    void run_confirmation_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void run_confirmation() {
        QFETCH(bool, yes);
        program_->Ini_Write("[メイン]\r\n実行確認=1\r\n");
        QTemporaryDir work;
        const QString bmp_path = Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "in.bmp");
        const QString mag_path = work.filePath("out.mag");
        ScriptedBoxes boxes;
        // The answer is laid down before the run, because the question is put and answered within
        // trigger().
        boxes.Answer_Next(yes ? MsgAnswer::yes : MsgAnswer::no);
        auto w = Window_Start(*program_);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_path);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(mag_path);
        Item(w.get(), "MnuFile1_1")->trigger();
        QVERIFY(!boxes.unscripted);
        QCOMPARE(boxes.boxes[0].text,
                 QStringLiteral("コンバートを開始します。\r\n\r\nよろしいですか？"));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("実行確認"));
        QCOMPARE(boxes.boxes[0].buttons, MsgButtons::yes_no);
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::question);
        // Yes gives the question and the completion box, No the question alone. After No nothing
        // has been written and the names are still there; after Yes the BMP box is cleared.
        QCOMPARE(boxes.boxes.size(), yes ? 2 : 1);
        QCOMPARE(QFileInfo::exists(mag_path), yes);
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtBMPName")->text(), yes ? QString() : bmp_path);
        if (yes) QCOMPARE(boxes.boxes[1].title, QStringLiteral("完了表示"));
    }

    // A file that fails its probe is named, with why it failed under the message.
    void probe_failures_data() {
        QTest::addColumn<QString>("bmp_name");  // in the work directory
        QTest::addColumn<int>("bmp_bytes");     // -1: no such file
        QTest::addColumn<QString>("mag_name");
        QTest::addColumn<bool>("bmp_named");  // the message names the BMP file (else the MAG)
        QTest::addColumn<QString>("reason");
        const QString missing = QString::fromLocal8Bit(strerror(ENOENT));
        const QString too_short = QStringLiteral("54 バイト以上の通常のファイルではありません。");
        QTest::newRow("missing BMP") << "missing.bmp" << -1 << "out.mag" << true << missing;
        // 53 bytes is one below the limit that the message names, and an empty file gets the same
        // reason. A missing one gets the system's own instead.
        QTest::newRow("53-byte BMP") << "short.bmp" << 53 << "out.mag" << true << too_short;
        QTest::newRow("empty BMP") << "empty.bmp" << 0 << "out.mag" << true << too_short;
        // 100 bytes of the letter B are no picture, yet they pass the BMP probe, so the message is
        // about the MAG file, whose directory is missing.
        QTest::newRow("MAG in missing directory")
            << "in.bmp" << 100 << "no/such/out.mag" << false << missing;
    }
    void probe_failures() {
        QFETCH(QString, bmp_name);
        QFETCH(int, bmp_bytes);
        QFETCH(QString, mag_name);
        QFETCH(bool, bmp_named);
        QFETCH(QString, reason);
        QTemporaryDir work;
        CurrentDirScope cwd(work.path());
        if (bmp_bytes >= 0) {
            QFile file(work.filePath(bmp_name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(bmp_bytes, 'B'));
        }
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_name);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(mag_name);
        w->CmdRun_Click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, kFileError);
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::exclamation);
        // The name appears as it stands in the box, relative to the current directory, not as a
        // full path.
        QCOMPARE(boxes.boxes[0].text, Probe_Text(bmp_named ? bmp_name : mag_name, reason));
        // The BMP file is neither created nor removed; the names stay.
        if (!bmp_name.isEmpty())
            QCOMPARE(QFileInfo::exists(work.filePath(bmp_name)), bmp_bytes >= 0);
        if (bmp_bytes >= 0) QCOMPARE(QFileInfo(work.filePath(bmp_name)).size(), qint64(bmp_bytes));
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtBMPName")->text(), bmp_name);
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtMAGName")->text(), mag_name);
        for (const char* name : kBusyControls) QVERIFY2(Find(w.get(), name)->isEnabled(), name);
    }

    // An empty name box is asked for and gets the focus; nothing is probed or created.
    void empty_name_box_is_asked_for_data() {
        QTest::addColumn<bool>("bmp_empty");
        QTest::newRow("BMP box") << true;
        QTest::newRow("MAG box") << false;
    }
    void empty_name_box_is_asked_for() {
        QFETCH(bool, bmp_empty);
        QTemporaryDir work;
        CurrentDirScope cwd(work.path());
        const QString bmp_path = Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "in.bmp");
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_empty ? QString() : bmp_path);
        // The other box is filled, so one name alone is missing. With the BMP box empty, a run
        // that went on might leave out.mag; the listing at the end would show it.
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(bmp_empty ? QStringLiteral("out") : "");
        Find(w.get(), "CmdRun")->setFocus();
        // Space presses the button here, where other tests use Enter or a direct call. The focus
        // is put on the button first, so that its arrival in the empty box is the run's doing.
        QTest::keyClick(Find(w.get(), "CmdRun"), Qt::Key_Space);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("入力エラー"));
        QCOMPARE(boxes.boxes[0].text, bmp_empty ? kAskBmpName : kAskMagName);
        QCOMPARE(QApplication::focusWidget(),
                 Find(w.get(), bmp_empty ? "TxtBMPName" : "TxtMAGName"));
        QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList{"in.bmp"});
    }

    // A header text holding 0x1A would end the comment and leave a file no reader opens:
    // both runs refuse it before any file is touched, naming the text at fault.
    void header_text_with_comment_end_data() {
        QTest::addColumn<bool>("low");
        QTest::addColumn<QString>("field");  // "machine", "user", "memo", "ini memo"
        QTest::addColumn<QString>("label");
        // Four places for the mark at two speeds give eight rows. The last kind differs in its way
        // in: the mark comes from the settings file's initial memo, yet the label in the message
        // is the same as for a memo set later.
        for (const bool low : {false, true}) {
            const char* speed = low ? "low" : "high";
            QTest::addRow("%s speed, machine", speed) << low << "machine"
                                                      << "マシン名";
            QTest::addRow("%s speed, user", speed) << low << "user"
                                                   << "ユーザー名";
            QTest::addRow("%s speed, memo", speed) << low << "memo"
                                                   << "メモ情報";
            QTest::addRow("%s speed, memo from the settings", speed) << low << "ini memo"
                                                                     << "メモ情報";
        }
    }
    void header_text_with_comment_end() {
        QFETCH(bool, low);
        QFETCH(QString, field);
        QFETCH(QString, label);
        std::string ini = low ? "[コンバート]\r\n処理速度=1\r\n" : "";
        // The literal is split after \x1A because a hex escape takes in as many hex digits as
        // follow, and the a and f of "after" are such digits. Joined, the escape would stand for a
        // different and too large value.
        if (field == "ini memo")
            ini +=
                "[ヘッダ]\r\nメモ初期値=before\x1A"
                "after\r\n";
        program_->Ini_Write(ini);
        QTemporaryDir work;
        const QString bmp_path = Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "in.bmp");
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        QCOMPARE(w->HighSpeed(), !low);
        const std::string with_mark = "A\x1A";
        // These rows set the text after the start, past whatever the settings reader does; the row
        // for the settings' memo changes nothing here and relies on the file.
        if (field == "machine") w->Shared().MachineName = with_mark;
        if (field == "user") w->Shared().UserName = with_mark;
        if (field == "memo") w->Shared().MemoText = with_mark;
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_path);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(work.filePath("out.mag"));
        w->CmdRun_Click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("ヘッダ情報エラー"));
        QCOMPARE(boxes.boxes[0].text,
                 QStringLiteral("ヘッダ情報をＭＡＧファイルに書き込めません。\r\n") +
                     QString::fromStdString(korumi::comment_end_refusal(label.toStdString())));
        QVERIFY(!QFileInfo::exists(work.filePath("out.mag")));
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtBMPName")->text(), bmp_path);
        for (const char* name : kBusyControls) QVERIFY2(Find(w.get(), name)->isEnabled(), name);
    }

    // A run that fails says why under its message: the library's reason for the high-speed
    // run, the built-in converter's for the low-speed one, and the tool's remedy for a
    // picture the tool converts.
    void failed_runs_say_why_data() {
        QTest::addColumn<bool>("low");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<qint64>("cut_to");  // bytes kept of the fixture; 0 keeps it whole
        QTest::addColumn<QString>("message");
        // Both refusals come before the choice of converter, so each is expected with the same
        // text at high and low speed: four rows, and one more for low speed alone.
        for (const bool low : {false, true}) {
            const char* speed = low ? "low" : "high";
            // A picture of more colours than MAG holds is refused before either run, with
            // the picture layer's reason and what to do.
            QTest::addRow("%s speed, 24 bits", speed)
                << low << "rose_70x46_24bit.bmp" << qint64{0}
                << QStringLiteral(
                       "このファイルはコンバート出来ません。\r\nhas 3019 colours; MAG holds at "
                       "most 256: convert it with korumi tomag --colours 256");
            // So is a BMP file that ends before its last row.
            QTest::addRow("%s speed, cut short", speed)
                << low << "logo_160x120_4bit.bmp" << qint64{4000}
                << QStringLiteral("このファイルはコンバート出来ません。\r\n") +
                       korumi::error_text(korumi::Error::truncated_bmp);
        }
        // A colour table of fewer entries than the depth's reaches the low-speed run, which
        // says its own rule, and that the tool converts such a file.
        QTest::addRow("low speed, short colour table")
            << true << "pillow_short_table_20x10_8bit.bmp" << qint64{0}
            << QStringLiteral(
                   "このファイルはコンバート出来ません。\r\n色テーブルが 16 色または 256 "
                   "色に足りません。\r\n"
                   "korumi tomag --colours 256 で変換できます。");
    }
    void failed_runs_say_why() {
        QFETCH(bool, low);
        QFETCH(QString, fixture);
        QFETCH(qint64, cut_to);
        QFETCH(QString, message);
        if (low) program_->Ini_Write("[コンバート]\r\n処理速度=1\r\n");
        QTemporaryDir work;
        const QString bmp_path = Fixture_Copy(fixture, work.path(), "in.bmp");
        // A picture of 160 x 120 at 4 bits has 120 rows of 80 bytes, 9600 in all when stored
        // uncompressed; cut to 4000 bytes it ends well before the last one. The cut is made on the
        // copy, not on the fixture.
        if (cut_to != 0) QVERIFY(QFile::resize(bmp_path, cut_to));
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_path);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(work.filePath("out.mag"));
        w->CmdRun_Click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, kFileError);
        // The message names the BMP file under the reason, but the low-speed run's own.
        const bool named = !low || fixture != "pillow_short_table_20x10_8bit.bmp";
        // The built-in converter's own refusal stands without a file name; the other texts have it
        // added after an empty line.
        QCOMPARE(boxes.boxes[0].text,
                 named ? message + QStringLiteral("\r\n\r\n  ( FileName : ") + bmp_path + " )"
                       : message);
        QVERIFY(!QFileInfo::exists(work.filePath("out.mag")));
    }

    // A read-only destination folder: the system's reason under the probe's message.
    void read_only_destination_says_why() {
        QTemporaryDir work;
        QTemporaryDir out;
        const QString bmp_path = Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "in.bmp");
        ReadOnlyDir read_only(out.path());
        // Stops the test where permissions do not hold, as for root; the run could then write its
        // file and show no error.
        QVERIFY(read_only.Refuses());
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_path);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(out.filePath("out.mag"));
        w->CmdRun_Click();
        QCOMPARE(boxes.boxes.size(), 1);
        // The MAG file cannot be created in out, which the system reports as EACCES; the text of
        // strerror is what the run must pass on.
        QCOMPARE(boxes.boxes[0].text,
                 Probe_Text(out.filePath("out.mag"), QString::fromLocal8Bit(strerror(EACCES))));
    }

    void library_failure_keeps_names_and_memo() {
        QTemporaryDir work;
        const QString bmp_path = work.filePath("junk.bmp");
        {
            // The inner block closes the file, so its 200 bytes are written out before the run
            // opens it. That is enough for the size probe, and the letter J at the start is no BMP
            // signature, so the refusal is the library's.
            QFile junk(bmp_path);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(200, 'J'));
        }
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        w->Shared().MemoText = "this run";
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_path);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(work.filePath("junk.mag"));
        w->CmdRun_Click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, kFileError);
        // The library's reason (korumi_last_error) under the message.
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("コンバート出来ませんでした。\r\n") +
                                          korumi::error_text(korumi::Error::not_a_bmp) +
                                          QStringLiteral("\r\n\r\n  ( FileName : ") + bmp_path +
                                          QStringLiteral(" )"));
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtBMPName")->text(), bmp_path);
        // A failed run keeps the memo and the names for another try; a completed one clears the
        // names and sets the memo back.
        QCOMPARE(w->Shared().MemoText, std::string("this run"));
        for (const char* name : kBusyControls) QVERIFY2(Find(w.get(), name)->isEnabled(), name);
    }

    void missing_library_or_function_data() {
        QTest::addColumn<QString>("library");  // "" places none
        QTest::addColumn<QString>("reason");
        QTest::newRow("no library") << ""
                                    << "変換ライブラリがロード出来ません。";
        QTest::newRow("no function")
            << FAKE_KORUMI_NONE << "変換ライブラリに関数 CNV_tomag がありません。";
    }
    void missing_library_or_function() {
        QFETCH(QString, library);
        QFETCH(QString, reason);
        // A program directory of its own, because the one from init() already has the real library
        // in it.
        ProgramDir bare;
        if (!library.isEmpty()) bare.Library_Place(library);
        QTemporaryDir work;
        const QString bmp_path = Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "in.bmp");
        ScriptedBoxes boxes;
        auto w = Window_Start(bare);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_path);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(work.filePath("out.mag"));
        w->CmdRun_Click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, kFileError);
        QCOMPARE(boxes.boxes[0].text, reason + QStringLiteral("\r\n\r\n  ( FileName : ") +
                                          bare.path() + QStringLiteral("/libkorumi.so )"));
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtBMPName")->text(), bmp_path);
        QVERIFY(Find(w.get(), "CmdRun")->isEnabled());
    }

    // Installed, the program stands in bin/ with no library beside it and converts through
    // the one the system's loader finds by its runtime name (main_window_test.runtime_name
    // runs it with such a loader).
    void high_speed_conversion_by_the_runtime_name() {
        // In a plain run the system's loader is not known to find the library, so the test is
        // skipped, not failed, unless the variable says so.
        if (qEnvironmentVariableIsEmpty("KORUMI_TEST_LOADER_FINDS_LIBRARY")) {
            QSKIP("run by main_window_test.runtime_name, whose loader finds the library");
        }
        QTemporaryDir root;
        const QString program_dir = root.filePath("bin");
        QVERIFY(QDir().mkpath(program_dir));
        QTemporaryDir work;
        const QString bmp_path = Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "in.bmp");
        ScriptedBoxes boxes;
        auto w = std::make_unique<FrmKAPRONE>(StartOptions{program_dir, host_path_syntax});
        w->Form_Show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_path);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(work.filePath("out.mag"));
        w->CmdRun_Click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("完了表示"));
        QVERIFY(File_Read(work.filePath("out.mag")).startsWith("MAKI02  "));
    }

    void library_gets_absolute_names_and_preamble() {
        ProgramDir fake;
        fake.Library_Place(FAKE_KORUMI_LOWER);
        fake.Ini_Write("[ヘッダ]\r\nマシン名=PC98\r\nユーザー名=ABC\r\n");
        QTemporaryDir work;
        Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "in.bmp");
        CurrentDirScope cwd(work.path());
        ScriptedBoxes boxes;
        auto w = Window_Start(fake);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText("in");
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText("out");
        // The library's directory for temporary files is the run's own, in TMP, only for
        // this user while the run lasts, and gone afterwards.
        QString run_dir;
        unsigned run_dir_mode = 0;
        boxes.on_box = [&](const MsgRequest&) {
            // The library placed here leaves the arguments it got in the MAG file, one to a line;
            // the fourth is the directory for temporary files. Its mode has to be taken from here,
            // since the directory is gone after the run.
            const QList<QByteArray> lines = File_Read(work.filePath("out.mag")).split('\n');
            if (lines.size() > 3) run_dir = QFile::decodeName(lines[3]);
            run_dir_mode = Mode_Of(run_dir);
        };
        w->CmdRun_Click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("完了表示"));
        const QList<QByteArray> lines = File_Read(work.filePath("out.mag")).split('\n');
        // Four line ends give five parts: the two names, made absolute from in and out, the
        // preamble, the directory and what follows the last line end.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QFile::encodeName(work.filePath("in.bmp")));
        QCOMPARE(lines[1], QFile::encodeName(work.filePath("out.mag")));
        // The memo is empty here, so the preamble ends with the space behind the user field. ABC
        // and 15 spaces fill that field's 18 bytes.
        QCOMPARE(lines[2], QByteArray("MAKI02  PC98 ABC") + QByteArray(15, ' ') + " ");
        QVERIFY(run_dir.endsWith('/'));
        // The closing slash is cut off first; with it QFileInfo::path() would give the run
        // directory itself and not its parent.
        QCOMPARE(QFileInfo(run_dir.chopped(1)).path(), temp_.path());
        QCOMPARE(run_dir_mode, 0700u);
        QVERIFY(!QFileInfo::exists(run_dir));
    }

    void menu_access_keys_data() {
        QTest::addColumn<int>("menu_key");
        QTest::addColumn<QString>("item_key");
        QTest::newRow("Latin") << int(Qt::Key_F) << "x";
        // The katakana has no Qt::Key name; its Unicode value serves as the key code, and the same
        // value gives the event's text.
        QTest::newRow("katakana") << int(QChar(u'ﾊ').unicode()) << "ｻ";
    }
    void menu_access_keys() {
        QFETCH(int, menu_key);
        QFETCH(QString, item_key);
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        auto* file_menu = Find<QMenu>(w.get(), "MnuFile");
        const QString menu_text =
            menu_key == Qt::Key_F ? QStringLiteral("f") : QString(QChar(menu_key));
        // Alt with the key goes to the window as a press and a release, and must open the file
        // menu, since its caption marks both F and ﾊ.
        QTest::sendKeyEvent(QTest::Press, w.get(), Qt::Key(menu_key), menu_text, Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Release, w.get(), Qt::Key(menu_key), menu_text, Qt::AltModifier);
        QVERIFY(file_menu->isVisible());
        // The run item with empty names: its request for a name shows that the run started.
        QKeyEvent press(QEvent::KeyPress, item_key == "x" ? Qt::Key_X : 0, Qt::NoModifier,
                        item_key);
        // The second key goes to the open menu without Alt. For the katakana its code is 0, so the
        // menu can match it by the event's text alone.
        QApplication::sendEvent(file_menu, &press);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, kAskBmpName);
        QVERIFY(!file_menu->isVisible());
    }

    void header_dialog_from_button_and_menu() {
        auto w = Window_Start(*program_);
        QVERIFY(w);
        for (const char* trigger : {"CmdHeader", "MnuSearch1_4"}) {
            QString caption;
            // Both ways in block in the modal dialog, so the timer fills it in and confirms from
            // within its event loop. A QVERIFY that fails in the lambda ends the lambda alone; the
            // caption then stays empty and cannot pass the comparison below.
            QTimer::singleShot(0, w.get(), [&] {
                auto* header = qobject_cast<FrmHeader*>(QApplication::activeModalWidget());
                QVERIFY(header);
                caption = header->windowTitle();
                // The name of the trigger is entered as the machine name, a different text on each
                // pass, so a value left from the first pass cannot satisfy the second.
                header->findChild<QLineEdit*>("TxtInput_0")->setText(trigger);
                header->CmdRun_Click();
            });
            if (QString(trigger) == "CmdHeader") {
                w->CmdHeader_Click();
            } else {
                Item(w.get(), trigger)->trigger();
            }
            QCOMPARE(caption, QStringLiteral("ヘッダ情報入力"));
            QCOMPARE(w->Shared().MachineName, std::string(trigger));
        }
    }

    void exit_closes_the_window() {
        auto w = Window_Start(*program_);
        QVERIFY(w);
        QTest::mouseClick(Find(w.get(), "CmdExit"), Qt::LeftButton);
        QVERIFY(!w->isVisible());
    }

private:
    // One directory for the whole class, while program_ is built anew for each test.
    // read_only_current_folder requires it to be empty after its run, so no test may leave files
    // in it.
    QTemporaryDir temp_;
    std::unique_ptr<ProgramDir> program_;
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
