// The header dialog, the about box and the message boxes on the offscreen platform.
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "cp932_text.hpp"
#include "frame_sides.hpp"
#include "frm_about.hpp"
#include "frm_header.hpp"
#include "message_box.hpp"

using namespace wkaprone;

namespace {

// SharedValues holds its texts as CP932 bytes, so Japanese text is converted on the way in; "PC98"
// is plain ASCII and reads the same in both. The memo and its initial value start equal, so a test
// can tell which of the two a dialog has changed.
SharedValues Shared_Sample() {
    SharedValues shared;
    shared.MachineName = "PC98";
    shared.UserName = Utf8_ToCp932("山田");
    shared.MemoText = Utf8_ToCp932("メモ");
    shared.MemoInitial = shared.MemoText;
    return shared;
}

// Gives null when no child has both this object name and this class. The tests use the result
// straight away, so the names and widget classes written here must keep step with the dialogs.
template <typename T>
T* Find(QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}

// The name boxes are line edits and the memo is a plain-text edit, which share no base class with
// a text. The box passed in must be one of these two.
QString Box_Text(QWidget* box) {
    if (auto* line = qobject_cast<QLineEdit*>(box)) return line->text();
    return qobject_cast<QPlainTextEdit*>(box)->toPlainText();
}

}  // namespace

