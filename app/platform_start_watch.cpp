#include "app/platform_start_watch.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zcod {
namespace {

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
    const auto copy = [](const char* s) { return s == nullptr ? std::string() : std::string(s); };
    watch.held.push_back({type, copy(context.file), context.line, copy(context.function),
                          copy(context.category), text});
}

// The value of the last -display (or --display) argument, as Qt's X11 plug-in reads it.
std::string displayArgument(int argc, char* const* argv) {
    std::string display;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0) {
            display = argv[++i];
        }
    }
    return display;
}

std::string failureLine(int argc, char* const* argv) {
    std::string given;
    const auto name = [&given](std::string_view what, const std::string& value) {
        if (value.empty()) return;
        if (!given.empty()) given += ", ";
        given.append(what).append(value);
    };
    name("-display ", displayArgument(argc, argv));
    if (given.empty()) {
        name("DISPLAY=", qEnvironmentVariable("DISPLAY").toStdString());
        name("WAYLAND_DISPLAY=", qEnvironmentVariable("WAYLAND_DISPLAY").toStdString());
    }
    if (given.empty()) return std::string(kNoDisplayMessage);
    return "zedevi-cod needs a graphical desktop: the display it was given cannot be reached (" +
           given + ").";
}

// Holds Qt's messages from now on, to fail with line; returns the handler it replaced.
QtMessageHandler startWatching(std::string line) {
    StartWatch& watch = startWatch();
    const std::lock_guard lock(watch.mutex);
    watch.failureLine = std::move(line);
    watch.active = true;
    return qInstallMessageHandler(holdOrFail);
}

}  // namespace

PlatformStartWatch::PlatformStartWatch(int argc, char* const* argv)
    : previous_(startWatching(failureLine(argc, argv))) {}

PlatformStartWatch::~PlatformStartWatch() {
    finish();
}

void PlatformStartWatch::finish() {
    StartWatch& watch = startWatch();
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(watch.mutex);
        if (!watch.active) return;
        watch.active = false;
        qInstallMessageHandler(previous_);
        held = std::exchange(watch.held, {});
    }
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(orNull(m.file), m.line, orNull(m.function),
                                         orNull(m.category));
        previous_(m.type, context, m.text);
    }
}

}  // namespace zcod
