// WKAPRONE: the desktop converter from Windows bitmaps to MAG files.
#include <QApplication>

#include "frm_kaprone.hpp"
#include "message_box.hpp"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    wkaprone::QtTranslations_Load();
    wkaprone::FrmKAPRONE window;
    window.Form_Show();
    return application.exec();
}
