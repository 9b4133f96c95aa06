// FrmHeader, the header dialog: machine name, user name and memo of the MAG files.
#pragma once

#include <QDialog>

#include "korumi/mag_format.hpp"
#include "shared_values.hpp"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace wkaprone {

// The byte limits of the MAG header fields (CP932 bytes; a double-byte character is two):
// as many bytes as the library writes of each (korumi::build_header_text), the user name
// 17 of its field's 18, so that nothing typed here is cut when the file is written.
inline constexpr int kMachineNameBytes = static_cast<int>(korumi::machine_code_max);
inline constexpr int kUserNameBytes = static_cast<int>(korumi::user_name_max);

class FrmHeader : public QDialog {
    Q_OBJECT

public:
    FrmHeader(QWidget* main_window, SharedValues& shared);
    ~FrmHeader() override;

    void CmdRun_Click();
    void CmdExit_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Focus_Changed(QWidget* old_widget, QWidget* new_widget);
    void Input_Next(int index);

    SharedValues& shared_;
    QLabel* LblInput[3] = {};
    QLineEdit* TxtName[2] = {};         // TxtInput elements 0 and 1
    QPlainTextEdit* TxtMemo = nullptr;  // TxtInput element 2
    QPushButton* CmdRun = nullptr;
    QPushButton* CmdExit = nullptr;
};

}  // namespace wkaprone
