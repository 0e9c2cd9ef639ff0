// Whether the windows can come up at all: Qt aborts when its platform plug-in finds no
// display, so the program asks first, before QApplication exists.
#pragma once

#include <QByteArray>
#include <string_view>

namespace zcod {

// What Qt's choice of platform plug-in and its connection depend on.
struct DisplayEnvironment {
    QByteArray platform;        // a -platform argument, else QT_QPA_PLATFORM; empty: Qt's default
    QByteArray sessionType;     // XDG_SESSION_TYPE
    QByteArray display;         // DISPLAY
    QByteArray waylandDisplay;  // WAYLAND_DISPLAY
    bool waylandDefaultSocket = false;  // $XDG_RUNTIME_DIR/wayland-0 exists
};

DisplayEnvironment currentDisplayEnvironment(int argc, char* const* argv);

// True when every platform Qt would try needs a display server and none is given.
bool lacksDisplay(const DisplayEnvironment& environment);

// The one line the program prints before it exits with status 1 when lacksDisplay holds.
inline constexpr std::string_view kNoDisplayMessage =
    "zedevi-cod needs a graphical desktop: no display to open its windows on (DISPLAY or "
    "WAYLAND_DISPLAY).";

}  // namespace zcod
