// The menus' katakana access keys on an X server with the Japanese kana layout
// (x11_session.sh sets it up): the keys are pressed with xdotool, so the characters are
// the ones the keyboard and Qt's X11 platform deliver, and each key is checked by what it
// opens or runs.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>

#include "cp932_text.hpp"
#include "frm_file_search2.hpp"
#include "frm_header.hpp"
#include "frm_kaprone.hpp"
#include "window_test_support.hpp"

using namespace wkaprone;

namespace {

// How long a key may take to show its effect: far more than it needs.
constexpr int kDeadline = 5000;

// Whether the X server gives the keyboard to `window` (the window manager may pass it on
// after Qt has seen the window active): the keys xdotool sends go where the server says.
bool X_FocusWait(const QWidget& window) {
    const QString id = QString::number(window.winId());
    return QTest::qWaitFor(
        [&id] {
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
            return xdotool.waitForFinished(kDeadline) &&
                   QString::fromLatin1(xdotool.readAllStandardOutput()).trimmed() == id;
        },
        kDeadline);
}

// A window that keeps the characters of the keys pressed in it.
class KeyRecorder : public QWidget {
public:
    QStringList texts;

protected:
    void keyPressEvent(QKeyEvent* event) override { texts.append(event->text()); }
};

// Sets the keyboard layout (setxkbmap's arguments) and waits until Qt reads keys by it:
// `key` pressed in a window of its own gives `text`. A key whose keysym the layout lacks
// makes xdotool map it onto a spare key for the moment, which Qt may read by the keymap
// before; keys are sent only once Qt has the layout they are in.
bool Layout_Use(const QStringList& layout, const QString& key, const QString& text) {
    if (QProcess::execute(QStringLiteral("setxkbmap"), layout) != 0) return false;
    KeyRecorder recorder;
    recorder.show();
    if (!QTest::qWaitForWindowActive(&recorder) || !X_FocusWait(recorder)) return false;
    return QTest::qWaitFor(
        [&] {
            recorder.texts.clear();
            if (!Keys_Press(key)) return false;
            static_cast<void>(
                QTest::qWaitFor([&recorder] { return !recorder.texts.isEmpty(); }, 500));
            return recorder.texts == QStringList{text};
        },
        kDeadline);
}

// Writes down what the program shows after a key: every message box, every other window
// that comes up (which it then closes, so that a modal window does not wait for a hand
// that never comes), and the main window going away.
class Outcome {
public:
    explicit Outcome(FrmKAPRONE* window) : window_(window) {
        boxes_.on_box = [this](const MsgRequest& box) {
            events.append(QStringLiteral("message box ") + box.title + ": " + box.text);
        };
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { Windows_Look(); });
        poll_.start(20);
    }

    QStringList events;

private:
    void Windows_Look() {
        bool other_shown = false;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top == window_ || qobject_cast<QMenu*>(top)) continue;
            if (!top->isVisible()) {
                handled_.remove(top);
                continue;
            }
            other_shown = true;
            // Once for each time it comes up, however long it takes to go.
            if (handled_.contains(top)) continue;
            handled_.insert(top);
            if (auto* search = qobject_cast<FrmFileSearch2*>(top)) {
                events.append(QStringLiteral("search dialog, tag ") + search->Tag());
                search->CmdExit_Click();
            } else if (auto* dialog = qobject_cast<QDialog*>(top)) {
                events.append(QStringLiteral("dialog ") + dialog->windowTitle());
                dialog->reject();
            }
        }
        // The main window hides itself only while the search dialog stands in for it.
        if (!other_shown && !window_->isVisible() && !closed_) {
            closed_ = true;
            events.append(QStringLiteral("main window closed"));
        }
    }

    FrmKAPRONE* window_;
    ScriptedBoxes boxes_;
    QTimer poll_;
    QSet<QWidget*> handled_;
    bool closed_ = false;
};

// The screen around the window, open menus included, as the X server shows it.
bool Screen_Save(QWidget* window, const QString& name) {
    QDir().mkpath(SCREENSHOT_DIR);
    const QRect area = window->frameGeometry().adjusted(-8, -8, 200, 200);
    const QPixmap shot =
        window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return shot.save(QStringLiteral(SCREENSHOT_DIR "/") + name);
}

}  // namespace

