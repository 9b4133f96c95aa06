#include "program_icon.hpp"

#include <QString>

namespace wkaprone {

QIcon Program_Icon() {
    // packaging/wkaprone-48.png, the picture installed as the theme's 48-pixel icon.
    const QIcon built_in(QStringLiteral(":/wkaprone/wkaprone-48.png"));
    return QIcon::fromTheme(QStringLiteral("wkaprone"), built_in);
}

}  // namespace wkaprone
