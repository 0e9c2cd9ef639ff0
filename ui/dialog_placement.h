// Dialogs centred on the window they belong to, frame and all. Qt's own placement takes a
// guess of the frame off a position that the window manager then reads as the client's, so
// under a framing window manager a dialog sits off its window by the frame's left border and
// title bar.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QApplication;

namespace zcod {

// The client rectangle of a dialog of size that centres it on the client rectangle parent,
// moved inside available (a screen's work area) with frame, the margins a window manager adds
// around it, where it would leave it.
QRect centredGeometry(const QRect& parent, const QSize& size, const QRect& available,
                      const QMargins& frame);

// From now on every dialog of application is centred on its parent window as it is shown.
void installDialogCentring(QApplication& application);

}  // namespace zcod
