// The header dialog and the about box on the offscreen platform.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "cp932_text.hpp"
#include "frm_about.hpp"
#include "frm_header.hpp"

using namespace wkaprone;

namespace {

SharedValues Shared_Sample() {
    SharedValues shared;
    shared.MachineName = "PC98";
    shared.UserName = Utf8_ToCp932("山田");
    shared.MemoText = Utf8_ToCp932("メモ");
    shared.MemoInitial = shared.MemoText;
    return shared;
}

template <typename T>
T* Find(QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void header_loads_shared_values_and_layout() {
        SharedValues shared = Shared_Sample();
        FrmHeader header(nullptr, shared);
        QCOMPARE(header.windowTitle(), QStringLiteral("ヘッダ情報入力"));
        QVERIFY(!(header.windowFlags() &
                  (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(header.size(), QSize(377, 154));
        QCOMPARE(Find<QLineEdit>(&header, "TxtInput_0")->text(), QStringLiteral("PC98"));
        QCOMPARE(Find<QLineEdit>(&header, "TxtInput_1")->text(), QStringLiteral("山田"));
        QCOMPARE(Find<QPlainTextEdit>(&header, "TxtInput_2")->toPlainText(),
                 QStringLiteral("メモ"));
        QCOMPARE(Find<QLabel>(&header, "LblInput_0")->text(), QStringLiteral("マ シ ン 名"));
        QCOMPARE(Find<QLabel>(&header, "LblInput_1")->text(), QStringLiteral("ユーザー名"));
        QCOMPARE(Find<QLabel>(&header, "LblInput_2")->text(), QStringLiteral("メ モ 情 報"));
        QCOMPARE(Find<QPushButton>(&header, "CmdRun")->text(), QStringLiteral("了　解"));
        QCOMPARE(Find<QPushButton>(&header, "CmdExit")->text(), QStringLiteral("終　了"));
        QCOMPARE(Find<QLineEdit>(&header, "TxtInput_1")->geometry(), QRect(104, 38, 201, 26));
        QCOMPARE(Find<QPlainTextEdit>(&header, "TxtInput_2")->geometry(), QRect(104, 70, 265, 26));
        QCOMPARE(Find<QPushButton>(&header, "CmdExit")->geometry(), QRect(248, 109, 97, 29));
    }

    void header_byte_limits_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("machine: fifth byte") << "TxtInput_0"
                                             << "ABCDE"
                                             << "ABCD";
        QTest::newRow("machine: double-byte counts two") << "TxtInput_0"
                                                         << "アイウ"
                                                         << "アイ";
        QTest::newRow("machine: odd byte left") << "TxtInput_0"
                                                << "Aアイ"
                                                << "Aア";
        QTest::newRow("machine: half-width kana is one") << "TxtInput_0"
                                                         << "ｱｲｳｴｵ"
                                                         << "ｱｲｳｴ";
        QTest::newRow("user: nineteenth byte") << "TxtInput_1"
                                               << "ABCDEFGHIJKLMNOPQRST"
                                               << "ABCDEFGHIJKLMNOPQR";
        QTest::newRow("user: nine double-byte") << "TxtInput_1"
                                                << "一二三四五六七八九十"
                                                << "一二三四五六七八九";
        QTest::newRow("user: no CP932 form") << "TxtInput_1"
                                             << "A😀B"
                                             << "AB";
    }
    void header_byte_limits() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        SharedValues shared;
        FrmHeader header(nullptr, shared);
        header.show();
        QVERIFY(QTest::qWaitForWindowActive(&header));
        auto* edit = header.findChild<QLineEdit*>(box);
        edit->clear();
        edit->setFocus();
        for (const QChar c : typed) {
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QCOMPARE(edit->text(), kept);
    }

    void header_enter_cycles_the_boxes() {
        SharedValues shared = Shared_Sample();
        FrmHeader header(nullptr, shared);
        header.show();
        QVERIFY(QTest::qWaitForWindowActive(&header));
        auto* machine = Find<QLineEdit>(&header, "TxtInput_0");
        auto* user = Find<QLineEdit>(&header, "TxtInput_1");
        auto* memo = Find<QPlainTextEdit>(&header, "TxtInput_2");
        QCOMPARE(QApplication::focusWidget(), machine);
        QCOMPARE(machine->selectedText(), QStringLiteral("PC98"));
        QTest::keyClick(machine, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), user);
        QCOMPARE(user->selectedText(), QStringLiteral("山田"));
        QTest::keyClick(user, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), memo);
        QCOMPARE(memo->textCursor().selectedText(), QStringLiteral("メモ"));
        QTest::keyClick(memo, Qt::Key_End);
        QTest::keyClick(memo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), machine);
        QCOMPARE(memo->toPlainText(), QStringLiteral("メモ"));
        QTest::keyClick(memo, Qt::Key_Enter);
        QCOMPARE(memo->toPlainText(), QStringLiteral("メモ"));
        QVERIFY(header.isVisible());
    }

