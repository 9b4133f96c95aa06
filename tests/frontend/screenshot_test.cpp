// Renders the main window, its open menus, the header dialog, the about box and a message
// box into PNG files for a person to look at, and checks that a Japanese font is there to
// draw the captions.
#include <QAbstractButton>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "frm_about.hpp"
#include "frm_header.hpp"
#include "frm_kaprone.hpp"
#include "message_box.hpp"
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

    void menus_to_png() {
        ProgramDir program;
        auto window = Window_Start(program);
        QVERIFY(window);
        for (const char* name : {"MnuFile", "MnuSearch", "MnuHelp"}) {
            auto* menu = window->findChild<QMenu*>(QString::fromLatin1(name));
            menu->popup(window->mapToGlobal(QPoint(0, 0)));
            QVERIFY(QTest::qWaitForWindowExposed(menu));
            Save(menu, QStringLiteral("menu_%1.png").arg(QString::fromLatin1(name)));
            menu->hide();
        }
    }

    // The question before a run, with Qt's own Japanese texts on its buttons.
    void message_box_to_png() {
        QVERIFY(QtTranslations_Load());
        bool saved = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            Save(box, "message_box.png");
            saved = true;
            box->button(QMessageBox::No)->click();
        });
        Msg_Box(nullptr, QStringLiteral("コンバートを開始します。\r\n\r\nよろしいですか？"),
                QStringLiteral("実行確認"), MsgButtons::yes_no, MsgIcon::question);
        QVERIFY(saved);
    }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
