/*
 * Works out from the command line and environment whether Qt has a display to connect to, and
 * guards the start of its platform plug-in. currentDisplayEnvironment gathers the inputs;
 * lacksDisplay tests them against the plug-ins Qt would try, without opening a connection.
 * DesktopApplication then routes the messages of QApplication's construction through one
 * process-wide StartWatch: a fatal one ends the program with a single line, the others are
 * replayed once the start has gone through. As that state is shared, watches must not overlap.
 */
#include "ui/display_check.h"

#include <QByteArrayList>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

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
        // "xcb;;" splits into "xcb" and two empty names. Left in, an empty name would map to
        // DisplayServer::None and count as able to connect.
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
        // With no server to reach, such a plug-in passes whatever the variables hold.
        case DisplayServer::None:
            break;
    }
    return true;
}

QByteArray platformArgument(int argc, char* const* argv) {
    // Stops one short of the end, so argv[i + 1] is a real argument; the first match wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return argv[i + 1];
        }
    }
    return {};
}

// A message Qt gave while its platform plug-in started, kept to be passed on.
struct HeldMessage {
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

// Qt's message handler is a plain function, so what it needs lives here, for one start. Qt's
// own threads may log while the plug-in starts, hence the mutex.
struct StartWatch {
    std::mutex mutex;
    bool active = false;
    QtMessageHandler previous = nullptr;
    std::string failureLine;
    std::vector<HeldMessage> held;
};

StartWatch& startWatch() {
    static StartWatch watch;
    return watch;
}

const char* orNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

void holdOrFail(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    StartWatch& watch = startWatch();
    const std::lock_guard lock(watch.mutex);
    if (type == QtFatalMsg) {
        // Qt would abort with a core dump; nothing of the program has run yet.
        static_cast<void>(std::fputs((watch.failureLine + '\n').c_str(), stderr));
        std::_Exit(1);
    }
    // The context's pointers may be null and need not outlive this call, so the text is copied.
    // Null becomes an empty string, which orNull turns back into null on replay.
    const auto copy = [](const char* s) { return s == nullptr ? std::string() : std::string(s); };
    watch.held.push_back({type, copy(context.file), context.line, copy(context.function),
                          copy(context.category), text});
}

}  // namespace

// DISPLAY=:0 with WAYLAND_DISPLAY=wayland-1 ends the line in "(DISPLAY=:0,
// WAYLAND_DISPLAY=wayland-1)."; with neither set it ends in "(wayland-0).", the default socket's
// name.
std::string unreachableDisplayMessage(const DisplayEnvironment& environment) {
    std::string given;
    const auto name = [&given](std::string_view variable, const QByteArray& value) {
        if (value.isEmpty()) return;
        if (!given.empty()) given += ", ";
        given.append(variable).append("=").append(value.constData());
    };
    name("DISPLAY", environment.display);
    name("WAYLAND_DISPLAY", environment.waylandDisplay);
    if (given.empty()) given = "wayland-0";
    return "zedevi-cod needs a graphical desktop: the display it was given cannot be reached (" +
           given + ").";
}

PlatformStartWatch::PlatformStartWatch(const DisplayEnvironment& environment) {
    StartWatch& watch = startWatch();
    const std::lock_guard lock(watch.mutex);
    // Composed before the handler goes in, so a fatal message finds its line ready.
    watch.failureLine = unreachableDisplayMessage(environment);
    watch.previous = qInstallMessageHandler(holdOrFail);
    watch.active = true;
}

PlatformStartWatch::~PlatformStartWatch() {
    finish();
}

void PlatformStartWatch::finish() {
    StartWatch& watch = startWatch();
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(watch.mutex);
        // The constructor of DesktopApplication ends the watch and the destructor calls this
        // again; the second call must not reinstall an old handler.
        if (!watch.active) return;
        watch.active = false;
        qInstallMessageHandler(watch.previous);
        held = std::exchange(watch.held, {});
    }
    // Replayed in order of arrival and outside the lock, so the previous handler never runs while
    // holding it.
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(orNull(m.file), m.line, orNull(m.function),
                                         orNull(m.category));
        watch.previous(m.type, context, m.text);
    }
}

// Bases are built in the order the class lists them, so the handler is in place before
// QApplication loads its plug-in. Swapping the bases would leave the start unwatched.
DesktopApplication::DesktopApplication(int& argc, char** argv)
    : PlatformStartWatch(currentDisplayEnvironment(argc, argv)), QApplication(argc, argv) {
    finish();
}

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
    // One usable plug-in is enough: in a Wayland session with no Wayland socket but DISPLAY=:0,
    // "wayland" fails, "xcb" passes and the result is false.
    return std::ranges::none_of(platforms, [&](const QByteArray& platform) {
        return canConnect(environment, serverOf(platform));
    });
}

}  // namespace zcod