class X11KeysTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        program_ = std::make_unique<ProgramDir>();
    }

    // What the kana keyboard delivers: the full-width katakana, whatever the caption has.
    void kana_keyboard_types_katakana() {
        KeyRecorder recorder;
        recorder.show();
        QVERIFY(QTest::qWaitForWindowActive(&recorder));
        QVERIFY(Keys_Press(QStringLiteral("kana_HA")));
        // What arrived, if anything, is compared below.
        static_cast<void>(
            QTest::qWaitFor([&recorder] { return !recorder.texts.isEmpty(); }, kDeadline));
        QCOMPARE(recorder.texts, QStringList{QStringLiteral("ハ")});
    }

    void menu_kana_keys_data() {
        QTest::addColumn<QString>("menu_key");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item_key");
        QTest::addColumn<QStringList>("outcome");
        // With both names empty the run asks for the BMP file's name; an empty name box
        // opens the search in the current directory.
        QTest::newRow("ﾌｧｲﾙ ﾊ, 実行 ｻ")
            << "alt+kana_HA"
            << "MnuFile"
            << "kana_SA"
            << QStringList{"message box 入力エラー: ＢＭＰ形式のファイル名を入力してください。"};
        QTest::newRow("ﾌｧｲﾙ ﾊ, 終了 ﾀ") << "alt+kana_HA"
                                        << "MnuFile"
                                        << "kana_TA" << QStringList{"main window closed"};
        QTest::newRow("検索 ﾄ, ＢＭＰ検索 ｺ") << "alt+kana_TO"
                                              << "MnuSearch"
                                              << "kana_KO" << QStringList{"search dialog, tag 0"};
        QTest::newRow("検索 ﾄ, MAG検索 ﾓ") << "alt+kana_TO"
                                           << "MnuSearch"
                                           << "kana_MO" << QStringList{"search dialog, tag 1"};
        QTest::newRow("検索 ﾄ, MAGﾍｯﾀﾞ情報 ｸ") << "alt+kana_TO"
                                               << "MnuSearch"
                                               << "kana_KU" << QStringList{"dialog ヘッダ情報入力"};
        QTest::newRow("ﾍﾙﾌﾟ ｸ, About ﾁ") << "alt+kana_KU"
                                         << "MnuHelp"
                                         << "kana_CHI" << QStringList{"dialog About KAPRONE"};
    }
    void menu_kana_keys() {
        QFETCH(QString, menu_key);
        QFETCH(QString, menu);
        QFETCH(QString, item_key);
        QFETCH(QStringList, outcome);
        auto w = Window_Start(*program_);
        QVERIFY(w);
        auto* opened = Find<QMenu>(w.get(), qPrintable(menu));
        QVERIFY(opened);

        QVERIFY(Keys_Press(menu_key));
        QVERIFY2(QTest::qWaitFor([opened] { return opened->isVisible(); }, kDeadline),
                 "the menu did not open");
        for (QMenu* other : w->findChildren<QMenu*>()) {
            if (other != opened) QVERIFY2(!other->isVisible(), qPrintable(other->objectName()));
        }
        QVERIFY(QTest::qWaitForWindowExposed(opened));
        QVERIFY(Screen_Save(
            w.get(), QStringLiteral("x11_kana_") + menu + "_" + item_key + QStringLiteral(".png")));

        Outcome seen(w.get());
        QVERIFY(Keys_Press(item_key));
        static_cast<void>(QTest::qWaitFor(
            [&seen, &outcome] { return seen.events.size() >= outcome.size(); }, kDeadline));
        QCOMPARE(seen.events, outcome);
        QVERIFY(!opened->isVisible());
    }

    // The search dialog's buttons: Alt + the katakana of 取消(&Q&ﾀ) closes it. The dialog
    // runs modally inside the key press that opened it, so the keys for it are sent from
    // a timer once it is up; if they do nothing, the timer closes it after the deadline
    // and says so.
    void search_dialog_kana_keys() {
        auto w = Window_Start(*program_);
        QVERIFY(w);
        auto* menu = Find<QMenu>(w.get(), "MnuSearch");
        QVERIFY(Keys_Press(QStringLiteral("alt+kana_TO")));
        QVERIFY2(QTest::qWaitFor([menu] { return menu->isVisible(); }, kDeadline),
                 "the menu did not open");
        bool sent = false;
        bool closed_by_timer = false;
        QElapsedTimer since;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* search = qobject_cast<FrmFileSearch2*>(top);
                if (!search || !search->isVisible() || !search->isActiveWindow()) continue;
                if (!sent) {
                    sent = QProcess::startDetached(
                        QStringLiteral("xdotool"),
                        {QStringLiteral("key"), QStringLiteral("alt+kana_TA")});
                    since.start();
                } else if (since.elapsed() > kDeadline) {
                    closed_by_timer = true;
                    search->CmdExit_Click();
                }
            }
        });
        poll.start(20);
        // Returns once the dialog is closed again, by the keys or by the timer.
        QVERIFY(Keys_Press(QStringLiteral("kana_KO")));
        QVERIFY2(sent, "the search dialog did not come up");
        QVERIFY2(!closed_by_timer, "Alt+ﾀ did not close the search dialog");
    }

    // Ctrl+V of lines copied from another program into the one-line memo box: the box
    // shows every line, joined into one, and says that the line breaks were taken out;
    // the memo gets what the box shows.
    void memo_paste_of_lines() {
        // Ctrl+V as typed with kana input off: the kana layout has no V, and the session's
        // layout comes back at the end, however the test ends.
        QVERIFY(Layout_Use({QStringLiteral("-layout"), QStringLiteral("jp")}, QStringLiteral("v"),
                           QStringLiteral("v")));
        const auto kana = qScopeGuard([] {
            QVERIFY(Layout_Use({QStringLiteral("-layout"), QStringLiteral("jp"),
                                QStringLiteral("-variant"), QStringLiteral("kana")},
                               QStringLiteral("kana_HA"), QStringLiteral("ハ")));
        });
        ScriptedBoxes boxes;
        SharedValues shared;
        FrmHeader header(nullptr, shared);
        header.show();
        QVERIFY(QTest::qWaitForWindowActive(&header));
        auto* memo = Find<QPlainTextEdit>(&header, "TxtInput_2");
        memo->clear();
        memo->setFocus();
        const QString lines = QStringLiteral("最初の行\n二行目\r\n\x1A三行目\n");
        QGuiApplication::clipboard()->setText(lines);
        QTRY_VERIFY_WITH_TIMEOUT(memo->hasFocus(), kDeadline);
        QVERIFY2(X_FocusWait(header), "the X server did not give the header dialog the keyboard");
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), lines, kDeadline);
        QVERIFY(Keys_Press(QStringLiteral("ctrl+v")));
        static_cast<void>(QTest::qWaitFor([&boxes] { return !boxes.boxes.isEmpty(); }, kDeadline));
        QCOMPARE(memo->toPlainText(), QStringLiteral("最初の行 二行目 三行目"));
        QCOMPARE(memo->blockCount(), 1);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("ヘッダ情報入力"));
        QVERIFY(Screen_Save(&header, QStringLiteral("x11_memo_paste.png")));
        header.CmdRun_Click();
        QCOMPARE(shared.MemoText, Utf8_ToCp932("最初の行 二行目 三行目"));
    }

    // The run's question: はい(Y) and いいえ(N) answer the katakana that their letters' keys
    // type with kana input on (ﾝ and ﾐ), alone and with Alt. The box runs
    // modally, so its key is sent from a timer once it is up; a box the key leaves
    // unanswered is closed by the timer after the deadline, which the test reports.
    void confirmation_box_kana_keys_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("yes");
        QTest::newRow("ﾝ") << "kana_N" << true;
        QTest::newRow("ﾐ") << "kana_MI" << false;
        QTest::newRow("Alt+ﾝ") << "alt+kana_N" << true;
        QTest::newRow("Alt+ﾐ") << "alt+kana_MI" << false;
    }
    void confirmation_box_kana_keys() {
        QFETCH(QString, keys);
        QFETCH(bool, yes);
        QVERIFY(QtTranslations_Load());
        bool sent = false;
        bool closed_by_timer = false;
        QElapsedTimer since;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isActiveWindow()) return;
            if (!sent) {
                QDir().mkpath(SCREENSHOT_DIR);
                box->grab().save(QStringLiteral(SCREENSHOT_DIR "/x11_confirmation_box.png"));
                sent = QProcess::startDetached(QStringLiteral("xdotool"),
                                               {QStringLiteral("key"), keys});
                since.start();
            } else if (since.elapsed() > kDeadline) {
                closed_by_timer = true;
                box->done(QMessageBox::Cancel);
            }
        });
        poll.start(20);
        const MsgAnswer answer =
            Msg_Box(nullptr, QStringLiteral("コンバートを開始します。\r\n\r\nよろしいですか？"),
                    QStringLiteral("実行確認"), MsgButtons::yes_no, MsgIcon::question);
        QVERIFY2(sent, "the box did not come up");
        QVERIFY2(!closed_by_timer, "the key did not answer the box");
        QCOMPARE(answer, yes ? MsgAnswer::yes : MsgAnswer::no);
    }

    void cleanupTestCase() { program_.reset(); }

private:
    std::unique_ptr<ProgramDir> program_;
};

QTEST_MAIN(X11KeysTest)
#include "x11_keys_test.moc"
