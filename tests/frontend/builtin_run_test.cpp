// The low-speed run from the main window: the same MAG file as the library, the progress
// shown while it works, its refusals and failures, and the temporary files.
#include "builtin_run.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "counter_box.hpp"
#include "frm_kaprone.hpp"
#include "korumi/convert.hpp"
#include "window_test_support.hpp"

using namespace wkaprone;

namespace {

// Title of the box that both the refused pictures and the unopenable temporary directory must
// show.
const QString kFileError = QStringLiteral("ファイルエラー");
// First line of the help text while a run works. The tests append CRLF and the step's name to it
// and compare the whole, so the text must match the window's character for character.
const QString kWait = QStringLiteral("コンバート中です。しばらくお待ち下さい。");

// QVERIFY returns from this helper alone: when the file cannot be opened the test is marked as
// failed, but the caller goes on. The bytes are on disk when the helper returns, because the QFile
// closes as it leaves scope.
void File_Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The completion text worked out as a person would from the two sizes.
QString Expected_Completion(qint64 bmp, qint64 mag) {
    // The MAG size as a percentage of the BMP size, to one decimal. A BMP size of 0 has no ratio,
    // so the test for that case writes out its expected text by hand.
    QString ratio =
        QString::number(100.0 * static_cast<double>(mag) / static_cast<double>(bmp), 'f', 1);
    // The number loses a leading zero and a trailing zero, but the point stays. 50 of 10000 bytes
    // gives "0.5" and then ".5"; 2500 of 10000 gives "25.0" and then "25."; 1234 of 10000 stays
    // "12.3".
    if (ratio.startsWith("0.")) ratio.remove(0, 1);
    if (ratio.endsWith(".0")) ratio.chop(1);
    return QStringLiteral("コンバートが完了しました。\r\n\r\n ") + QString::number(bmp) +
           QStringLiteral(" → ") + QString::number(mag) + QStringLiteral(" [") + ratio +
           QStringLiteral("%] )");
}

// Hidden and system files are listed too, so a leftover with such an attribute still counts.
// Subdirectories are not searched, and a directory that does not exist gives an empty list, which
// reads as nothing left.
bool Temp_FilesLeft(const QString& dir) {
    return !QDir(dir).entryList({"kaprone.*"}, QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

}  // namespace

// init and cleanup run around each test function and around each data row, so every run gets a
// fresh program directory and ini file. The directory for temporary files is shared by the whole
// class, so a file left by one test also fails the later checks for leftovers.
class BuiltinRunTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Set again for each test, which also undoes the missing directory that the failure test
        // puts into TMP.
        qputenv("TMP", temp_.path().toLocal8Bit());
        program_ = std::make_unique<ProgramDir>();
        program_->Library_Place(KORUMI_LIBRARY);
        // The machine and user names given here come back in the header text that the byte
        // comparison with the library builds. The ini holds no memo, so a test that needs one sets
        // it on the window.
        program_->Ini_Write(
            "[コンバート]\r\n処理速度=1\r\n[ヘッダ]\r\nマシン名=PC98\r\nユーザー名=ABC\r\n");
    }
    // The windows are locals of the test functions, so they are gone before the program directory
    // they were started from is removed.
    void cleanup() { program_.reset(); }

