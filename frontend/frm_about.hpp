// FrmAbout: the program's title and version and the conversion library's version.
#pragma once

#include <QDialog>

namespace wkaprone {

class FrmAbout : public QDialog {
    Q_OBJECT

public:
    FrmAbout(QWidget* main_window, const QString& version_text);

    void CmdExit_Click();
};

}  // namespace wkaprone
