// FrmFileSearch2, the file search dialog: a drive list, a directory list and a file list
// to pick the BMP file to convert (with its data and picture) or the MAG file to write.
// It is made once, hidden, with the main window and only shown and hidden afterwards, so
// it keeps its drive, directory and list positions from one search to the next.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

#include "module.hpp"
#include "picture_show.hpp"
#include "shared_values.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace wkaprone {

struct SearchPlan;

class FrmFileSearch2 : public QWidget {
    Q_OBJECT

public:
    // The dialog writes the chosen names into the main window's two name boxes and
    // keeps ImageDisplay and SearchState in the shared values.
    FrmFileSearch2(SharedValues& shared, QLineEdit* bmp_box, QLineEdit* mag_box);

    // Fills the drive list with other root paths than the mounted volumes; the current
    // drive is the one holding the directory list's path.
    void Drives_Set(const QStringList& drives);

    // Steps of a search that the dialog does itself: caption, tag, select button, drive
    // (false when the drive given is not in the list), directory and pattern.
    bool Search_Prepare(const SearchPlan& plan);

    // Closes the dialog for good when the main window closes; a search still waiting
    // ends as cancelled.
    void Form_Unload();

    // Shows the dialog for a prepared search.
    void Form_Show();

    const QString& Tag() const { return tag_; }  // "0" BMP mode, "1" MAG mode
    const QStringList& Drives() const { return drives_; }
    const QString& LastDrive() const { return last_drive_; }
    const QString& Path() const { return dir_path_; }       // DirListBox
    const QString& FilePath() const { return file_path_; }  // FileListBox
    const QString& Pattern() const { return pattern_; }     // FileListBox
    bool PreviewShown() const { return preview_shown_; }

    void CmdRet_Click();
    void CmdExit_Click();
    void ChkDraw_Click();
    void Picture_Show();
    void Picture_Fit();

signals:
    // The dialog is up, the search waits for it.
    void Search_Shown();
    // SearchState has become closed.
    void Search_Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Controls_Create();
    void Lists_Arrange();
    // Keeps the arranged places as the design the window's size is measured against.
    void Design_Keep();
    // The lists follow the window's size: they take all the width and half the height it
    // has beyond its design size, so long names show whole; the buttons, the check box
    // and the data line stay at the right edge, the picture area below the lists. A window
    // smaller than the design keeps the design's places.
    void Layout_Follow();
    void Connections_Create();
    void Form_Activate();
    bool BmpMode() const;
    void Search_End();

    void DriveListBox_Change(int index);
    bool DirListBox_PathSet(const QString& path);
    void DirListBox_Fill();
    void DirListBox_Open(QListWidgetItem* item);
    void FileListBox_Fill();
    void FileListBox_Click();
    QString SelectedFile() const;
    void Preview_Hide();
    // Empties the data line and takes the picture away.
    void Picture_Clear();
    // Shows a picture's data line on LblBMPData, broken where the label is too narrow, and
    // under it the note of a file that cannot be converted.
    void LblBMPData_Show(const QString& line, const QString& note = QString());

    SharedValues& shared_;
    QLineEdit* bmp_box_;
    QLineEdit* mag_box_;
    QStringList drives_;
    QString tag_;
    QString last_drive_;
    QString dir_path_;
    QString file_path_;
    QString pattern_ = QStringLiteral("*.bmp");
    bool preview_shown_ = false;
    bool unloading_ = false;
    QSize picture_size_;
    QSize data_size_;  // LblBMPData as designed; it only grows for a line that needs it
    QSize design_size_;
    QRect design_drive_;
    QRect design_dir_;
    QRect design_file_;
    std::vector<std::pair<QWidget*, QPoint>> design_right_;  // the controls right of the lists

    QComboBox* DriveListBox = nullptr;
    QListWidget* DirListBox = nullptr;
    QListWidget* FileListBox = nullptr;
    QPushButton* CmdRet = nullptr;
    QPushButton* CmdExit = nullptr;
    QCheckBox* ChkDraw = nullptr;
    QLabel* LblBMPData = nullptr;
    QLabel* ImgBMP = nullptr;
};

}  // namespace wkaprone
