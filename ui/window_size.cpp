#include "ui/window_size.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace zcod {
namespace {

// Room for a server-side title bar and border as the common compositors draw them, in logical
// pixels: sway's is 27 + 2, GNOME's and KDE's title bars are under 40. As much again below:
// sway centres a new floating window by its client area, which leaves the title bar's height
// above it only if as much is left below.
constexpr QMargins kServerDecoration(4, 40, 4, 40);

// Wayland tells a client neither a work area nor the decorations the compositor draws; an X11
// window manager's frame shows in the window's frame margins once the window is mapped.
bool decorationsUntold() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

QSize roomForClientArea(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QRect available = screen->availableGeometry();
    QMargins frame;
    if (const QWindow* handle = window.windowHandle()) frame = handle->frameMargins();
    if (frame.isNull() && available == screen->geometry() && decorationsUntold()) {
        frame = kServerDecoration;
    }
    return available.size().shrunkBy(frame);
}

void limitWindowSize(QWidget& window, QSize fitted, QSize design) {
    window.setMinimumSize(fitted);
    window.setMaximumSize(design.expandedTo(fitted));
}

}  // namespace zcod
