// Every window and box of the program in the language of the locale it runs under, on an
// X server with a window manager (x11_session.sh): the language the locale chooses, no
// text cut short by its control, no Japanese left in the English program, access keys of
// Latin letters that the keys of the keyboard reach, and a screenshot of each window with
// its frame into SCREENSHOT_DIR/<language>/. WKAPRONE_TEST_LANGUAGE ("ja" or "en") names
// the language the test's locale must give.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "access_keys.hpp"
#include "frm_about.hpp"
#include "frm_file_search2.hpp"
#include "frm_header.hpp"
#include "frm_kaprone.hpp"
#include "language.hpp"
#include "window_test_support.hpp"

using namespace wkaprone;

namespace {

constexpr int kDeadline = 5000;

bool English() {
    return qEnvironmentVariable("WKAPRONE_TEST_LANGUAGE") == QStringLiteral("en");
}

QString Language_Name() {
    return English() ? QStringLiteral("en") : QStringLiteral("ja");
}

// Kana, kanji, the full-width forms and the half-width katakana: what an English text
// must not hold.
bool Has_Japanese(const QString& text) {
    static const QRegularExpression japanese(
        QStringLiteral("[\\x{3000}-\\x{30FF}\\x{3400}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return text.contains(japanese);
}

// The text as drawn: "&" marks the access key and is not shown.
QString Shown(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// The texts a person reads in the window: its title, its controls' captions, its menus.
QStringList Window_Texts(QWidget* window) {
    QStringList texts{window->windowTitle()};
    for (QLabel* label : window->findChildren<QLabel*>()) texts << label->text();
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        texts << button->text() << button->toolTip();
    }
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) texts << group->title();
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        texts << menu->title();
        for (QAction* item : menu->actions()) texts << item->text() << item->toolTip();
    }
    texts.removeAll(QString());
    return texts;
}

// The controls whose text does not fit them, with the widths needed and given.
QStringList Clipped(QWidget* window) {
    QStringList clipped;
    auto check = [&clipped](QWidget* control, int needed, int given) {
        if (control->isVisibleTo(control->window()) && needed > given) {
            clipped << QStringLiteral("%1 needs %2 px, has %3")
                           .arg(control->objectName())
                           .arg(needed)
                           .arg(given);
        }
    };
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        if (label->wordWrap()) {
            check(label, label->heightForWidth(label->width()), label->height());
        } else {
            check(label, label->sizeHint().width(), label->width());
        }
    }
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        const int margins =
            2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        check(button, button->fontMetrics().horizontalAdvance(Shown(button->text())) + margins,
              button->width());
    }
    for (QAbstractButton* option : window->findChildren<QAbstractButton*>()) {
        if (qobject_cast<QRadioButton*>(option) || qobject_cast<QCheckBox*>(option)) {
            check(option, option->sizeHint().width(), option->width());
        }
    }
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
        check(group, group->minimumSizeHint().width(), group->width());
    }
    return clipped;
}

// The window with its frame as the X server shows it.
void Screen_Save(QWidget* window, const QString& name) {
    const QString dir = QStringLiteral(SCREENSHOT_DIR "/") + Language_Name();
    QDir().mkpath(dir);
    const QRect area = window->frameGeometry();
    const QPixmap shot =
        window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    QVERIFY2(shot.save(dir + QStringLiteral("/") + name + QStringLiteral(".png")),
             qPrintable(name));
}

// The window's texts in the test's language, none cut short, and its screenshot.
void Window_Check(QWidget* window, const QString& name) {
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(200);  // the window manager's frame is drawn
    Screen_Save(window, name);
    const QStringList clipped = Clipped(window);
    QVERIFY2(clipped.isEmpty(), qPrintable(name + QStringLiteral(": ") + clipped.join("; ")));
    if (English()) {
        for (const QString& text : Window_Texts(window)) {
            QVERIFY2(!Has_Japanese(text), qPrintable(name + QStringLiteral(": ") + text));
        }
    }
}

// Runs `act`, which brings up a modal window; `look` sees each one that comes up, once,
// and closes it. Returns when `act` does.
void Modal_Watch(const std::function<void()>& act, const std::function<void(QWidget*)>& look) {
    QSet<QWidget*> seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || seen.contains(modal) || !modal->isVisible()) return;
        seen.insert(modal);
        look(modal);
    });
    poll.start(50);
    act();
}

}  // namespace