    // The rows are named after their pictures, so a failing row tells which picture differs.
    void writes_the_librarys_file_data() {
        QTest::addColumn<QString>("fixture");
        for (const char* f :
             {"logo_160x120_4bit.bmp", "wizard_61x77_4bit.bmp", "rose_70x46_8bit.bmp",
              "gradient_181x181_8bit.bmp", "plasma_640x400_8bit.bmp"}) {
            QTest::newRow(f) << QString::fromLatin1(f);
        }
    }
    // Converts one picture through the window, then encodes the same BMP with encode_mag under an
    // identical header text and compares the two files byte for byte. After that it checks that
    // the window is back at rest.
    void writes_the_librarys_file() {
        QFETCH(QString, fixture);
        QTemporaryDir work;
        const QString bmp_path = Fixture_Copy(fixture, work.path(), "in.bmp");
        const QString mag_path = work.filePath("low.mag");
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        // The memo and its initial value differ on purpose: after the run the memo must read
        // "initial", which shows that it was reset and not merely left alone.
        w->Shared().MemoText = "memo";
        w->Shared().MemoInitial = "initial";
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_path);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(mag_path);
        // The call returns when the run is over, so the checks below need no waiting.
        w->CmdRun_Click();

        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("完了表示"));
        QCOMPARE(boxes.boxes[0].text,
                 Expected_Completion(QFileInfo(bmp_path).size(), QFileInfo(mag_path).size()));
        // The header text as the window must build it: "MAKI02  PC98 ABC" is 16 characters, 15
        // spaces pad the user name, and one more space puts the memo at offset 32. One space more
        // or less would make the two files differ.
        const std::string preamble = "MAKI02  PC98 ABC" + std::string(15, ' ') + " memo";
        QVERIFY(korumi::encode_mag({bmp_path.toStdString(), work.filePath("high.mag").toStdString(),
                                    preamble, work.path().toStdString()})
                    .ok());
        QCOMPARE(File_Read(mag_path), File_Read(work.filePath("high.mag")));
        QCOMPARE(w->Shared().MemoText, std::string("initial"));
        // A finished run empties the BMP name; a refused or failed one keeps it, as the tests
        // further down check.
        QVERIFY(Find<QLineEdit>(w.get(), "TxtBMPName")->text().isEmpty());
        QVERIFY(!Temp_FilesLeft(temp_.path()));
        QVERIFY(!Find(w.get(), "PicCounter")->isVisible());
        QVERIFY(Find<QLabel>(w.get(), "LblCounter")->text().isEmpty());
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(Find(w.get(), "CmdRun")->isEnabled());
    }

    // Samples the window from a timer while the run works. The run is a plain call on this same
    // thread, so the timer can fire during it only if the run processes events; otherwise ticks
    // stays 0.
    void shows_progress_and_lets_events_through() {
        QTemporaryDir work;
        const QString bmp_path = Fixture_Copy("plasma_640x400_8bit.bmp", work.path(), "in.bmp");
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_path);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(work.filePath("out.mag"));
        QStringList messages, figures;
        int ticks = 0;
        // Each flag stays set once a sample has seen the state, since the state may be gone again
        // by the next sample.
        bool busy_seen = false, bar_seen = false, hourglass_seen = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            messages << Find<QLabel>(w.get(), "LblMessage")->text();
            figures << Find<QLabel>(w.get(), "LblCounter")->text();
            busy_seen |= !Find(w.get(), "CmdRun")->isEnabled();
            bar_seen |= Find(w.get(), "PicCounter")->isVisible();
            hourglass_seen |= w->cursor().shape() == Qt::WaitCursor;
        });
        // An interval of 0 makes the timer due each time events are processed, so it samples as
        // often as the run allows.
        timer.start(0);
        w->CmdRun_Click();
        timer.stop();

        QVERIFY(ticks > 0);
        QVERIFY(busy_seen);
        QVERIFY(bar_seen);
        QVERIFY(hourglass_seen);
        // Which moments are sampled depends on timing, so the messages are searched and not
        // compared as a list. The full sequence of steps is checked in
        // every_step_reaches_the_whole.
        for (const char* step : {"  Step 1 : make flag pic", "  Step 2 : xor flag"}) {
            QVERIFY2(messages.contains(kWait + "\r\n" + QString::fromLatin1(step)), step);
        }
        QVERIFY(std::any_of(figures.begin(), figures.end(),
                            [](const QString& f) { return f.endsWith('%'); }));
        QCOMPARE(boxes.boxes.size(), 1);
    }

    void every_step_reaches_the_whole() {
        // The window's side of a run: each step clears the bar and names itself in the
        // help line, and its last progress point fills the bar and shows "100.0%".
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        // Passes each call on to the window's own view and reads the widgets around it. Every
        // callback is therefore checked at an exact point, not sampled by a timer.
        struct CheckingView : BuiltinView {
            // Inside the initialisers "window" is the parameter, not the member of the same name,
            // so inner gets a bound reference although it is initialised before the member.
            CheckingView(FrmKAPRONE& window) : inner(window), window(window) {}
            void converting() override { inner.converting(); }
            void step_started(int step, std::string_view name) override {
                // This must come before the call is passed on, because the new step clears the bar
                // and the end of the previous step could no longer be seen. Step 1 has no step
                // before it.
                if (step > 1) Check_Full();
                inner.step_started(step, name);
                cleared &= Find<CounterBox>(&window, "PicCounter")->Fraction() == 0.0;
                messages << Find<QLabel>(&window, "LblMessage")->text();
            }
            void progress(double f) override { inner.progress(f); }
            void pump() override { inner.pump(); }
            void Check_Full() {
                // The bar is checked as well as the label, because the label rounds: 0.9996
                // already reads "100.0%".
                const bool full = Find<QLabel>(&window, "LblCounter")->text() == "100.0%" &&
                                  Find<CounterBox>(&window, "PicCounter")->Fraction() == 1.0;
                full_steps += full ? 1 : 0;
            }
            WindowBuiltinView inner;
            FrmKAPRONE& window;
            QStringList messages;
            bool cleared = true;
            int full_steps = 0;
        };
        QTemporaryDir work;
        const QString bmp_path = Fixture_Copy("gradient_181x181_8bit.bmp", work.path(), "in.bmp");
        CheckingView view(*w);
        korumi::Platform platform;
        const BuiltinResult r =
            Builtin_Run({bmp_path.toStdString(), work.filePath("out.mag").toStdString(), "MAKI02  ",
                         work.path().toStdString()},
                        view, platform);
        QCOMPARE(int(r.outcome), int(BuiltinOutcome::completed));
        // The last step has no following step_started to check it, so it is checked here. Steps 2,
        // 3 and 4 account for three full bars and this call for the fourth.
        view.Check_Full();
        QCOMPARE(view.full_steps, 4);
        QVERIFY(view.cleared);
        QStringList expected;
        // Each step must report itself once and in the order of kStepNames. The names are string
        // views, so their length is passed along with the pointer.
        for (std::string_view name : kStepNames)
            expected << kWait + "\r\n" + QString::fromLatin1(name.data(), name.size());
        QCOMPARE(view.messages, expected);
    }

    // The figure is rounded to one decimal and keeps its zeros, unlike the ratio in the completion
    // text: 0.0004 is 0.04 percent and reads "0.0%", 0.9996 is 99.96 percent and reads "100.0%".
    void counter_text_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << 0.0 << "0.0%";
        QTest::newRow("a little") << 0.075 << "7.5%";
        QTest::newRow("nearly nothing") << 0.0004 << "0.0%";
        QTest::newRow("nearly all") << 0.9996 << "100.0%";
        QTest::newRow("all") << 1.0 << "100.0%";
    }
    void counter_text() {
        QFETCH(double, fraction);
        QFETCH(QString, text);
        QCOMPARE(Counter_Text(fraction), text);
    }

    // The refusal says which rule the picture breaks, and that the tool converts it.
    void refusals_keep_everything_data() {
        QTest::addColumn<QString>("fixture");  // "" writes a file without the BM signature
        // An "@" stands for the path of the BMP file, which is known only when the row runs.
        QTest::addColumn<QString>("message");
        // A picture of more colours than MAG holds says so; the BMP files of today's
        // programs that it can hold convert (given_files_test).
        QTest::newRow("24 bits") << "rose_70x46_24bit.bmp"
                                 << "このファイルはコンバート出来ません。\r\n"
                                    "has 3019 colours; MAG holds at most 256: convert it with "
                                    "korumi tomag --colours 256\r\n\r\n  ( FileName : @ )";
        QTest::newRow("not BM") << ""
                                << "このファイルはＢＭＰ形式ファイルではありません。";
    }
    // Puts a known file at the MAG path before the run. A refusal that had already opened or
    // truncated its output would change those bytes.
    void refusals_keep_everything() {
        QFETCH(QString, fixture);
        QFETCH(QString, message);
        QTemporaryDir work;
        const QString bmp_path = work.filePath("in.bmp");
        if (fixture.isEmpty()) {
            // A hundred "x" bytes do not begin with "BM", so the signature is what the run must
            // refuse.
            File_Write(bmp_path, QByteArray(100, 'x'));
        } else {
            Fixture_Copy(fixture, work.path(), "in.bmp");
        }
        const QString mag_path = work.filePath("old.mag");
        File_Write(mag_path, "keep me");
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_path);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(mag_path);
        w->CmdRun_Click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, kFileError);
        QCOMPARE(boxes.boxes[0].text, QString(message).replace("@", bmp_path));
        QCOMPARE(File_Read(mag_path), QByteArray("keep me"));
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtBMPName")->text(), bmp_path);
        QVERIFY(!Temp_FilesLeft(temp_.path()));
        QVERIFY(Find(w.get(), "CmdRun")->isEnabled());
    }

    void failure_leaves_no_temporary_file() {
        // A directory for temporary files in which the run cannot make its own: the run
        // fails before it starts, names that directory, and leaves no file behind, not
        // even the MAG file its probe created.
        qputenv("TMP", (temp_.path() + "/missing").toLocal8Bit());
        QTemporaryDir work;
        const QString bmp_path = Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "in.bmp");
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        // The window's value is set too, with the closing slash that the expected message repeats.
        // The directory is not created, so no file can be opened in it.
        w->Shared().TempDir = temp_.path() + "/missing/";
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_path);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(work.filePath("out.mag"));
        w->CmdRun_Click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, kFileError);
        QCOMPARE(boxes.boxes[0].text,
                 QStringLiteral("ファイルがオープン出来ません。\r\n\r\n  ( FileName : ") +
                     temp_.path() + QStringLiteral("/missing/ )"));
        QVERIFY(!Temp_FilesLeft(temp_.path()));
        // The directory of the MAG file is searched as well: the run must not put its temporary
        // files there instead.
        QVERIFY(!Temp_FilesLeft(work.path()));
        QVERIFY(!QFileInfo::exists(work.filePath("out.mag")));
        QVERIFY(Find(w.get(), "CmdRun")->isEnabled());
        QVERIFY(!Find(w.get(), "PicCounter")->isVisible());
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(Find<QLineEdit>(w.get(), "TxtBMPName")->text(), bmp_path);
    }

    void zero_file_size_shows_no_ratio() {
        QTemporaryDir work;
        const QString bmp_path = Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "in.bmp");
        QByteArray bmp = File_Read(bmp_path);
        // Bytes 2 to 5 of a BMP file hold its declared file size. The picture itself is unchanged
        // and still converts, but the box must then show 0 as the BMP size, which shows that it
        // takes the declared size and not the size on disk.
        bmp.replace(2, 4, QByteArray(4, '\0'));
        File_Write(bmp_path, bmp);
        const QString mag_path = work.filePath("out.mag");
        ScriptedBoxes boxes;
        auto w = Window_Start(*program_);
        QVERIFY(w);
        Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp_path);
        Find<QLineEdit>(w.get(), "TxtMAGName")->setText(mag_path);
        w->CmdRun_Click();
        QCOMPARE(boxes.boxes.size(), 1);
        // Dashes take the place of the percentage, as nothing can be divided by 0. The MAG size is
        // still the real one.
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("コンバートが完了しました。\r\n\r\n 0 → ") +
                                          QString::number(QFileInfo(mag_path).size()) +
                                          QStringLiteral(" [---%] )"));
    }

private:
    // Made once with the test object and kept for all tests, while program_ is replaced by init
    // before each of them.
    QTemporaryDir temp_;
    std::unique_ptr<ProgramDir> program_;
};

// The Q_OBJECT class is declared in this source file, so the code moc generates for it has to be
// included below, after the class.
QTEST_MAIN(BuiltinRunTest)
#include "builtin_run_test.moc"
