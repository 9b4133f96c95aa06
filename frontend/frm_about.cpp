/*
 * Builds a small fixed-size dialog once, in its constructor: texts and places are set there, and
 * afterwards only the button's click is handled. The version text comes from the caller, while the
 * library's version is compiled in.
 */
#include "frm_about.hpp"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "controls.hpp"
#include "module.hpp"

#ifndef KORUMI_LIBRARY_VERSION
#error "KORUMI_LIBRARY_VERSION: the conversion library's version number"
#endif

namespace wkaprone {
namespace {

// Sizes and places here are in twips, 1440 to the inch, so at 96 dpi 15 twips make a pixel and
// this width is about 313 pixels.
constexpr int kFormWidth = 4692;
constexpr int kFormHeight = 2268;

}  // namespace

FrmAbout::FrmAbout(QWidget* main_window, const QString& version_text) : QDialog(main_window) {
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("About KAPRONE"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const TwipsScale twips(logicalDpiX());
    setFixedSize(twips(0, 0, kFormWidth, kFormHeight).size());

    auto label = [this](const char* name, const QString& text, const QRect& geometry) {
        auto* created = new QLabel(text, this);
        created->setObjectName(QString::fromLatin1(name));
        created->setGeometry(geometry);
        created->setAlignment(Qt::AlignCenter);
        return created;
    };
    label("LblData1_0", QStringLiteral("KAPRONE for Windows"), twips(0, 96, 2652, 300));
    label("LblData1_1", version_text, twips(600, 432, 2052, 300));
    auto* exit = new QPushButton(tr("了　解"), this);
    exit->setObjectName(QStringLiteral("CmdExit"));
    exit->setGeometry(twips(3360, 192, 1212, 444));
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // The height given is 0 twips, so one pixel is added at the bottom to give the line room to be
    // drawn.
    line->setGeometry(twips(0, 1344, 4680, 0).adjusted(0, 0, 0, 1));
    // The macro must be a quoted string, since it is joined to the literal before it at compile
    // time.
    label("LblData2_0", QStringLiteral("KORUMI.DLL  Ver" KORUMI_LIBRARY_VERSION),
          twips(240, 1488, 2292, 300));
    label("LblData2_1", QStringLiteral("1993/12/24"), twips(360, 1872, 3132, 300));

    connect(exit, &QPushButton::clicked, this, &FrmAbout::CmdExit_Click);
    EnterKey_Install(this);
    // Goes through the children that exist at this moment, so it has to follow the creation of the
    // labels and the button.
    FontSize_Reset(this);
    if (main_window) move(Center_Over(main_window->geometry(), size()));
    exit->setFocus(Qt::OtherFocusReason);
}

void FrmAbout::CmdExit_Click() {
    // Hides the dialog with the result Accepted; Esc or the title bar's close button gives
    // Rejected.
    accept();
}

}  // namespace wkaprone
