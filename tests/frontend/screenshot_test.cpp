// Renders the main window, the header dialog and the about box into PNG files for a
// person to look at, and checks that a Japanese font is there to draw the captions.
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "frm_about.hpp"
#include "frm_header.hpp"
#include "frm_kaprone.hpp"
#include "window_test_support.hpp"

using namespace wkaprone;

namespace {

// True when the rendered control has dark (text) pixels.
bool Has_Ink(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 96) return true;
        }
    }
    return false;
}

void Save(QWidget* widget, const QString& name) {
    QDir().mkpath(SCREENSHOT_DIR);
    const QString path = QStringLiteral(SCREENSHOT_DIR "/") + name;
    QVERIFY2(widget->grab().save(path), qPrintable(path));
}

}  // namespace

class ScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void japanese_font_installed() {
        QVERIFY2(!QFontDatabase::families(QFontDatabase::Japanese).isEmpty(),
                 "no font for Japanese text (fonts-ipafont-gothic)");
    }

    void windows_to_png() {
        ProgramDir program;
        auto window = Window_Start(program);
        QVERIFY(window);
        QVERIFY(Has_Ink(window->findChild<QLabel*>("LblBMPName")));
        Save(window.get(), "frm_kaprone.png");

        FrmHeader header(window.get(), window->Shared());
        header.show();
        QVERIFY(Has_Ink(header.findChild<QLabel*>("LblInput_0")));
        Save(&header, "frm_header.png");

        FrmAbout about(window.get(), window->Shared().VersionText);
        about.show();
        Save(&about, "frm_about.png");
    }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
