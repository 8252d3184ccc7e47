#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

namespace jem {

// The suite's program icon (a screen with a "J" on a blue tile), drawn rather than scaled: each
// size is painted at its own pixels, so a high-density tray, title bar or menu gets a sharp one.

// The sizes the icon is made in: those menus, panels and title bars ask for, at ratio 1 and 2.
const std::vector<int>& ProgramIconSizes();

// The icon painted at `pixels` by `pixels`.
QImage ProgramIconImage(int pixels);

// Every size of the icon, for windows and the tray.
QIcon ProgramIcon();

} // namespace jem
