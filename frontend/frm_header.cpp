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
#include "module.hpp"

namespace wkaprone {
namespace {

constexpr int kFormWidth = 5652;
constexpr int kFormHeight = 2316;

// Accepts a text only while its CP932 form fits the byte limit; a character without a
// CP932 form could not go into the MAG header and is refused as well.
class Cp932Validator : public QValidator {
public:
    Cp932Validator(int max_bytes, QObject* parent) : QValidator(parent), max_bytes_(max_bytes) {}
    State validate(QString& input, int&) const override {
        return Cp932_Fits(input, max_bytes_) ? Acceptable : Invalid;
    }

private:
    int max_bytes_;
};

// The memo box: like the name boxes' validator it refuses an edit that would bring in a
// character without a CP932 form (typed, committed by the input method, pasted or
// dropped), since the memo goes into the MAG header as CP932 bytes. It has no byte limit.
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
        if (Cp932_Fits(event->commitString(), -1)) {
            QPlainTextEdit::inputMethodEvent(event);
            return;
        }
        // The composition goes on being shown; its result is not taken.
        QInputMethodEvent refused(event->preeditString(), event->attributes());
        QPlainTextEdit::inputMethodEvent(&refused);
    }
    void insertFromMimeData(const QMimeData* source) override {
        if (source->hasText() && !Cp932_Fits(source->text(), -1)) return;
        QPlainTextEdit::insertFromMimeData(source);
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
    setWindowTitle(QStringLiteral("ヘッダ情報入力"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const TwipsScale twips(logicalDpiX());
    setFixedSize(twips(0, 0, kFormWidth, kFormHeight).size());

    const QString captions[] = {QStringLiteral("マ シ ン 名"), QStringLiteral("ユーザー名"),
                                QStringLiteral("メ モ 情 報")};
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

    CmdRun = new QPushButton(QStringLiteral("了　解"), this);
    CmdRun->setObjectName(QStringLiteral("CmdRun"));
    CmdRun->setGeometry(twips(1920, 1632, 1452, 432));
    CmdRun->setAutoDefault(false);
    CmdExit = new QPushButton(QStringLiteral("終　了"), this);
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
