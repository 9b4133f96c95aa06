// FrmHeader, the header dialog: machine name, user name and memo of the MAG files.
#pragma once

#include <QDialog>

#include "shared_values.hpp"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace wkaprone {

// The byte limits of the MAG header fields (CP932 bytes; a double-byte character is two).
inline constexpr int kMachineNameBytes = 4;
inline constexpr int kUserNameBytes = 18;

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
