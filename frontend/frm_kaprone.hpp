// FrmKAPRONE, the main window: the two name boxes, the speed option, the buttons and
// menus, the help line, and the program's start-up.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <memory>

#include "file_search.hpp"
#include "module.hpp"
#include "name_check.hpp"
#include "shared_values.hpp"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace wkaprone {

class ConversionDriver;
class CounterBox;
class EndingSignals;
class FrmFileSearch2;
class KanaMenu;

// FocusBox: the name box that had the focus last and has not been validated yet.
enum class NameBox : std::uint8_t { none = 0, bmp = 1, mag = 2 };

struct StartOptions {
    QString program_dir;                   // empty: the directory of the program's own file
    PathSyntax syntax = host_path_syntax;  // how the name boxes read names
};

class FrmKAPRONE : public QMainWindow {
    Q_OBJECT

public:
    explicit FrmKAPRONE(const StartOptions& options = {});
    ~FrmKAPRONE() override;

    // Places the window at a third of the free width and a quarter of the free height,
    // shows it and puts the focus into the BMP name box.
    void Form_Show();
    // A picture file handed to the program (after Form_Show: its command line, a drop): into
    // the BMP box as it stands, whatever its extension, with the MAG name beside it in the MAG
    // box, which gets the focus; the run converts that very file while the box keeps the
    // text (an edited text is a typed name again). A name without a file part or with a
    // wildcard is checked as a typed name is (its completion, its message when wrong, the
    // search).
    void BmpFile_Open(const QString& name);
    // A MAG file handed to the program by a drop: into the MAG box as it stands.
    void MagFile_Open(const QString& name);

    // The signals that end the program: the first one ends every dialog and the window's
    // loop (the program's status 128 + its number), a run under way stopping first as a
    // failed run does (Ending_Check tells it).
    void EndingSignals_Attach(EndingSignals* source);
    void End_BySignal(int signal);
    // The signal that ends the program, or 0; asks the signals first, for a run that let no
    // events through.
    int Ending_Check();

    SharedValues& Shared() { return shared_; }
    const QString& ProgramDir() const { return program_dir_; }
    const QString& IniFile() const { return ini_file_; }

    // Which name box had the focus last and is not validated yet.
    NameBox FocusBox() const { return focus_box_; }
    void FocusBox_Set(NameBox box) { focus_box_ = box; }

    // Checks and completes the name box chosen by FocusBox; 1 on an input error.
    int Name_Check();
    const QString& BmpFileName() const { return bmp_file_name_; }
    const QString& MagFileName() const { return mag_file_name_; }

    // What the file search dialog is handed by the last search request.
    const QString& SearchDrive() const { return search_drive_; }
    const QString& SearchDir() const { return search_dir_; }
    const QString& SearchPattern() const { return search_pattern_; }
    FrmFileSearch2* FileSearch() const { return search_.get(); }

    bool HighSpeed() const;

    // The busy state of a conversion: the ten controls and the menu items disabled, the
    // help line hidden until it gets its next text.
    void Busy_Set(bool busy);
    bool Busy() const { return busy_; }
    void Message_Show(const QString& text);
    // The low-speed run's progress: PicCounter and LblCounter shown and cleared, a
    // progress point drawn, and both cleared and hidden again at the end.
    void Counter_Begin();
    void Counter_Point(double fraction);
    void Counter_End();
    // The main window's mouse pointer: the hourglass, or the normal one.
    void Pointer_Wait(bool wait);
    void Names_Clear();
    void BmpBox_Focus();
    void MagBox_Focus();

    void CmdBMPSearch_Click();
    void CmdMagSearch_Click();
    void CmdHeader_Click();
    void CmdRun_Click();
    void CmdExit_Click();
    void MnuFile1_Click(int index);
    void MnuSearch1_Click(int index);
    void MnuHelp1_Click(int index);

signals:
    // A search in the BMP or the MAG mode with SearchDrive, SearchDir and SearchPattern
    // begins.
    void Search_Opened(wkaprone::SearchMode mode);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void Controls_Create();
    void Menus_Create();
    void Connections_Create();
    void Enabled_Update();
    void Focus_Changed(QWidget* old_widget, QWidget* new_widget);
    void Control_GotFocus(QWidget* widget);
    void Search_Open(SearchMode mode);
    // Opens the search where `parts` (of a name in a box) point.
    void Search_OpenAt(const PathParts& parts, SearchMode mode);
    void Files_Dropped(const QList<QUrl>& urls);
    // Name_Check that also tells whether the check opened the file search.
    int Name_Check(bool& searched);

    StartOptions options_;
    SharedValues shared_;
    QString program_dir_;
    QString ini_file_;
    NameBox focus_box_ = NameBox::none;
    bool search_requested_ = false;
    bool busy_ = false;
    QString bmp_file_name_;
    QString mag_file_name_;
    // The texts of files handed to the program, named as they stand while a box holds them.
    QString given_bmp_;
    QString given_mag_;
    EndingSignals* ending_signals_ = nullptr;
    int ending_signal_ = 0;
    QString search_drive_;
    QString search_dir_;
    QString search_pattern_;

    QLabel* LblBMPName = nullptr;
    QLineEdit* TxtBMPName = nullptr;
    QPushButton* CmdBMPSearch = nullptr;
    QLabel* LblMagName = nullptr;
    QLineEdit* TxtMAGName = nullptr;
    QPushButton* CmdMagSearch = nullptr;
    QLabel* LblMessage = nullptr;
    CounterBox* PicCounter = nullptr;
    QLabel* LblCounter = nullptr;
    QGroupBox* FraSpeed = nullptr;
    QRadioButton* OptSpeed[2] = {nullptr, nullptr};
    QPushButton* CmdHeader = nullptr;
    QPushButton* CmdRun = nullptr;
    QPushButton* CmdExit = nullptr;
    QLabel* LblVer = nullptr;
    KanaMenu* MnuFile = nullptr;
    KanaMenu* MnuSearch = nullptr;
    KanaMenu* MnuHelp = nullptr;
    QAction* MnuFile1[4] = {};    // items 1 and 3 (2 is the separator)
    QAction* MnuSearch1[5] = {};  // items 1, 2 and 4
    QAction* MnuHelp1[6] = {};    // item 5

    std::unique_ptr<ConversionDriver> driver_;
    std::unique_ptr<FrmFileSearch2> search_;  // loaded hidden at start-up, kept until exit
};

}  // namespace wkaprone
