// WKAPRONE: the desktop converter from Windows bitmaps to MAG files. An optional argument
// names the picture file to convert as it stands (desktops pass the file opened with the
// program). The windows speak Japanese under a Japanese locale and English under any
// other. SIGHUP, SIGINT and SIGTERM end it cleanly, with the status 128 + the signal.
#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <cstdio>

#include "ending_signals.hpp"
#include "frm_kaprone.hpp"
#include "language.hpp"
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
    const wkaprone::Language language = wkaprone::Language_Of(QLocale::system());
    if (wkaprone::Language_Install(
            language, wkaprone::Catalogue_Dirs(QCoreApplication::applicationDirPath())) !=
        language) {
        std::fprintf(stderr, "wkaprone: %s not found, the windows show their Japanese texts\n",
                     wkaprone::kEnglishCatalogue);
    }
    wkaprone::EndingSignals ending;
    wkaprone::FrmKAPRONE window;
    window.EndingSignals_Attach(&ending);
    window.Form_Show();
    if (!files.isEmpty()) window.BmpFile_Open(files.first());
    // A signal taken before the window's loop runs (in a message of the start) ends here.
    if (window.Ending_Check() != 0) return 128 + window.Ending_Check();
    return application.exec();
}