    void header_ok_takes_texts_as_they_stand() {
        SharedValues shared = Shared_Sample();
        FrmHeader header(nullptr, shared);
        Find<QLineEdit>(&header, "TxtInput_0")->setText(" X ");
        Find<QLineEdit>(&header, "TxtInput_1")->clear();
        Find<QPlainTextEdit>(&header, "TxtInput_2")->setPlainText("新しいメモ ");
        QTest::mouseClick(Find<QPushButton>(&header, "CmdRun"), Qt::LeftButton);
        QCOMPARE(header.result(), int(QDialog::Accepted));
        QCOMPARE(shared.MachineName, std::string(" X "));
        QCOMPARE(shared.UserName, std::string());
        QCOMPARE(shared.MemoText, Utf8_ToCp932("新しいメモ "));
        QCOMPARE(shared.MemoInitial, Utf8_ToCp932("メモ"));
    }

    void header_close_keeps_previous_texts() {
        SharedValues shared = Shared_Sample();
        FrmHeader header(nullptr, shared);
        Find<QLineEdit>(&header, "TxtInput_0")->setText("ZZ");
        Find<QPlainTextEdit>(&header, "TxtInput_2")->setPlainText("changed");
        QTest::mouseClick(Find<QPushButton>(&header, "CmdExit"), Qt::LeftButton);
        QCOMPARE(header.result(), int(QDialog::Rejected));
        QCOMPARE(shared.MachineName, std::string("PC98"));
        QCOMPARE(shared.MemoText, Utf8_ToCp932("メモ"));
    }

    void dialogs_centre_over_the_main_window() {
        QWidget main;
        main.setGeometry(100, 80, 411, 307);
        SharedValues shared;
        FrmHeader header(&main, shared);
        QCOMPARE(header.pos(), QPoint(100 + (411 - 377) / 2, 80 + (307 - 154) / 2));
        FrmAbout about(&main, "Version 2.12");
        QCOMPARE(about.pos(), QPoint(100 + (411 - 313) / 2, 80 + (307 - 151) / 2));
    }

    void about_box_texts() {
        FrmAbout about(nullptr, QStringLiteral("Version 2.12"));
        QCOMPARE(about.windowTitle(), QStringLiteral("About KAPRONE"));
        QCOMPARE(about.size(), QSize(313, 151));
        QCOMPARE(Find<QLabel>(&about, "LblData1_0")->text(), QStringLiteral("KAPRONE for Windows"));
        QCOMPARE(Find<QLabel>(&about, "LblData1_1")->text(), QStringLiteral("Version 2.12"));
        QCOMPARE(Find<QLabel>(&about, "LblData2_0")->text(), QStringLiteral("KORUMI.DLL  Ver0.1"));
        QCOMPARE(Find<QLabel>(&about, "LblData2_1")->text(), QStringLiteral("1993/12/24"));
        for (const char* name : {"LblData1_0", "LblData1_1", "LblData2_0", "LblData2_1"}) {
            QCOMPARE(Find<QLabel>(&about, name)->alignment(), Qt::AlignCenter);
        }
        QCOMPARE(Find<QPushButton>(&about, "CmdExit")->text(), QStringLiteral("了　解"));
        QCOMPARE(Find<QFrame>(&about, "Line1")->geometry().top(), 90);
        about.show();
        QTest::mouseClick(Find<QPushButton>(&about, "CmdExit"), Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
