#include "frm_header.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QValidator>

#include "controls.hpp"
#include "cp932_text.hpp"
#include "memo_text.hpp"
#include "message_box.hpp"
#include "module.hpp"

namespace wkaprone {
namespace {

constexpr int kFormWidth = 5652;
constexpr int kFormHeight = 2316;

// Accepts a text only while its CP932 form fits the byte limit; a character without a
// CP932 form could not go into the MAG header and is refused as well, and so is a control
// character (0x1A would end the header's comment).
class Cp932Validator : public QValidator {
public:
    Cp932Validator(int max_bytes, QObject* parent) : QValidator(parent), max_bytes_(max_bytes) {}
    State validate(QString& input, int&) const override {
        return !Header_HasControl(input) && Cp932_Fits(input, max_bytes_) ? Acceptable : Invalid;
    }

private:
    int max_bytes_;
};

// The memo box: like the name boxes' validator it refuses an edit that would bring in a
// character without a CP932 form (typed, committed by the input method, pasted or
// dropped), since the memo goes into the MAG header as CP932 bytes. It has no byte limit.
// The memo is one line without control characters: a text pasted or dropped is made one
// line (Header_OneLine) and the user is told when something was taken out; the input
// method's result is refused when it holds one.
class Cp932Memo : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!Cp932_Fits(event->text(), -1)) {
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    void inputMethodEvent(QInputMethodEvent* event) override {
        const QString& commit = event->commitString();
        if (!Header_HasControl(commit) && Cp932_Fits(commit, -1)) {
            QPlainTextEdit::inputMethodEvent(event);
            return;
        }
        // The composition goes on being shown; its result is not taken.
        QInputMethodEvent refused(event->preeditString(), event->attributes());
        QPlainTextEdit::inputMethodEvent(&refused);
    }
    void insertFromMimeData(const QMimeData* source) override {
        if (!source->hasText()) return;
        const OneLine line = Header_OneLine(source->text());
        if (!Cp932_Fits(line.text, -1)) return;
        QMimeData one_line;
        one_line.setText(line.text);
        QPlainTextEdit::insertFromMimeData(&one_line);
        // Said once the paste or the drop is over: a drop must not wait for the box.
        if (line.changed)
            QMetaObject::invokeMethod(this, &Cp932Memo::Taken_Out_Say, Qt::QueuedConnection);
    }

private:
    void Taken_Out_Say() {
        Msg_Box(
            window(),
            QCoreApplication::translate("FrmHeader",
                                        "メモ情報は１行です。貼り付けたテキストの改行と制御文字を"
                                        "取り除きました。"),
            QCoreApplication::translate("FrmHeader", "ヘッダ情報入力"), MsgButtons::ok,
            MsgIcon::information);
    }
};

bool Is_Enter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

FrmHeader::FrmHeader(QWidget* main_window, SharedValues& shared)
    : QDialog(main_window), shared_(shared) {
    setObjectName(QStringLiteral("FrmHeader"));
    setWindowTitle(tr("ヘッダ情報入力"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const TwipsScale twips(logicalDpiX());
    setFixedSize(twips(0, 0, kFormWidth, kFormHeight).size());

    const QString captions[] = {tr("マ シ ン 名"), tr("ユーザー名"), tr("メ モ 情 報")};
    for (int i = 0; i < 3; ++i) {
        LblInput[i] = new QLabel(captions[i], this);
        LblInput[i]->setObjectName(QStringLiteral("LblInput_%1").arg(i));
        LblInput[i]->setGeometry(twips(120, 144 + 480 * i, 1452, 252));
    }
    const int limits[] = {kMachineNameBytes, kUserNameBytes};
    const int widths[] = {852, 3012};
    const std::string* texts[] = {&shared_.MachineName, &shared_.UserName};
    for (int i = 0; i < 2; ++i) {
        TxtName[i] = new QLineEdit(this);
        TxtName[i]->setObjectName(QStringLiteral("TxtInput_%1").arg(i));
        TxtName[i]->setGeometry(twips(1560, 96 + 480 * i, widths[i], 396));
        TxtName[i]->setText(Cp932_ToUnicode(*texts[i]));
        TxtName[i]->setValidator(new Cp932Validator(limits[i], TxtName[i]));
        connect(TxtName[i], &QLineEdit::returnPressed, this, [this, i] { Input_Next(i); });
    }
    TxtMemo = new Cp932Memo(this);
    TxtMemo->setObjectName(QStringLiteral("TxtInput_2"));
    TxtMemo->setGeometry(twips(1560, 1056, 3972, 396));
    TxtMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    TxtMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TxtMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TxtMemo->setTabChangesFocus(true);
    Frame_KeepWhole(TxtMemo);
    TxtMemo->setPlainText(Cp932_ToUnicode(shared_.MemoText));
    TxtMemo->installEventFilter(this);

    CmdRun = new QPushButton(tr("了　解"), this);
    CmdRun->setObjectName(QStringLiteral("CmdRun"));
    CmdRun->setGeometry(twips(1920, 1632, 1452, 432));
    CmdRun->setAutoDefault(false);
    CmdExit = new QPushButton(tr("終　了"), this);
    CmdExit->setObjectName(QStringLiteral("CmdExit"));
    CmdExit->setGeometry(twips(3720, 1632, 1452, 432));
    CmdExit->setAutoDefault(false);

    setTabOrder(TxtName[0], TxtName[1]);
    setTabOrder(TxtName[1], TxtMemo);
    setTabOrder(TxtMemo, CmdRun);
    setTabOrder(CmdRun, CmdExit);

    connect(CmdRun, &QPushButton::clicked, this, &FrmHeader::CmdRun_Click);
    connect(CmdExit, &QPushButton::clicked, this, &FrmHeader::CmdExit_Click);
    connect(qApp, &QApplication::focusChanged, this, &FrmHeader::Focus_Changed);

    EnterKey_Install(this);
    FontSize_Reset(this);
    if (main_window) move(Center_Over(main_window->geometry(), size()));
    TxtName[0]->setFocus(Qt::OtherFocusReason);
}

// The focus moves while the controls are deleted: the handler must not run by then.
FrmHeader::~FrmHeader() {
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void FrmHeader::Input_Next(int index) {
    if (index == 0) TxtName[1]->setFocus(Qt::OtherFocusReason);
    if (index == 1) TxtMemo->setFocus(Qt::OtherFocusReason);
    if (index == 2) TxtName[0]->setFocus(Qt::OtherFocusReason);
}

bool FrmHeader::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the memo inserts no line break: it moves on to the machine name.
    if (watched == TxtMemo && Is_Enter(event)) {
        Input_Next(2);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FrmHeader::Focus_Changed(QWidget*, QWidget* new_widget) {
    if (new_widget == TxtMemo) {
        TxtMemo->selectAll();
        return;
    }
    for (QLineEdit* box : TxtName) {
        if (new_widget == box) box->selectAll();
    }
}

void FrmHeader::CmdRun_Click() {
    shared_.MachineName = Cp932_FromUnicodeLossy(TxtName[0]->text());
    shared_.UserName = Cp932_FromUnicodeLossy(TxtName[1]->text());
    shared_.MemoText = Cp932_FromUnicodeLossy(TxtMemo->toPlainText());
    accept();
}

void FrmHeader::CmdExit_Click() {
    reject();
}

}  // namespace wkaprone
