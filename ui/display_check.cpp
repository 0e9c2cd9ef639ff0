#include "ui/display_check.h"

#include <QByteArrayList>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cstring>

namespace zcod {
namespace {

enum class DisplayServer { None, X11, Wayland };

// The server a platform plug-in connects to; "xcb:option=value" names the plug-in "xcb".
DisplayServer serverOf(const QByteArray& platform) {
    const QByteArray name = platform.split(':').constFirst().trimmed();
    if (name == "xcb") return DisplayServer::X11;
    if (name.startsWith("wayland")) return DisplayServer::Wayland;
    return DisplayServer::None;  // offscreen, minimal, linuxfb, eglfs, vnc, ...
}

// The plug-ins Qt tries, in order: the ones named, or its default, which puts Wayland first
// in a Wayland session.
QByteArrayList platformsTried(const DisplayEnvironment& environment) {
    if (!environment.platform.isEmpty()) {
        QByteArrayList named = environment.platform.split(';');
        named.removeIf([](const QByteArray& name) { return name.trimmed().isEmpty(); });
        return named;
    }
    if (environment.sessionType == "wayland" || !environment.waylandDisplay.isEmpty()) {
        return {"wayland", "xcb"};
    }
    return {"xcb"};
}

bool canConnect(const DisplayEnvironment& environment, DisplayServer server) {
    switch (server) {
        case DisplayServer::X11:
            return !environment.display.isEmpty();
        case DisplayServer::Wayland:
            return !environment.waylandDisplay.isEmpty() || environment.waylandDefaultSocket;
        case DisplayServer::None:
            break;
    }
    return true;
}

QByteArray platformArgument(int argc, char* const* argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return argv[i + 1];
        }
    }
    return {};
}

}  // namespace

DisplayEnvironment currentDisplayEnvironment(int argc, char* const* argv) {
    DisplayEnvironment environment;
    environment.platform = platformArgument(argc, argv);
    if (environment.platform.isEmpty()) environment.platform = qgetenv("QT_QPA_PLATFORM");
    environment.sessionType = qgetenv("XDG_SESSION_TYPE");
    environment.display = qgetenv("DISPLAY");
    environment.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    environment.waylandDefaultSocket =
        !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/wayland-0"));
    return environment;
}

bool lacksDisplay(const DisplayEnvironment& environment) {
    const QByteArrayList platforms = platformsTried(environment);
    return std::ranges::none_of(platforms, [&](const QByteArray& platform) {
        return canConnect(environment, serverOf(platform));
    });
}

}  // namespace zcod
