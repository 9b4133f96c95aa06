// WKAPRONE: the desktop converter from Windows bitmaps to MAG files.
#include <QApplication>

#include "frm_kaprone.hpp"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    wkaprone::FrmKAPRONE window;
    window.Form_Show();
    return application.exec();
}
