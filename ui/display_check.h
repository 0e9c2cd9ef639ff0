// Whether the windows can come up at all: Qt aborts when its platform plug-in finds no
// display, so the program asks first, before QApplication exists.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <string>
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

// The one line for a display that is given but cannot be reached, naming what was given.
std::string unreachableDisplayMessage(const DisplayEnvironment& environment);

// Holds Qt's messages while the platform plug-in starts. When it cannot start (Qt ends that with
// an abort and a core dump) prints unreachableDisplayMessage alone and exits with status 1;
// otherwise passes the held messages on when it ends.
class PlatformStartWatch {
public:
    explicit PlatformStartWatch(const DisplayEnvironment& environment);
    ~PlatformStartWatch();
    PlatformStartWatch(const PlatformStartWatch&) = delete;
    PlatformStartWatch& operator=(const PlatformStartWatch&) = delete;

protected:
    // Ends the watch: the start went through.
    static void finish();
};

// The program's QApplication, its platform start watched.
class DesktopApplication : private PlatformStartWatch, public QApplication {
public:
    DesktopApplication(int& argc, char** argv);
};

}  // namespace zcod