class X11LanguageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        const Language language = Language_Install(Language_Of(QLocale::system()),
                                                   {QStringLiteral(WKAPRONE_CATALOGUE_DIR)});
        QCOMPARE(language, English() ? Language::english : Language::japanese);
        program_ = std::make_unique<ProgramDir>();
        program_->Library_Place(KORUMI_LIBRARY);
        program_->Ini_Write("[メイン]\r\n実行確認=1\r\n");
        plain_ = std::make_unique<ProgramDir>();
    }

    void windows_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"main", "header", "search", "about"}) QTest::newRow(name) << name;
    }
    void windows() {
        QFETCH(QString, name);
        auto w = Window_Start(*program_);
        QVERIFY(w);
        if (name == QStringLiteral("main")) {
            Window_Check(w.get(), name);
        } else if (name == QStringLiteral("header")) {
            FrmHeader header(w.get(), w->Shared());
            header.show();
            Window_Check(&header, name);
        } else if (name == QStringLiteral("about")) {
            FrmAbout about(w.get(), w->Shared().VersionText);
            about.show();
            Window_Check(&about, name);
        } else {
            // The search dialog stands in for the main window until it is closed.
            bool checked = false;
            QTimer::singleShot(0, this, [&] {
                FrmFileSearch2* search = w->FileSearch();
                Window_Check(search, name);
                checked = true;
                search->CmdExit_Click();
            });
            w->CmdBMPSearch_Click();
            QVERIFY(checked);
        }
    }

    // The boxes of a run: the question before it, the completion, the file error of a
    // file that is not there. Qt's own buttons speak the program's language too.
    void boxes() {
        QTemporaryDir work;
        const QString bmp_path = Fixture_Copy("logo_160x120_4bit.bmp", work.path(), "in.bmp");
        auto w = Window_Start(*program_);
        QVERIFY(w);
        QStringList titles;
        auto look = [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return;
            titles << box->windowTitle();
            Window_Check(box, QStringLiteral("box_%1").arg(titles.size()));
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                QCOMPARE(yes->text(),
                         English() ? QStringLiteral("&Yes") : QStringLiteral("はい(&Y)"));
                yes->click();
            } else {
                box->button(QMessageBox::Ok)->click();
            }
        };
        for (const QString& bmp : {bmp_path, work.filePath("gone.bmp")}) {
            Find<QLineEdit>(w.get(), "TxtBMPName")->setText(bmp);
            Find<QLineEdit>(w.get(), "TxtMAGName")->setText(work.filePath("out.mag"));
            Modal_Watch([&] { w->CmdRun_Click(); }, look);
        }
        const QStringList expected =
            English() ? QStringList{"Confirm", "Completed", "Confirm", "File Error"}
                      : QStringList{"実行確認", "完了表示", "実行確認", "ファイルエラー"};
        QCOMPARE(titles, expected);
    }

    // Each menu's access keys: Latin letters, one for each caption and none twice in a
    // menu; in Japanese a katakana key beside each, in English none.
    void menu_access_keys() {
        auto w = Window_Start(*program_);
        QVERIFY(w);
        QList<QStringList> menus{{}};
        for (QAction* title : w->menuBar()->actions()) {
            menus.front() << title->text();
            QStringList items;
            for (QAction* item : title->menu()->actions()) {
                if (!item->isSeparator()) items << item->text();
            }
            menus << items;
        }
        for (const QStringList& captions : menus) {
            QSet<QChar> letters;
            for (const QString& caption : captions) {
                const QRegularExpressionMatch key =
                    QRegularExpression(QStringLiteral("&([A-Za-z])")).match(caption);
                QVERIFY2(key.hasMatch(), qPrintable(caption));
                const QChar letter = key.captured(1).at(0).toUpper();
                QVERIFY2(!letters.contains(letter), qPrintable(caption));
                letters.insert(letter);
                QCOMPARE(Kana_AccessKey(caption).isEmpty(), English());
            }
        }
    }

    // The keys a person presses: Alt and the menu's letter, then the item's letter.
    void menu_keys_data() {
        QTest::addColumn<QString>("menu_key");
        QTest::addColumn<QString>("item_key");
        QTest::addColumn<QString>("title");  // of the window that comes up
        if (English()) {
            QTest::newRow("File, Convert") << "alt+f"
                                           << "c"
                                           << "Input Error";
            QTest::newRow("Search, Find BMP File") << "alt+s"
                                                   << "b"
                                                   << "Find BMP File";
            QTest::newRow("Search, MAG Header") << "alt+s"
                                                << "h"
                                                << "Header Information";
            QTest::newRow("Help, About") << "alt+h"
                                         << "a"
                                         << "About KAPRONE";
        } else {
            QTest::newRow("ﾌｧｲﾙ, 実行") << "alt+f"
                                        << "x"
                                        << "入力エラー";
            QTest::newRow("検索, ＢＭＰ検索") << "alt+s"
                                              << "b"
                                              << "ＢＭＰファイル検索";
            QTest::newRow("検索, MAGﾍｯﾀﾞ情報") << "alt+s"
                                               << "h"
                                               << "ヘッダ情報入力";
            QTest::newRow("ﾍﾙﾌﾟ, About") << "alt+h"
                                         << "a"
                                         << "About KAPRONE";
        }
    }
    void menu_keys() {
        QFETCH(QString, menu_key);
        QFETCH(QString, item_key);
        QFETCH(QString, title);
        auto w = Window_Start(*plain_);
        QVERIFY(w);
        QVERIFY(Keys_Press(menu_key));
        QVERIFY2(
            QTest::qWaitFor([&w] { return w->menuBar()->activeAction() != nullptr; }, kDeadline),
            "no menu opened");
        QString seen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top == w.get() || !top->isVisible() || qobject_cast<QMenu*>(top)) continue;
                if (!top->isActiveWindow()) continue;
                seen = top->windowTitle();
                if (auto* search = qobject_cast<FrmFileSearch2*>(top)) {
                    search->CmdExit_Click();
                } else if (auto* box = qobject_cast<QMessageBox*>(top)) {
                    box->button(QMessageBox::Ok)->click();
                } else if (auto* dialog = qobject_cast<QDialog*>(top)) {
                    dialog->reject();
                }
            }
        });
        poll.start(50);
        QVERIFY(Keys_Press(item_key));
        static_cast<void>(QTest::qWaitFor([&seen] { return !seen.isEmpty(); }, kDeadline));
        QCOMPARE(seen, title);
    }

    void cleanupTestCase() {
        program_.reset();
        plain_.reset();
    }

private:
    std::unique_ptr<ProgramDir> program_;  // asks before each run, has the library
    std::unique_ptr<ProgramDir> plain_;    // the settings' defaults
};

QTEST_MAIN(X11LanguageTest)
#include "x11_language_test.moc"
