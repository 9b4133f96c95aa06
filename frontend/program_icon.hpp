// The program's icon for its windows: the one its desktop entry names (Icon=wkaprone),
// so that the title bar, the task bar and the menu show the same picture.
#pragma once

#include <QIcon>

namespace wkaprone {

// The icon theme's "wkaprone" (installed with the program beside its desktop entry), else
// the same picture built into the program, for a program that runs where it was built.
QIcon Program_Icon();

}  // namespace wkaprone
