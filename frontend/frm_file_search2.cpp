#include "frm_file_search2.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <algorithm>

#include "access_keys.hpp"
#include "controls.hpp"
#include "file_search.hpp"
#include "message_box.hpp"
#include "run_source.hpp"

namespace wkaprone {
namespace {

// Outer size of the dialog, in twips.
constexpr int kFormWidth = 6324;
constexpr int kFormHeight = 5172;

const QString kIndent = QStringLiteral("  ");

// Alt + the katakana access key of the button's caption clicks it, like its letter does.
void KanaKey_Install(QWidget* window, QPushButton* button) {
    QShortcut* shortcut = KanaShortcut_Create(window, button->text());
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled()) button->click();
    });
}

bool Is_Enter(QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The directories from the root down to `path`: "/", "/a", "/a/b".
QStringList Path_Ancestors(const QString& path) {
    // The loop adds the directory itself before climbing, so the root alone gives one entry;
    // prepending turns the climb /a/b, /a, / into root-first order.
    QStringList ancestors;
    QDir dir(path);
    do {
        ancestors.prepend(dir.absolutePath());
    } while (dir.cdUp());
    return ancestors;
}

}  // namespace

FrmFileSearch2::FrmFileSearch2(SharedValues& shared, QLineEdit* bmp_box, QLineEdit* mag_box)
    : shared_(shared), bmp_box_(bmp_box), mag_box_(mag_box), drives_(Drive_Entries()) {
    setObjectName(QStringLiteral("FrmFileSearch2"));
    setWindowTitle(tr("検索"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    Controls_Create();
    FontSize_Reset(this);
    Lists_Arrange();
    Design_Keep();
    Connections_Create();
    EnterKey_Install(this);

    // The lists start on the current drive and directory.
    DirListBox_PathSet(QDir::currentPath());
    Drives_Set(drives_);

    const QRect screen_area = screen()->geometry();
    move(screen_area.left() + (screen_area.width() - width()) / 2,
         screen_area.top() + (screen_area.height() - height()) / 2);
}

void FrmFileSearch2::Controls_Create() {
    const TwipsScale twips(logicalDpiX());
    resize(twips(0, 0, kFormWidth, kFormHeight).size());

    DriveListBox = Control_Create<QComboBox>(this, "DriveListBox", twips(0, 0, 2652, 360));
    DirListBox = Control_Create<QListWidget>(this, "DirListBox", twips(0, 336, 2652, 1464));
    FileListBox = Control_Create<QListWidget>(this, "FileListBox", twips(2640, 0, 1692, 1872));
    CmdRet = Control_Create<QPushButton>(this, "CmdRet", twips(4680, 48, 1332, 348));
    CmdRet->setText(tr("選択(&S&ﾄ)"));
    CmdRet->setAutoDefault(false);
    CmdExit = Control_Create<QPushButton>(this, "CmdExit", twips(4680, 480, 1332, 348));
    CmdExit->setText(tr("取消(&Q&ﾀ)"));
    CmdExit->setAutoDefault(false);
    ChkDraw = Control_Create<QCheckBox>(this, "ChkDraw", twips(4560, 960, 1572, 264));
    ChkDraw->setText(tr("画像の表示"));
    LblBMPData = Control_Create<QLabel>(this, "LblBMPData", twips(4440, 1296, 1812, 540));
    LblBMPData->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    data_size_ = LblBMPData->size();
    ImgBMP = Control_Create<QLabel>(this, "ImgBMP", twips(0, 2112, 372, 396));
    ImgBMP->setScaledContents(true);
    ImgBMP->hide();
    Frame_KeepWhole(DirListBox);
    Frame_KeepWhole(FileListBox);
    // A data line grown beyond its two lines stays readable over the picture.
    LblBMPData->raise();

    QWidget* tab_order[] = {DriveListBox, DirListBox, FileListBox, CmdRet, CmdExit, ChkDraw};
    for (std::size_t i = 1; i < std::size(tab_order); ++i) {
        setTabOrder(tab_order[i - 1], tab_order[i]);
    }
}

// Fits the lists together from their actual sizes. With a file list 125 pixels high and a drive
// list 24 high, the directory list becomes 101 high and starts at 24, so it begins right under the
// drive list and ends level with the file list. The picture gets what is left below.
void FrmFileSearch2::Lists_Arrange() {
    const int lists_height = FileListBox->height();
    FileListBox->move(DriveListBox->width(), 0);
    DirListBox->resize(DirListBox->width(), lists_height - DriveListBox->height());
    DirListBox->move(0, lists_height - DirListBox->height());
    ImgBMP->setGeometry(0, lists_height, width(), height() - lists_height);
}

void FrmFileSearch2::Design_Keep() {
    design_size_ = size();
    design_drive_ = DriveListBox->geometry();
    design_dir_ = DirListBox->geometry();
    design_file_ = FileListBox->geometry();
    for (QWidget* control : {static_cast<QWidget*>(CmdRet), static_cast<QWidget*>(CmdExit),
                             static_cast<QWidget*>(ChkDraw), static_cast<QWidget*>(LblBMPData)})
        design_right_.emplace_back(control, control->pos());
}

void FrmFileSearch2::Layout_Follow() {
    const int wider = std::max(0, width() - design_size_.width());
    const int taller = std::max(0, height() - design_size_.height()) / 2;
    // The directory list and the file list share the width between them.
    const int dirs_wider = wider / 2;
    DriveListBox->setGeometry(design_drive_.adjusted(0, 0, dirs_wider, 0));
    DirListBox->setGeometry(design_dir_.adjusted(0, 0, dirs_wider, taller));
    FileListBox->setGeometry(
        design_file_.translated(dirs_wider, 0).adjusted(0, 0, wider - dirs_wider, taller));
    for (const auto& [control, place] : design_right_) control->move(place + QPoint(wider, 0));
    if (!preview_shown_) {
        const int lists_height = FileListBox->height();
        ImgBMP->setGeometry(0, lists_height, width(), std::max(0, height() - lists_height));
    }
}

void FrmFileSearch2::Connections_Create() {
    connect(DriveListBox, &QComboBox::currentIndexChanged, this,
            &FrmFileSearch2::DriveListBox_Change);
    connect(DirListBox, &QListWidget::itemDoubleClicked, this, &FrmFileSearch2::DirListBox_Open);
    // Only a selection (a click, the arrow keys, a typed name) chooses a file. The list
    // marks its first entry as current when it gets the focus, which chooses nothing.
    connect(FileListBox, &QListWidget::itemSelectionChanged, this,
            &FrmFileSearch2::FileListBox_Click);
    connect(FileListBox, &QListWidget::itemDoubleClicked, this, &FrmFileSearch2::CmdRet_Click);
    connect(CmdRet, &QPushButton::clicked, this, &FrmFileSearch2::CmdRet_Click);
    connect(CmdExit, &QPushButton::clicked, this, &FrmFileSearch2::CmdExit_Click);
    connect(ChkDraw, &QCheckBox::clicked, this, &FrmFileSearch2::ChkDraw_Click);
    DirListBox->installEventFilter(this);
    FileListBox->installEventFilter(this);
    KanaKey_Install(this, CmdRet);
    KanaKey_Install(this, CmdExit);
}

void FrmFileSearch2::Drives_Set(const QStringList& drives) {
    drives_ = drives;
    last_drive_ = Drive_Of(dir_path_, drives_);
    // Emptying and refilling the box would otherwise emit index changes, and DriveListBox_Change
    // would move the directory list. A last drive missing from the list gives index -1, which
    // shows no entry.
    const QSignalBlocker block(DriveListBox);
    DriveListBox->clear();
    DriveListBox->addItems(drives_);
    DriveListBox->setCurrentIndex(static_cast<int>(drives_.indexOf(last_drive_)));
}

// Applies the plan in an order that matters. The tag is set early since DirListBox_PathSet asks
// BmpMode whether to disable the select button. The drive goes before the path, because its change
// moves the current directory against which a relative path is resolved. A drive error returns
// false with caption, tag and button already changed but the lists untouched.
bool FrmFileSearch2::Search_Prepare(const SearchPlan& plan) {
    setWindowTitle(plan.caption);
    tag_ = plan.tag;
    CmdRet->setEnabled(plan.ret_enabled);
    if (plan.drive_error) return false;
    if (plan.drive_index >= 0) {
        {
            const QSignalBlocker block(DriveListBox);
            DriveListBox->setCurrentIndex(plan.drive_index);
        }
        // Called directly because the signal is blocked, and because choosing an index that is
        // already current would emit nothing and leave the directory unchanged.
        DriveListBox_Change(plan.drive_index);
    }
    // A directory that does not exist leaves the lists where they are.
    if (!plan.path.isEmpty()) DirListBox_PathSet(plan.path);
    // The directory change above filled the file list with the previous pattern, or did not run at
    // all, so the list is filled again.
    pattern_ = plan.pattern;
    FileListBox_Fill();
    return true;
}

void FrmFileSearch2::Form_Show() {
    show();
    activateWindow();
    emit Search_Shown();
}

void FrmFileSearch2::Form_Unload() {
    // Must be set before close(), or closeEvent would refuse it. Ending an open search first
    // releases the loop that waits for Search_Closed.
    unloading_ = true;
    if (shared_.SearchState != SearchPhase::closed) Search_End();
    close();
}

bool FrmFileSearch2::BmpMode() const {
    return tag_ != QStringLiteral("1");
}

void FrmFileSearch2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Form_Activate();
}

// Brings the check box in line with the shared value, where non-zero means on. setChecked emits no
// clicked signal, so ChkDraw_Click is called by hand. With nothing to change, the early return
// leaves the focus alone.
void FrmFileSearch2::Form_Activate() {
    const bool on = shared_.ImageDisplay != 0;
    if (ChkDraw->isChecked() == on) return;
    ChkDraw->setChecked(on);
    ChkDraw_Click();
}

void FrmFileSearch2::closeEvent(QCloseEvent* event) {
    if (unloading_) {
        event->accept();
        return;
    }
    // The title bar's close button cancels the search; the dialog stays loaded.
    event->ignore();
    if (isVisible()) CmdExit_Click();
}

void FrmFileSearch2::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout_Follow();
    if (height() <= FileListBox->height() || !preview_shown_) return;
    Picture_Fit();
}

