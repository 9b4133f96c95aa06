/*
 * Builds the converter's main window and steers it by keyboard focus: moving on from a name box is
 * what gets its text checked. focus_box_ holds the box still waiting for that check; Focus_Changed
 * and Control_GotFocus react to the move, and Name_Check completes the name, reports an error or
 * opens the file search. The search dialog takes the window's place inside a nested event loop,
 * while a run is handed to ConversionDriver with busy_ shutting out other commands. Files handed
 * over as they stand skip the completion as long as their text is unchanged. An ending signal is
 * kept in ending_signal_, which the search loop and Ending_Check consult.
 */
#include "frm_kaprone.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <optional>

#include "access_keys.hpp"
#include "controls.hpp"
#include "conversion_driver.hpp"
#include "counter_box.hpp"
#include "ending_signals.hpp"
#include "file_drop.hpp"
#include "file_search.hpp"
#include "frm_about.hpp"
#include "frm_file_search2.hpp"
#include "frm_header.hpp"
#include "message_box.hpp"
#include "module.hpp"
#include "name_check.hpp"
#include "settings.hpp"

#ifndef KORUMI_PROGRAM_VERSION
#error "KORUMI_PROGRAM_VERSION: the programs' version number"
#endif

namespace wkaprone {

const char* const kVersionNumber = KORUMI_PROGRAM_VERSION;

namespace {

// Outer size of the window's client area, in twips.
constexpr int kFormWidth = 6168;
// A twip is 1/1440 inch, so at 96 dpi these 4320 twips are 288 pixels, and the width of 6168 is
// about 411.
constexpr int kFormHeight = 4320;

// The help line's texts, translated where they are shown.
const char* const kHelpBmpName =
    QT_TRANSLATE_NOOP("wkaprone::FrmKAPRONE",
                      "ＢＭＰ形式のファイル名を入力してください。\r\n"
                      "＊や？を入力すると自動的に検索画面になります。");
const char* const kHelpMagName = QT_TRANSLATE_NOOP(
    "wkaprone::FrmKAPRONE", "コンバートされるＭＡＧ形式のファイル名を入力してください。");
const char* const kHelpBmpSearch =
    QT_TRANSLATE_NOOP("wkaprone::FrmKAPRONE", "ＢＭＰファイルの検索を行います。");
const char* const kHelpMagSearch =
    QT_TRANSLATE_NOOP("wkaprone::FrmKAPRONE", "ＭＡＧファイルの検索を行います。");
const char* const kHelpHeader =
    QT_TRANSLATE_NOOP("wkaprone::FrmKAPRONE", "ヘッダ情報の入力を行います。");
const char* const kHelpRun =
    QT_TRANSLATE_NOOP("wkaprone::FrmKAPRONE", "コンバート処理を開始します。");
const char* const kHelpExit = QT_TRANSLATE_NOOP("wkaprone::FrmKAPRONE", "この処理を終了します。");

// What Control_GotFocus does for one control: whether a pending name is checked first, which help
// text follows, and what focus_box_ becomes afterwards. The optional keeps "set to none" apart
// from "leave alone", which the two search buttons need.
struct FocusRule {
    bool check;
    const char* help;                  // untranslated
    std::optional<NameBox> focus_box;  // none: the rule leaves FocusBox as it is
};

}  // namespace

// The order matters: Connections_Create uses the widgets and the menu actions, so both must exist
// by then, and Form_Load fills the widgets from the settings and passes the two name boxes to the
// search dialog.
FrmKAPRONE::FrmKAPRONE(const StartOptions& options) : options_(options) {
    setObjectName(QStringLiteral("FrmKAPRONE"));
    setWindowTitle(tr("KAPRONEｺﾝﾊﾞｰﾀ "));
    // CustomizeWindowHint switches off the default title bar hints, so only the listed ones apply.
    // The maximize button is left out, in keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    Controls_Create();
    Menus_Create();
    Connections_Create();
    driver_ = std::make_unique<ConversionDriver>(*this);
    Form_Load();
    EnterKey_Install(this);
}

// The controls go before QObject's own destructor would end the connection: focus moves
// while they are deleted, and the handler must not see a half-destroyed window.
FrmKAPRONE::~FrmKAPRONE() {
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// The layout is absolute: every rectangle is given in twips and converted with the window's
// logical DPI, so a new control needs free space within kFormWidth and kFormHeight.
void FrmKAPRONE::Controls_Create() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    const TwipsScale twips(logicalDpiX());
    client->setFixedSize(twips(0, 0, kFormWidth, kFormHeight).size());
    setCentralWidget(client);
    // Ties the window to its layout's size hint, the fixed client area plus the menu bar, so that
    // the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    LblBMPName = Control_Create<QLabel>(client, "LblBMPName", twips(120, 336, 2172, 252));
    LblBMPName->setText(tr("ＢＭＰファイル名"));
    TxtBMPName = Control_Create<QLineEdit>(client, "TxtBMPName", twips(240, 624, 4692, 408));
    CmdBMPSearch = Control_Create<QPushButton>(client, "CmdBMPSearch", twips(5040, 624, 852, 372));
    CmdBMPSearch->setText(tr("検索"));
    LblMagName = Control_Create<QLabel>(client, "LblMagName", twips(120, 1200, 2172, 252));
    LblMagName->setText(tr("ＭＡＧファイル名"));
    TxtMAGName = Control_Create<QLineEdit>(client, "TxtMAGName", twips(240, 1488, 4692, 408));
    CmdMagSearch = Control_Create<QPushButton>(client, "CmdMagSearch", twips(5040, 1488, 852, 372));
    CmdMagSearch->setText(tr("検索"));
    LblMessage = Control_Create<QLabel>(client, "LblMessage", twips(240, 2112, 5892, 672));
    LblMessage->setWordWrap(true);
    LblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PicCounter = Control_Create<CounterBox>(client, "PicCounter", twips(600, 2736, 4332, 312));
    PicCounter->hide();
    LblCounter = Control_Create<QLabel>(client, "LblCounter", twips(5040, 2784, 852, 252));
    FraSpeed = Control_Create<QGroupBox>(client, "FraSpeed", twips(240, 3168, 1692, 1068));
    FraSpeed->setTitle(tr("処理速度"));
    // The coordinates count from the corner of FraSpeed, not of the client area. Qt makes radio
    // buttons with the same parent exclusive, so checking one clears the other and HighSpeed needs
    // to ask only element 0.
    OptSpeed[0] = Control_Create<QRadioButton>(FraSpeed, "OptSpeed_0", twips(240, 336, 1212, 264));
    OptSpeed[0]->setText(tr(" 高  速"));
    OptSpeed[1] = Control_Create<QRadioButton>(FraSpeed, "OptSpeed_1", twips(240, 672, 1212, 264));
    OptSpeed[1]->setText(tr(" 低  速"));
    CmdHeader = Control_Create<QPushButton>(client, "CmdHeader", twips(2160, 3360, 1452, 432));
    CmdHeader->setText(tr("ヘッダ情報"));
    CmdRun = Control_Create<QPushButton>(client, "CmdRun", twips(4440, 3216, 1452, 432));
    CmdRun->setText(tr("実　行"));
    CmdExit = Control_Create<QPushButton>(client, "CmdExit", twips(4440, 3792, 1452, 432));
    CmdExit->setText(tr("終　了"));
    LblVer = Control_Create<QLabel>(client, "LblVer", twips(4200, 0, 1812, 348));
    LblVer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // File names: no input method while a name box has the focus.
    for (QLineEdit* box : {TxtBMPName, TxtMAGName}) {
        box->setAttribute(Qt::WA_InputMethodEnabled, false);
        box->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    }
    // Files dropped anywhere on the window, the name boxes included.
    auto* drops = new FileDropFilter(this);
    // A line edit handles text drops itself, so watching the client area alone would not be
    // enough.
    for (QWidget* target : {static_cast<QWidget*>(client), static_cast<QWidget*>(TxtBMPName),
                            static_cast<QWidget*>(TxtMAGName)}) {
        drops->Watch(target);
    }
    connect(drops, &FileDropFilter::Dropped, this, &FrmKAPRONE::Files_Dropped);
    QWidget* tab_order[] = {TxtBMPName, CmdBMPSearch, TxtMAGName,  CmdMagSearch, CmdRun,
                            CmdExit,    CmdHeader,    OptSpeed[0], OptSpeed[1]};
    // setTabOrder links two widgets at a time, so the nine entries give eight links. The run and
    // exit buttons come before the header button, unlike their order of creation.
    for (std::size_t i = 1; i < std::size(tab_order); ++i) {
        setTabOrder(tab_order[i - 1], tab_order[i]);
    }
}

// The array index of an action is the number in its object name and the index its click handler
// receives. Separators use up a number too: in the file menu 2 is the separator, so MnuFile1[2]
// stays null and must not be used as an action.
void FrmKAPRONE::Menus_Create() {
    auto item = [this](KanaMenu* menu, const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    auto menu = [this](const char* name, const QString& caption) {
        auto* created = new KanaMenu(caption, this);
        created->setObjectName(QString::fromLatin1(name));
        created->menuAction()->setObjectName(QString::fromLatin1(name));
        menuBar()->addMenu(created);
        return created;
    };
    MnuFile = menu("MnuFile", tr("ﾌｧｲﾙ(&F&ﾊ)"));
    MnuFile1[1] = item(MnuFile, "MnuFile1_1", tr("実行(&X&ｻ)"));
    MnuFile->addSeparator()->setObjectName(QStringLiteral("MnuFile1_2"));
    MnuFile1[3] = item(MnuFile, "MnuFile1_3", tr("終了(&Q&ﾀ)"));
    MnuSearch = menu("MnuSearch", tr("検索(&S&ﾄ)"));
    MnuSearch1[1] = item(MnuSearch, "MnuSearch1_1", tr("ＢＭＰ検索(&B&ｺ)"));
    MnuSearch1[2] = item(MnuSearch, "MnuSearch1_2", tr("MAG検索(&M&ﾓ)"));
    MnuSearch->addSeparator()->setObjectName(QStringLiteral("MnuSearch1_3"));
    MnuSearch1[4] = item(MnuSearch, "MnuSearch1_4", tr("MAGﾍｯﾀﾞ情報(&H&ｸ)"));
    MnuHelp = menu("MnuHelp", tr("ﾍﾙﾌﾟ(&H&ｸ)"));
    MnuHelp1[5] = item(MnuHelp, "MnuHelp1_5", tr("About ... (&A&ﾁ)"));
    for (QMenu* shown : {MnuFile, MnuSearch, MnuHelp}) MenuCaptions_Whole(shown);
    KanaMenuBar_Install(this, menuBar());
}

void FrmKAPRONE::Connections_Create() {
    connect(CmdBMPSearch, &QPushButton::clicked, this, &FrmKAPRONE::CmdBMPSearch_Click);
    connect(CmdMagSearch, &QPushButton::clicked, this, &FrmKAPRONE::CmdMagSearch_Click);
    connect(CmdHeader, &QPushButton::clicked, this, &FrmKAPRONE::CmdHeader_Click);
    connect(CmdRun, &QPushButton::clicked, this, &FrmKAPRONE::CmdRun_Click);
    connect(CmdExit, &QPushButton::clicked, this, &FrmKAPRONE::CmdExit_Click);
    // Enter moves on: from the BMP box to the MAG box, from the MAG box to the run button.
    connect(TxtBMPName, &QLineEdit::returnPressed, TxtMAGName, qOverload<>(&QWidget::setFocus));
    // Moving the focus is all that is needed here: Focus_Changed then has the name checked before
    // the new control counts as reached. qOverload<> picks the setFocus that takes no focus
    // reason.
    connect(TxtMAGName, &QLineEdit::returnPressed, CmdRun, qOverload<>(&QWidget::setFocus));
    // This signal covers the whole application, so it also reports widgets of the dialogs;
    // Control_GotFocus ignores those it does not know.
    connect(qApp, &QApplication::focusChanged, this, &FrmKAPRONE::Focus_Changed);
    connect(MnuFile1[1], &QAction::triggered, this, [this] { MnuFile1_Click(1); });
    connect(MnuFile1[3], &QAction::triggered, this, [this] { MnuFile1_Click(3); });
    connect(MnuSearch1[1], &QAction::triggered, this, [this] { MnuSearch1_Click(1); });
    connect(MnuSearch1[2], &QAction::triggered, this, [this] { MnuSearch1_Click(2); });
    connect(MnuSearch1[4], &QAction::triggered, this, [this] { MnuSearch1_Click(4); });
    connect(MnuHelp1[5], &QAction::triggered, this, [this] { MnuHelp1_Click(5); });
}

void FrmKAPRONE::Form_Load() {
    focus_box_ = NameBox::none;
    shared_.VersionText = QStringLiteral("Version ") + QString::fromLatin1(kVersionNumber);
    LblVer->setText(shared_.VersionText);

    // A directory given in the start options wins over the program's own. It must be settled
    // before IniFile_Locate, which starts from it.
    program_dir_ = options_.program_dir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                  : options_.program_dir;
    ini_file_ = IniFile_Locate(program_dir_);
    const Settings settings = Settings_Read(ini_file_);
    shared_.RunConfirm = settings.RunConfirm;
    // Checks exactly one of the two buttons, so a speed is chosen from the start.
    OptSpeed[settings.LowSpeed ? 1 : 0]->setChecked(true);
    shared_.MachineName = settings.MachineName;
    shared_.UserName = settings.UserName;
    shared_.MemoText = settings.MemoText;
    shared_.MemoInitial = settings.MemoInitial;
    shared_.ImageDisplay = settings.ImageDisplay;

    int error = 0;
    shared_.TempDir = Path_Check(TempDir_Source(), error);

    FontSize_Reset(this);
    Enabled_Update();

    // The search dialog is loaded once, hidden, and keeps its place between searches.
    search_ = std::make_unique<FrmFileSearch2>(shared_, TxtBMPName, TxtMAGName);
}

void FrmKAPRONE::Form_Show() {
    layout()->activate();  // the fixed size with the menu bar, before placing the window
    const QRect screen_area = screen()->geometry();
    const QSize own = size();
    // The offsets of the screen keep this right on a second monitor. For example, a 411 by 310
    // window on a 1920 by 1080 screen at the origin goes to x = 1509 / 3 = 503 and y = 770 / 4 =
    // 192, the remainder being dropped.
    move(screen_area.left() + (screen_area.width() - own.width()) / 3,
         screen_area.top() + (screen_area.height() - own.height()) / 4);
    show();
    // When the focus arrives, Control_GotFocus shows the box's help text and marks the box as
    // pending.
    TxtBMPName->setFocus(Qt::OtherFocusReason);
    activateWindow();
}

void FrmKAPRONE::BmpFile_Open(const QString& name) {
    TxtBMPName->setText(name);
    // Forgets the file handed over before, so that Name_Check below treats the new text like a
    // typed name.
    given_bmp_.clear();
    // Name_Check works on the box named here, wherever the focus is at the moment.
    focus_box_ = NameBox::bmp;
    QString mag_name;
    if (Name_TakenAsGiven(name, options_.syntax)) {
        given_bmp_ = name;
        bmp_file_name_ = name;
        mag_name = Mag_NameBeside(name, options_.syntax);
    } else {
        bool searched = false;
        // Goes no further after an input error, after a search, which has dealt with the box
        // itself, or when there is no name to derive a MAG name from. The MAG box is then left
        // alone here.
        if (Name_Check(searched) != 0 || searched || bmp_file_name_.isEmpty()) return;
        mag_name = Mag_NameOf(bmp_file_name_);
    }
    // The name is checked: leaving the box does not check it again.
    focus_box_ = NameBox::none;
    TxtMAGName->setText(mag_name);
    TxtMAGName->setFocus(Qt::OtherFocusReason);
}

void FrmKAPRONE::MagFile_Open(const QString& name) {
    TxtMAGName->setText(name);
    given_mag_ = name;
    // Set directly because no check may follow: if the box already has the focus, no focus change
    // occurs and focus_box_ stays none. Otherwise the check on leaving finds the text equal to
    // given_mag_ and stores the same name again.
    mag_file_name_ = name;
    focus_box_ = NameBox::none;
    TxtMAGName->setFocus(Qt::OtherFocusReason);
}

// The window is hidden while the search dialog stands in for it, so the visibility test also turns
// away drops that arrive during a search.
void FrmKAPRONE::Files_Dropped(const QList<QUrl>& urls) {
    // The drop is over by now; the window may have begun a run or a search meanwhile.
    if (busy_ || !isVisible() || ending_signal_ != 0) return;
    const DropChoice choice = Drop_Choose(urls);
    switch (choice.kind) {
        case DropChoice::Kind::refused:
            Msg_Box(this, choice.reason, tr("入力エラー"), MsgButtons::ok, MsgIcon::exclamation);
            return;
        case DropChoice::Kind::mag:
            MagFile_Open(choice.path);
            return;
        case DropChoice::Kind::picture:
            BmpFile_Open(choice.path);
            return;
    }
}

// The source is kept as a plain pointer and not owned, so it must stay alive as long as
// Ending_Check may be called. With no source attached, Ending_Check has nothing to poll.
void FrmKAPRONE::EndingSignals_Attach(EndingSignals* source) {
    ending_signals_ = source;
    connect(source, &EndingSignals::Arrived, this, &FrmKAPRONE::End_BySignal);
}

// The first signal wins; a later one changes neither the stored number nor the exit status. Signal
// 15, for example, gives status 128 + 15 = 143.
void FrmKAPRONE::End_BySignal(int signal) {
    if (ending_signal_ != 0) return;
    // Stored before the loops are told to end, because the loop in Search_Open tests it as soon as
    // its exec returns.
    ending_signal_ = signal;
    // Every loop returns: a dialog's, the search's and the window's own. A low-speed run
    // asks Ending_Check at its next step and unwinds first.
    QCoreApplication::exit(128 + signal);
}

// ending_signal_ is set only in End_BySignal, so a signal found by Poll reaches the return value
// through the Arrived connection. That is why the field is read again after the poll.
int FrmKAPRONE::Ending_Check() {
    if (ending_signal_ == 0 && ending_signals_) ending_signals_->Poll();
    return ending_signal_;
}

bool FrmKAPRONE::HighSpeed() const {
    return OptSpeed[0]->isChecked();
}

void FrmKAPRONE::Enabled_Update() {
    const bool idle = !busy_;
    // The order in which the run disables and enables them.
    for (QWidget* control :
         {static_cast<QWidget*>(TxtBMPName), static_cast<QWidget*>(CmdBMPSearch),
          static_cast<QWidget*>(TxtMAGName), static_cast<QWidget*>(CmdMagSearch),
          static_cast<QWidget*>(CmdHeader), static_cast<QWidget*>(CmdRun),
          static_cast<QWidget*>(CmdExit), static_cast<QWidget*>(FraSpeed),
          static_cast<QWidget*>(OptSpeed[0]), static_cast<QWidget*>(OptSpeed[1])}) {
        // The speed buttons are disabled in their own right as well as through FraSpeed, so
        // enabling the frame alone would not bring them back.
        control->setEnabled(idle);
    }
    // No second run, no header dialog and no exit in the middle of a conversion.
    for (QAction* item :
         {MnuFile1[1], MnuFile1[3], MnuSearch1[1], MnuSearch1[2], MnuSearch1[4], MnuHelp1[5]}) {
        item->setEnabled(idle);
    }
}

void FrmKAPRONE::Busy_Set(bool busy) {
    // Must change before the controls do: disabling the one with the focus makes Qt move the
    // focus, and Focus_Changed has to see the run already in order to ignore that move.
    busy_ = busy;
    if (busy_) LblMessage->hide();
    Enabled_Update();
}

void FrmKAPRONE::Message_Show(const QString& text) {
    LblMessage->setText(text);
    // Busy_Set(true) hides the label and Busy_Set(false) does not bring it back, so the text alone
    // would stay invisible after a run.
    LblMessage->show();
}

void FrmKAPRONE::Counter_Begin() {
    PicCounter->show();
    PicCounter->Counter_Clear();
}

void FrmKAPRONE::Counter_Point(double fraction) {
    PicCounter->Counter_Draw(fraction);
    // Bar and text are fed from the same fraction, so the two cannot disagree.
    LblCounter->setText(Counter_Text(fraction));
}

void FrmKAPRONE::Counter_End() {
    PicCounter->Counter_Clear();
    PicCounter->hide();
    LblCounter->clear();
}

void FrmKAPRONE::Pointer_Wait(bool wait) {
    if (wait) {
        setCursor(Qt::WaitCursor);
    } else {
        // Gives up the window's own cursor instead of setting an arrow, so the inherited or
        // default pointer applies again.
        unsetCursor();
    }
}

void FrmKAPRONE::Names_Clear() {
    TxtBMPName->clear();
    TxtMAGName->clear();
    // The handed-over texts go with the boxes; otherwise typing the same text later would count as
    // the handed file and skip the completion.
    given_bmp_.clear();
    given_mag_.clear();
}

void FrmKAPRONE::BmpBox_Focus() {
    TxtBMPName->setFocus(Qt::OtherFocusReason);
}

void FrmKAPRONE::MagBox_Focus() {
    TxtMAGName->setFocus(Qt::OtherFocusReason);
}

// Does nothing during a run, when focus moves come from controls being disabled and not from the
// user.
void FrmKAPRONE::Focus_Changed(QWidget* old_widget, QWidget* new_widget) {
    if (busy_) return;
    // A search button leaves the pending box as it is, so the mark is dropped on leaving the
    // button. Going from the BMP box to its search button checks the name once; going on to the
    // MAG box then does not check it again.
    if (old_widget == CmdBMPSearch || old_widget == CmdMagSearch) focus_box_ = NameBox::none;
    // The new widget is null when the focus leaves the application. The pending box stays pending
    // then, and its check comes when a control with a checking rule next gets the focus.
    if (new_widget) Control_GotFocus(new_widget);
}

// Works in a fixed order: check the pending box, show the help text, then record the new state.
// Recording it earlier would make Name_Check look at the newly reached box instead of the one just
// left.
void FrmKAPRONE::Control_GotFocus(QWidget* widget) {
    FocusRule rule{};
    if (widget == TxtBMPName) {
        rule = {true, kHelpBmpName, NameBox::bmp};
    } else if (widget == TxtMAGName) {
        rule = {true, kHelpMagName, NameBox::mag};
    } else if (widget == CmdBMPSearch) {
        rule = {true, kHelpBmpSearch, std::nullopt};
    } else if (widget == CmdMagSearch) {
        rule = {true, kHelpMagSearch, std::nullopt};
    } else if (widget == CmdHeader) {
        rule = {true, kHelpHeader, NameBox::none};
    } else if (widget == CmdRun) {
        rule = {true, kHelpRun, NameBox::none};
    } else if (widget == CmdExit) {
        // The only rule without a check, so an unfinished name raises no error message on the way
        // to the exit button.
        rule = {false, kHelpExit, NameBox::none};
    } else {
        // Speed buttons and widgets of other windows end up here with focus_box_ untouched. Going
        // from the BMP box to a speed button checks nothing; the check follows when, say, the run
        // button gets the focus.
        return;
    }
    if (rule.check && focus_box_ != NameBox::none) {
        // On an error Name_Check has already put the focus back into the box, so the help text and
        // state of this control must not overwrite those of the box.
        if (Name_Check() != 0) return;
        // A search opened by the check has given the focus back to its name box, whose
        // own handler has run: this control no longer has the focus.
        if (QApplication::focusWidget() != widget) return;
    }
    LblMessage->setText(tr(rule.help));
    if (rule.focus_box) focus_box_ = *rule.focus_box;
    // Selects the whole name, so that typing replaces it.
    if (auto* box = qobject_cast<QLineEdit*>(widget)) box->selectAll();
}

int FrmKAPRONE::Name_Check() {
    bool searched = false;
    return Name_Check(searched);
}

// Returns 1 only for a wrong name; an opened search still counts as 0 and is told through
// `searched`. That flag is only ever set to true here, so the caller must start it at false.
int FrmKAPRONE::Name_Check(bool& searched) {
    // No box is pending: this is no error, and the names found by earlier checks stay as they are.
    if (focus_box_ != NameBox::bmp && focus_box_ != NameBox::mag) return 0;
    const bool bmp = focus_box_ == NameBox::bmp;
    QLineEdit* box = bmp ? TxtBMPName : TxtMAGName;
    QString& file_name = bmp ? bmp_file_name_ : mag_file_name_;

    const NameKind kind = bmp ? NameKind::bmp : NameKind::mag;
    // A file handed to the program is named as it stands while its text is in the box; a
    // search asked for opens in its directory, and the box keeps it unless one is chosen.
    const QString& given = bmp ? given_bmp_ : given_mag_;
    // The comparison is what ends the special treatment: after one changed character the text no
    // longer matches and goes through Name_Complete like any typed name.
    if (!given.isEmpty() && box->text() == given) {
        file_name = given;
        if (search_requested_) {
            searched = true;
            // The completion serves only to get the drive, directory and pattern for the dialog;
            // its completed name is not used, so the box and file_name keep the given text.
            Search_OpenAt(Name_Complete(given, kind, options_.syntax).parts,
                          bmp ? SearchMode::bmp : SearchMode::mag);
        }
        return 0;
    }
    const NameCheckResult result = Name_Complete(box->text(), kind, options_.syntax);
    file_name = result.name;
    if (result.error) {
        Msg_Box(this, tr("ファイル名の指定に誤りがあります。"), tr("入力エラー"), MsgButtons::ok,
                MsgIcon::exclamation);
        // Cleared before the focus moves. With the box still pending, its arrival handler would
        // check the same wrong text again and repeat the message.
        focus_box_ = NameBox::none;
        box->setFocus(Qt::OtherFocusReason);
        return 1;
    }
    // Shows the user the completed name; an empty result leaves the box untouched.
    if (!result.name.isEmpty()) box->setText(result.name);
    // A search has two causes, the typed name itself or a search button pressed beforehand. Both
    // meet in this flag, which Search_Open clears.
    if (result.search) search_requested_ = true;
    if (search_requested_) {
        searched = true;
        Search_OpenAt(result.parts, bmp ? SearchMode::bmp : SearchMode::mag);
    }
    return 0;
}

void FrmKAPRONE::Search_OpenAt(const PathParts& parts, SearchMode mode) {
    search_drive_ = parts.drive;
    search_dir_ = parts.directory;
    search_pattern_ = parts.file;
    Search_Open(mode);
}

void FrmKAPRONE::Search_Open(SearchMode mode) {
    // Hiding and showing the windows moves the focus; with no box pending, those moves start no
    // further check.
    focus_box_ = NameBox::none;
    // Sent before the plan replaces search_pattern_, so receivers still read the pattern as
    // requested.
    emit Search_Opened(mode);
    const SearchPlan plan = Search_Plan(mode, search_drive_, search_dir_, search_pattern_,
                                        search_->Drives(), options_.syntax);
    search_pattern_ = plan.pattern;
    // If the dialog cannot be prepared for the planned place, the main window stays visible and
    // only the message appears.
    if (!search_->Search_Prepare(plan)) {
        Msg_Box(this, Drive_InvalidText(), Drive_ErrorTitle(), MsgButtons::ok,
                MsgIcon::exclamation);
    } else {
        // The dialog stands in for the main window until it reports that it has closed;
        // its events run in this loop.
        shared_.SearchState = SearchPhase::open;
        QEventLoop wait;
        // Connected before the dialog is shown, so that an early close is not missed. The state is
        // also tested before the loop is entered and after each return, so only a closed dialog or
        // an ending signal gets past it. The connection ends with the local loop object.
        connect(search_.get(), &FrmFileSearch2::Search_Closed, &wait, &QEventLoop::quit);
        hide();
        search_->Form_Show();
        // A signal that ends the program ends this loop as well.
        while (shared_.SearchState != SearchPhase::closed && ending_signal_ == 0) wait.exec();
        // Needed for the ending signal, which can leave the loop while the dialog is still on the
        // screen.
        search_->hide();
        show();
        activateWindow();
    }
    // Cleared whether the dialog ran or was refused; left set, it would make the next check of a
    // name box open a search again.
    search_requested_ = false;
    (mode == SearchMode::mag ? TxtMAGName : TxtBMPName)->setFocus(Qt::OtherFocusReason);
}

void FrmKAPRONE::CmdBMPSearch_Click() {
    search_requested_ = true;
    // Names the box explicitly, because the menu item can call this while the focus is somewhere
    // else or nothing is pending.
    focus_box_ = NameBox::bmp;
    Name_Check();
}

void FrmKAPRONE::CmdMagSearch_Click() {
    search_requested_ = true;
    focus_box_ = NameBox::mag;
    Name_Check();
}

void FrmKAPRONE::CmdHeader_Click() {
    if (busy_) return;
    // The dialog lives only for this call. It holds shared_ by reference, so entries that are to
    // outlast it have to be stored there.
    FrmHeader header(this, shared_);
    header.exec();
}

void FrmKAPRONE::CmdRun_Click() {
    if (busy_) return;
    driver_->CmdRun_Click();
}

void FrmKAPRONE::CmdExit_Click() {
    if (busy_) return;
    // Goes through closeEvent like the title bar's close button, so both ways out unload the
    // search dialog.
    close();
}

void FrmKAPRONE::MnuFile1_Click(int index) {
    if (index == 1) CmdRun_Click();
    if (index == 3) CmdExit_Click();
}

void FrmKAPRONE::MnuSearch1_Click(int index) {
    // The two search handlers have no busy test of their own, so this one keeps a menu call from
    // opening a search during a run.
    if (busy_) return;
    if (index == 1) CmdBMPSearch_Click();
    if (index == 2) CmdMagSearch_Click();
    if (index == 4) CmdHeader_Click();
}

void FrmKAPRONE::MnuHelp1_Click(int index) {
    if (busy_ || index != 5) return;
    FrmAbout about(this, shared_.VersionText);
    about.exec();
}

void FrmKAPRONE::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // Enabled_Update cannot disable the title bar's close button, so a close request during a
        // run is refused here.
        event->ignore();
        return;
    }
    event->accept();
    // The hidden search dialog goes with the main window, so that the program ends.
    search_->Form_Unload();
}

}  // namespace wkaprone
