// WKAPRONE: the desktop converter from Windows bitmaps to MAG files. An optional argument
// names the BMP file to convert (desktops pass the file opened with the program).
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "frm_kaprone.hpp"
#include "message_box.hpp"
#include "program_icon.hpp"
#include "shared_values.hpp"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QString::fromLatin1(wkaprone::kVersionNumber));
    QApplication::setWindowIcon(wkaprone::Program_Icon());
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Converts a Windows bitmap into a MAG file."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("BMP"), QStringLiteral("the BMP file to convert"),
                                 QStringLiteral("[BMP]"));
    parser.process(application);  // --help, --version and unknown options end here
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fputs("wkaprone: at most one BMP file\n", stderr);
        return 2;
    }
    wkaprone::QtTranslations_Load();
    wkaprone::FrmKAPRONE window;
    window.Form_Show();
    if (!files.isEmpty()) window.BmpFile_Open(files.first());
    return application.exec();
}