// Each test builds its own SharedValues and dialog. The header dialog writes into the SharedValues
// it was given when it is accepted, so that object is declared first and outlives the dialog.
class DialogsTest : public QObject {
    Q_OBJECT

public:
    // Before the application starts: the program's texts must not depend on the locale,
    // so these tests run in the plain one.
    static void initMain() {
        // Qt Test looks for a static function of this name and calls it before it creates the
        // application object; set any later, the variables could come after Qt has read the
        // locale.
        qputenv("LANG", "C");
        qputenv("LC_ALL", "C");
        qunsetenv("LANGUAGE");
    }

private slots:
    void header_loads_shared_values_and_layout() {
        SharedValues shared = Shared_Sample();
        FrmHeader header(nullptr, shared);
        QCOMPARE(header.windowTitle(), QStringLiteral("ヘッダ情報入力"));
        // The mask holds both hints, so the check fails if either button is offered.
        QVERIFY(!(header.windowFlags() &
                  (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // The sizes and positions are fixed. The test that centres the dialogs works with the same
        // 377 by 154.
        QCOMPARE(header.size(), QSize(377, 154));
        QCOMPARE(Find<QLineEdit>(&header, "TxtInput_0")->text(), QStringLiteral("PC98"));
        // The shared value is in CP932, so this also checks the conversion back to Unicode.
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

    // Each box of the header dialog shows its whole frame, at whole and fractional scales
    // (QT_SCALE_FACTOR=1.5 in a run of its own): a line darker than the box's inside at the
    // middle of each of its four sides.
    void header_boxes_show_their_whole_frame() {
        // With empty texts no character can be taken for a dark line at the middle of a side.
        SharedValues empty;
        FrmHeader header(nullptr, empty);
        header.show();
        // The window has to be on screen before its pixels can be judged.
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QStringList framed;
        // All three results are gathered before the comparison, so a failure shows every box with
        // the sides that were found.
        for (const char* name : {"TxtInput_0", "TxtInput_1", "TxtInput_2"})
            framed << QString::fromLatin1(name) + ": " + Frame_Sides(Find<QWidget>(&header, name));
        const QString all = QStringLiteral(": top bottom left right");
        QCOMPARE(framed, (QStringList{"TxtInput_0" + all, "TxtInput_1" + all, "TxtInput_2" + all}));
    }

    void header_byte_limits_data() {
        // The limits count CP932 bytes, not characters: 4 for the machine name and 17 for the user
        // name. A double-byte character that does not fit whole is refused whole.
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("machine: fifth byte") << "TxtInput_0"
                                             << "ABCDE"
                                             << "ABCD";
        // Each of these kana takes two bytes: two of them fill the 4 bytes, and the third is
        // refused.
        QTest::newRow("machine: double-byte counts two") << "TxtInput_0"
                                                         << "アイウ"
                                                         << "アイ";
        // "A" and one kana make 3 bytes. The next kana would make 5, so the fourth byte stays
        // unused.
        QTest::newRow("machine: odd byte left") << "TxtInput_0"
                                                << "Aアイ"
                                                << "Aア";
        QTest::newRow("machine: half-width kana is one") << "TxtInput_0"
                                                         << "ｱｲｳｴｵ"
                                                         << "ｱｲｳｴ";
        // 17 bytes, all that the MAG file keeps of a user name (an 18th byte would lie
        // where readers take the comment from).
        QTest::newRow("user: eighteenth byte") << "TxtInput_1"
                                               << "ABCDEFGHIJKLMNOPQRST"
                                               << "ABCDEFGHIJKLMNOPQ";
        // Eight double-byte characters make 16 bytes. A ninth would make 18, one more than the
        // limit, so one byte stays free.
        QTest::newRow("user: nine double-byte") << "TxtInput_1"
                                                << "一二三四五六七八九十"
                                                << "一二三四五六七八";
        // With the single-byte "A" in front, eight double-byte characters come to exactly 17
        // bytes.
        QTest::newRow("user: odd byte left") << "TxtInput_1"
                                             << "A一二三四五六七八九"
                                             << "A一二三四五六七八";
        QTest::newRow("user: no CP932 form") << "TxtInput_1"
                                             << "A😀B"
                                             << "AB";
    }
    // Types the text one key event at a time, as the limit has to hold after each keystroke. A
    // refused character must leave what is already in the box alone and must not stop later ones
    // that fit.
    void header_byte_limits() {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        SharedValues shared;
        FrmHeader header(nullptr, shared);
        header.show();
        // The box can take the keyboard focus only in an active window.
        QVERIFY(QTest::qWaitForWindowActive(&header));
        auto* edit = header.findChild<QLineEdit*>(box);
        edit->clear();
        edit->setFocus();
        // Goes by QChar, so a character outside the basic plane arrives as two separate surrogate
        // halves. Both must be refused, or half a character would stay in the box.
        for (const QChar c : typed) {
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QCOMPARE(edit->text(), kept);
    }

    // The memo takes no character that CP932 cannot hold, like the name boxes; what it
    // takes reaches MemoText unchanged.
    void header_refuses_characters_without_cp932_form_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>(
            "how");  // "type" a key a character, "paste", input method "commit"
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        // When typing, each character stands alone: the emoji is dropped and the letters around it
        // stay. A paste or an input method commit with one such character is refused as a whole,
        // as the rows further down show.
        QTest::newRow("memo: typed emoji") << "TxtInput_2"
                                           << "type"
                                           << "A😀B"
                                           << "AB";
        QTest::newRow("memo: typed hangul") << "TxtInput_2"
                                            << "type"
                                            << "한글"
                                            << "";
        QTest::newRow("memo: typed kanji and kana") << "TxtInput_2"
                                                    << "type"
                                                    << "漢字ｶﾅ"
                                                    << "漢字ｶﾅ";
        QTest::newRow("memo: pasted hangul") << "TxtInput_2"
                                             << "paste"
                                             << "x한y"
                                             << "";
        // The circled digit has a code in CP932, though it is missing from the plain JIS X 0208
        // set, so it must be accepted.
        QTest::newRow("memo: pasted Japanese") << "TxtInput_2"
                                               << "paste"
                                               << "メモ①"
                                               << "メモ①";
        QTest::newRow("memo: committed hangul") << "TxtInput_2"
                                                << "commit"
                                                << "한"
                                                << "";
        QTest::newRow("memo: committed kanji") << "TxtInput_2"
                                               << "commit"
                                               << "日本"
                                               << "日本";
        QTest::newRow("user: pasted hangul") << "TxtInput_1"
                                             << "paste"
                                             << "x한y"
                                             << "";
        QTest::newRow("user: committed emoji") << "TxtInput_1"
                                               << "commit"
                                               << "😀"
                                               << "";
    }
    // Sends the text to the box in one of three ways, then presses OK to see that what the box
    // shows is also what is stored.
    void header_refuses_characters_without_cp932_form() {
        QFETCH(QString, box);
        QFETCH(QString, how);
        QFETCH(QString, text);
        QFETCH(QString, kept);
        SharedValues shared = Shared_Sample();
        FrmHeader header(nullptr, shared);
        header.show();
        QVERIFY(QTest::qWaitForWindowActive(&header));
        auto* edit = header.findChild<QWidget*>(box);
        edit->setFocus();
        // The sample texts are removed by keys because the box may be either of two widget
        // classes. The check after it makes sure that the expected text starts from an empty box.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(Box_Text(edit), QString());
        if (how == "type") {
            // Goes by whole code points, so an emoji arrives in one key event, unlike in
            // header_byte_limits.
            for (const char32_t c : text.toUcs4()) {
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                                    Qt::NoModifier);
            }
        } else if (how == "paste") {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            // Stands for an input method that has finished composing: its text arrives in one
            // piece and without key events.
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(edit, &commit);
        }
        QCOMPARE(Box_Text(edit), kept);
        // The slot is called directly. It copies the boxes into the SharedValues, so a refused
        // text must give an empty string there and not the sample's old value.
        header.CmdRun_Click();
        QCOMPARE(box == "TxtInput_2" ? shared.MemoText : shared.UserName,
                 Utf8_ToCp932(kept.toStdString()));
    }

    // The header texts are one line without control characters (0x1A would end the MAG
    // header's comment, a line break hides text in the one-line memo box). A paste or a
    // drop into the memo becomes one line and the user is told; the name boxes and the
    // input method refuse a text with a control character.
    void header_boxes_take_one_line_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("how");  // "paste", "drop", input method "commit"
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("said");
        // Each line break becomes one space, and the CRLF pair counts as a single break.
        QTest::newRow("memo: pasted lines") << "TxtInput_2"
                                            << "paste"
                                            << "first\nsecond\r\nthird"
                                            << "first second third" << true;
        // A run of breaks or tabs shrinks to one space, and those at either end disappear without
        // leaving any.
        QTest::newRow("memo: pasted blank lines and tab") << "TxtInput_2"
                                                          << "paste"
                                                          << "\n\none\t\ttwo\r\n\r\n"
                                                          << "one two" << true;
        // The control character is removed without a space in its place. The literal is split
        // because the "f" that follows is a hexadecimal digit and would otherwise become part of
        // the escape.
        QTest::newRow("memo: pasted 0x1A") << "TxtInput_2"
                                           << "paste"
                                           << "be\x1A"
                                              "fore"
                                           << "before" << true;
        // U+2028 is Unicode's line separator, which must be treated like a line break.
        QTest::newRow("memo: pasted line separator")
            << "TxtInput_2"
            << "paste" << QString("a") + QChar(0x2028) + "b"
            << "a b" << true;
        QTest::newRow("memo: pasted one line") << "TxtInput_2"
                                               << "paste"
                                               << "メモ one"
                                               << "メモ one" << false;
        QTest::newRow("memo: dropped lines") << "TxtInput_2"
                                             << "drop"
                                             << "x\ny"
                                             << "x y" << true;
        // Nothing is said here, although the text is refused: the message belongs to a paste or
        // drop that was changed and still went in.
        QTest::newRow("memo: committed 0x1A") << "TxtInput_2"
                                              << "commit"
                                              << "\x1A"
                                              << "" << false;
        // The whole paste is refused, not only the control character. The literal is split since
        // "B" would be read as another digit of the escape.
        QTest::newRow("user: pasted 0x1A") << "TxtInput_1"
                                           << "paste"
                                           << "A\x1A"
                                              "B"
                                           << "" << false;
        QTest::newRow("machine: pasted line break") << "TxtInput_0"
                                                    << "paste"
                                                    << "P\nC"
                                                    << "" << false;
    }
    // Delivers the text by clipboard, drop or input method, then compares four things: the text in
    // the box, the number of lines, the message shown and the value stored on OK.
    void header_boxes_take_one_line() {
        QFETCH(QString, box);
        QFETCH(QString, how);
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QFETCH(bool, said);
        QList<MsgRequest> boxes;
        // Answers the message boxes in place of a user while it is in scope, and keeps each
        // request for the checks. The list is declared before it because the lambda holds a
        // reference to that list.
        MsgAnswererScope answerer([&boxes](QWidget*, const MsgRequest& request) {
            boxes.append(request);
            return MsgAnswer::ok;
        });
        SharedValues shared = Shared_Sample();
        FrmHeader header(nullptr, shared);
        header.show();
        QVERIFY(QTest::qWaitForWindowActive(&header));
        auto* edit = header.findChild<QWidget*>(box);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        if (how == "paste") {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else if (how == "drop") {
            // The rows that drop are all for the memo, so the cast gives the plain-text edit.
            auto* memo = qobject_cast<QPlainTextEdit*>(edit);
            QMimeData data;
            data.setText(text);
            const QPoint at = memo->viewport()->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            // In a scroll area the viewport is the widget that receives drag events, so both
            // events go there. The enter event comes first, as in a real drag.
            QApplication::sendEvent(memo->viewport(), &enter);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(memo->viewport(), &drop);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(edit, &commit);
        }
        // Lets posted events run before the checks, so a message that is shown a little after the
        // paste is counted too.
        QCoreApplication::processEvents();
        QCOMPARE(Box_Text(edit), kept);
        // A plain-text edit keeps each line as a block of its own, so one block means one line.
        if (auto* memo = qobject_cast<QPlainTextEdit*>(edit)) QCOMPARE(memo->blockCount(), 1);
        QCOMPARE(boxes.size(), said ? 1 : 0);
        if (said) {
            QCOMPARE(boxes[0].title, QStringLiteral("ヘッダ情報入力"));
            QCOMPARE(boxes[0].icon, MsgIcon::information);
            QVERIFY2(boxes[0].text.contains(QStringLiteral("改行と制御文字")),
                     qPrintable(boxes[0].text));
        }
        header.CmdRun_Click();
        // Chosen after OK was pressed, so it reads the value the dialog has stored. A refused text
        // must have replaced the sample's value with an empty string.
        const std::string& stored = box == "TxtInput_2"   ? shared.MemoText
                                    : box == "TxtInput_1" ? shared.UserName
                                                          : shared.MachineName;
        QCOMPARE(stored, Utf8_ToCp932(kept.toStdString()));
    }

    void enter_presses_the_focused_button_data() {
        QTest::addColumn<bool>("about");  // the about box, else the header dialog
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("keypad");  // the keypad's Enter, else the main Return key
        QTest::addColumn<int>("result");
        // The two dialogs use the same button name differently: CmdExit rejects the header dialog
        // but accepts the about box, where it is the only button tested.
        QTest::newRow("header OK") << false << "CmdRun" << false << int(QDialog::Accepted);
        QTest::newRow("header OK, keypad") << false << "CmdRun" << true << int(QDialog::Accepted);
        QTest::newRow("header close") << false << "CmdExit" << false << int(QDialog::Rejected);
        QTest::newRow("about OK") << true << "CmdExit" << false << int(QDialog::Accepted);
        QTest::newRow("about OK, keypad") << true << "CmdExit" << true << int(QDialog::Accepted);
    }
    // Presses Enter on a focused button and checks that the dialog closes with that button's
    // result. For the header dialog it also checks whether the changed machine name was stored.
    void enter_presses_the_focused_button() {
        QFETCH(bool, about);
        QFETCH(QString, button);
        QFETCH(bool, keypad);
        QFETCH(int, result);
        SharedValues shared = Shared_Sample();
        std::unique_ptr<QDialog> dialog;
        if (about) {
            dialog = std::make_unique<FrmAbout>(nullptr,
                                                QStringLiteral("Version " KORUMI_PROGRAM_VERSION));
        } else {
            dialog = std::make_unique<FrmHeader>(nullptr, shared);
            // Differs from the sample's "PC98", so the stored value tells an accepted dialog from
            // a rejected one.
            Find<QLineEdit>(dialog.get(), "TxtInput_0")->setText("NEW");
        }
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        auto* pressed = Find<QPushButton>(dialog.get(), button.toLatin1().constData());
        // The focus has to be on the button: in the text boxes the same key moves to the next box
        // instead.
        pressed->setFocus();
        QCOMPARE(QApplication::focusWidget(), pressed);
        // The keypad's Enter has a key code of its own and carries the keypad modifier, so it does
        // not follow from the Return case.
        QTest::keyClick(pressed, keypad ? Qt::Key_Enter : Qt::Key_Return,
                        keypad ? Qt::KeypadModifier : Qt::NoModifier);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), result);
        if (!about) {
            QCOMPARE(shared.MachineName, std::string(result == QDialog::Accepted ? "NEW" : "PC98"));
        }
    }

    // Qt's own texts come in Japanese whatever the locale: the standard buttons of the
    // boxes read as they do on a Japanese desktop.
    void standard_buttons_in_japanese_data() {
        QTest::addColumn<int>("buttons");
        // The order matters, because the texts are collected as Yes, No, OK whatever the order on
        // screen. The "&" marks the access key and belongs to the button's text.
        QTest::addColumn<QStringList>("texts");  // of Yes, No and OK, those the box has
        QTest::newRow("Yes/No") << int(MsgButtons::yes_no)
                                << QStringList{QStringLiteral("はい(&Y)"),
                                               QStringLiteral("いいえ(&N)")};
        QTest::newRow("OK") << int(MsgButtons::ok) << QStringList{QStringLiteral("OK")};
    }
    void standard_buttons_in_japanese() {
        QFETCH(int, buttons);
        QFETCH(QStringList, texts);
        // Confirms that the run really is in the plain locale. On a Japanese one the texts could
        // be right even if the translations had not been loaded.
        QCOMPARE(qgetenv("LANG"), QByteArray("C"));
        QVERIFY(QtTranslations_Load());
        QStringList seen;
        // Msg_Box does not return until the box is answered, so the reader is queued beforehand
        // and runs from the box's own event loop.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            for (const auto standard : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ok}) {
                // Gives null for a standard button that the box does not have, so only those
                // present are collected.
                if (QAbstractButton* button = box->button(standard)) seen << button->text();
            }
            // Closes the box, which lets Msg_Box return. The button clicked has to be one the box
            // has: OK for the plain box, No for the question.
            box->button(buttons == int(MsgButtons::ok) ? QMessageBox::Ok : QMessageBox::No)
                ->click();
        });
        Msg_Box(nullptr, QStringLiteral("コンバートを開始します。\r\n\r\nよろしいですか？"),
                QStringLiteral("実行確認"), MsgButtons(buttons), MsgIcon::question);
        QCOMPARE(seen, texts);
    }

    // Follows Return from box to box and back to the first. Each box must take the focus with its
    // whole text selected, so that typing replaces it.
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
        // Removes the selection and puts the cursor after the text. A Return that reached the memo
        // as input would then add a line break, which the comparison below would show.
        QTest::keyClick(memo, Qt::Key_End);
        QTest::keyClick(memo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), machine);
        QCOMPARE(memo->toPlainText(), QStringLiteral("メモ"));
        // Sent straight to the memo, although the focus has moved on to the machine name. The
        // keypad's Enter must not add a line either.
        QTest::keyClick(memo, Qt::Key_Enter);
        QCOMPARE(memo->toPlainText(), QStringLiteral("メモ"));
        // None of the Enter keys may have pressed a button of the dialog.
        QVERIFY(header.isVisible());
    }

    // The texts are stored untrimmed, spaces at either end included, and an emptied box replaces
    // the old name with nothing. The initial memo is not touched, so it still differs from the new
    // one afterwards.
    void header_ok_takes_texts_as_they_stand() {
        SharedValues shared = Shared_Sample();
        FrmHeader header(nullptr, shared);
        Find<QLineEdit>(&header, "TxtInput_0")->setText(" X ");
        Find<QLineEdit>(&header, "TxtInput_1")->clear();
        Find<QPlainTextEdit>(&header, "TxtInput_2")->setPlainText("新しいメモ ");
        QTest::mouseClick(Find<QPushButton>(&header, "CmdRun"), Qt::LeftButton);
        // The dialog is neither shown nor executed here, so the outcome is read from result() and
        // not from a return value.
        QCOMPARE(header.result(), int(QDialog::Accepted));
        QCOMPARE(shared.MachineName, std::string(" X "));
        QCOMPARE(shared.UserName, std::string());
        QCOMPARE(shared.MemoText, Utf8_ToCp932("新しいメモ "));
        QCOMPARE(shared.MemoInitial, Utf8_ToCp932("メモ"));
    }

    // Closing gives up the edits: the SharedValues must still hold the sample's texts, although
    // the boxes were changed.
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

    // The dialogs place themselves while they are constructed, so no window has to be shown.
    void dialogs_centre_over_the_main_window() {
        QWidget main;
        main.setGeometry(100, 80, 411, 307);
        SharedValues shared;
        FrmHeader header(&main, shared);
        // Half of the space left over on each axis, by integer division: 100 + 34 / 2 = 117 across
        // and 80 + 153 / 2 = 156 down. The about box comes to 149 and 158 in the same way.
        QCOMPARE(header.pos(), QPoint(100 + (411 - 377) / 2, 80 + (307 - 154) / 2));
        FrmAbout about(&main, "Version " KORUMI_PROGRAM_VERSION);
        QCOMPARE(about.pos(), QPoint(100 + (411 - 313) / 2, 80 + (307 - 151) / 2));
    }

    void about_box_texts() {
        // The program's version is passed in by the caller, while the library's version line below
        // must come from the dialog itself.
        FrmAbout about(nullptr, QStringLiteral("Version " KORUMI_PROGRAM_VERSION));
        QCOMPARE(about.windowTitle(), QStringLiteral("About KAPRONE"));
        QCOMPARE(about.size(), QSize(313, 151));
        QCOMPARE(Find<QLabel>(&about, "LblData1_0")->text(), QStringLiteral("KAPRONE for Windows"));
        QCOMPARE(Find<QLabel>(&about, "LblData1_1")->text(),
                 QStringLiteral("Version " KORUMI_PROGRAM_VERSION));
        QCOMPARE(Find<QLabel>(&about, "LblData2_0")->text(),
                 QStringLiteral("KORUMI.DLL  Ver" KORUMI_LIBRARY_VERSION));
        QCOMPARE(Find<QLabel>(&about, "LblData2_1")->text(), QStringLiteral("1993/12/24"));
        for (const char* name : {"LblData1_0", "LblData1_1", "LblData2_0", "LblData2_1"}) {
            QCOMPARE(Find<QLabel>(&about, name)->alignment(), Qt::AlignCenter);
        }
        QCOMPARE(Find<QPushButton>(&about, "CmdExit")->text(), QStringLiteral("了　解"));
        QCOMPARE(Find<QFrame>(&about, "Line1")->geometry().top(), 90);
        // The box has to be visible first, or the check after the click would pass without the
        // button doing anything.
        about.show();
        QTest::mouseClick(Find<QPushButton>(&about, "CmdExit"), Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }
};

// Creates the application object and runs the private slots as tests, with initMain called before
// both. The moc code is included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
