// How a window of a fixed design size tells its size to the window manager, and the room its
// screen has for it.
#pragma once

#include <QSize>

class QWidget;

namespace zcod {

// The room on the window's screen for its client area: the screen's available area less the
// window's frame where that is known. Where the platform tells neither a work area nor the
// frame (Wayland, whose compositor draws the title bar), less room for a usual title bar and
// border.
QSize roomForClientArea(const QWidget& window);

// Makes fitted the window's minimum size and design its maximum (fitted where that is larger:
// the scroll bars of a small screen), so a tiling window manager floats a window whose screen
// holds its design, and no manager stretches it past its design.
void limitWindowSize(QWidget& window, QSize fitted, QSize design);

}  // namespace zcod