// Makes Enter act like a double-click on a list entry. The key is consumed even when nothing is
// chosen, so the list itself never sees it.
bool FrmFileSearch2::eventFilter(QObject* watched, QEvent* event) {
    if (!Is_Enter(event)) return QWidget::eventFilter(watched, event);
    if (watched == DirListBox) {
        if (DirListBox->currentItem()) DirListBox_Open(DirListBox->currentItem());
        return true;
    }
    if (watched == FileListBox) {
        if (!SelectedFile().isEmpty()) CmdRet_Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FrmFileSearch2::DriveListBox_Change(int index) {
    if (index < 0) return;
    const QString drive = DriveListBox->itemText(index);
    if (DirListBox_PathSet(drive)) {
        last_drive_ = drive;
        return;
    }
    Msg_Box(this, Drive_ErrorText(drive), Drive_ErrorTitle(), MsgButtons::ok, MsgIcon::exclamation);
    const QSignalBlocker block(DriveListBox);
    DriveListBox->setCurrentIndex(DriveListBox->findText(last_drive_));
}

// Resolves a relative path against the process's current directory: with /a/b current, ../c
// becomes /a/c. The test comes before any change, so a false return leaves the path, the lists and
// the current directory as they were.
bool FrmFileSearch2::DirListBox_PathSet(const QString& path) {
    const QDir dir(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    if (!dir.exists() || !dir.isReadable()) return false;
    dir_path_ = dir.absolutePath();
    DirListBox_Fill();
    // The directory list changed: the current directory and the file list follow it,
    // and a BMP file has to be clicked again before it can be selected.
    QDir::setCurrent(dir_path_);
    file_path_ = dir_path_;
    FileListBox_Fill();
    if (BmpMode()) CmdRet->setEnabled(false);
    return true;
}

// Lists the ancestors, each indented two spaces more, then the subdirectories one level deeper.
// For /a/b the rows are "/", "a" after two spaces and "b" after four, and the children follow
// after six. The full path of each row is kept in UserRole, as the shown text is only a name.
void FrmFileSearch2::DirListBox_Fill() {
    DirListBox->clear();
    const QStringList ancestors = Path_Ancestors(dir_path_);
    QString indent;
    for (const QString& ancestor : ancestors) {
        const QString name = QDir(ancestor).dirName();
        auto* item = new QListWidgetItem(indent + (name.isEmpty() ? ancestor : name), DirListBox);
        item->setData(Qt::UserRole, ancestor);
        item->setToolTip(ancestor);
        indent += kIndent;
    }
    // Done before the children are added, while the last row is still the open directory.
    DirListBox->setCurrentRow(DirListBox->count() - 1);
    const QDir dir(dir_path_);
    const QStringList names =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(indent + name, DirListBox);
        item->setData(Qt::UserRole, dir.absoluteFilePath(name));
        item->setToolTip(dir.absoluteFilePath(name));
    }
}

void FrmFileSearch2::DirListBox_Open(QListWidgetItem* item) {
    // toString makes a string of its own before the call, which clears the list and deletes the
    // item.
    if (item) DirListBox_PathSet(item->data(Qt::UserRole).toString());
}

void FrmFileSearch2::FileListBox_Fill() {
    const QSignalBlocker block(FileListBox);
    FileListBox->clear();
    // A pattern such as *.bmp;*.dib gives two filters. An empty pattern gives none, and QDir then
    // lists all files.
    const QStringList filters = pattern_.split(QChar(';'), Qt::SkipEmptyParts);
    const QStringList names =
        QDir(file_path_).entryList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        // The list is narrower than most names: the tooltip shows the whole one.
        auto* item = new QListWidgetItem(name, FileListBox);
        item->setToolTip(name);
    }
    FileListBox->setCurrentRow(-1);
    // A new list has no file chosen: nothing of the last one may stay on show.
    Picture_Clear();
}

void FrmFileSearch2::FileListBox_Click() {
    if (SelectedFile().isEmpty()) {
        // The selection was taken back (Ctrl and a click): the file is no longer chosen.
        if (BmpMode()) CmdRet->setEnabled(false);
        Picture_Clear();
        return;
    }
    CmdRet->setEnabled(true);
    Picture_Show();
}

QString FrmFileSearch2::SelectedFile() const {
    const QList<QListWidgetItem*> items = FileListBox->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

// In BMP mode the MAG name is derived from the chosen file and both boxes are written; MAG mode
// leaves the BMP box untouched.
void FrmFileSearch2::CmdRet_Click() {
    const QString full_name = Full_Name(file_path_, SelectedFile());
    if (BmpMode()) {
        bmp_box_->setText(full_name);
        mag_box_->setText(Mag_NameOf(full_name));
    } else {
        mag_box_->setText(full_name);
    }
    Search_End();
}

void FrmFileSearch2::CmdExit_Click() {
    Search_End();
}

// The common end of a selection, a cancel and an unload. The state is set before the signal
// because the main window tests it when its wait loop quits.
void FrmFileSearch2::Search_End() {
    shared_.ImageDisplay = ChkDraw->isChecked() ? 1 : 0;
    shared_.SearchState = SearchPhase::closed;
    emit Search_Closed();
}

void FrmFileSearch2::ChkDraw_Click() {
    shared_.ImageDisplay = ChkDraw->isChecked() ? 1 : 0;
    if (!ChkDraw->isChecked()) {
        Preview_Hide();
    } else if (!SelectedFile().isEmpty()) {
        Picture_Show();
    }
    QWidget* next = FileListBox->count() > 0  ? static_cast<QWidget*>(FileListBox)
                    : DirListBox->count() > 0 ? static_cast<QWidget*>(DirListBox)
                                              : static_cast<QWidget*>(DriveListBox);
    next->setFocus(Qt::OtherFocusReason);
}

// The flag must follow the label's visibility, as resizeEvent relies on it to decide whether there
// is a picture to fit.
void FrmFileSearch2::Preview_Hide() {
    ImgBMP->hide();
    preview_shown_ = false;
}

void FrmFileSearch2::Picture_Clear() {
    LblBMPData_Show(QString());
    Preview_Hide();
    ImgBMP->clear();
}

void FrmFileSearch2::LblBMPData_Show(const QString& line, const QString& note) {
    // The label is narrow and two lines high. A line wider than the label goes on after
    // a "×" on the next line, so no number is ever cut; the label grows where a number
    // alone is wider than it or more lines are needed (a large font).
    const QChar times(u'×');
    QStringList pieces = line.split(times);
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) pieces[i] += times;
    const QFontMetrics metrics = LblBMPData->fontMetrics();
    QStringList lines;
    QString current;
    for (const QString& piece : pieces) {
        if (!current.isEmpty() && metrics.horizontalAdvance(current + piece) > data_size_.width()) {
            lines << current;
            current.clear();
        }
        current += piece;
    }
    if (!current.isEmpty()) lines << current;
    // Each line of the note is broken between characters where it is wider than the label.
    for (const QString& note_line : note.split(QChar('\n'), Qt::SkipEmptyParts)) {
        current.clear();
        for (const QChar c : note_line) {
            if (!current.isEmpty() && metrics.horizontalAdvance(current + c) > data_size_.width()) {
                lines << current;
                current.clear();
            }
            current += c;
        }
        lines << current;
    }
    const QString text = lines.join(QChar('\n'));
    LblBMPData->setText(text);
    LblBMPData->resize(data_size_.expandedTo(metrics.size(0, text)));
}

void FrmFileSearch2::Picture_Show() {
    const QString file = SelectedFile();
    if (file.isEmpty()) return;
    const QString full_name = Full_Name(dir_path_, file);
    const bool bmp = BmpMode();
    PictureData facts = bmp ? Bmp_HeaderRead(full_name) : Mag_HeaderRead(full_name);
    // A BMP file's note says what a run makes of it, the picture layer's reading included.
    if (bmp) facts.refusal = RunSource_Refusal(full_name);
    LblBMPData_Show(Picture_DataText(facts), Picture_RefusalText(facts.refusal));
    if (!ChkDraw->isChecked()) return;
    Preview_Hide();
    // A BMP file that a run converts is drawn as the run takes it, whatever its kind.
    if (bmp ? facts.refusal != korumi::Error::none : !facts.readable) return;
    // A file whose picture cannot be loaded shows none, without a message.
    const QImage image = bmp ? Bmp_ImageLoad(full_name) : Mag_ImageLoad(full_name);
    if (image.isNull()) return;
    picture_size_ = image.size();
    Picture_Fit();
    ImgBMP->setPixmap(QPixmap::fromImage(image));
    ImgBMP->show();
    preview_shown_ = true;
}

void FrmFileSearch2::Picture_Fit() {
    const int lists_height = FileListBox->height();
    const QSize area(width(), height() - lists_height);
    // The qualified name reaches the free function; unqualified, the member of the same name would
    // hide it.
    ImgBMP->setGeometry(QRect(QPoint(0, lists_height), wkaprone::Picture_Fit(picture_size_, area)));
}

}  // namespace wkaprone
