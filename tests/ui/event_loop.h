// The program's event loop in a widget test, for what ends the program.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

namespace zcod::test {

// What RunEventLoop returns when nothing ended the loop.
inline constexpr int kEventLoopTimedOut = 99;

// Runs the event loop as main() does, with firstEvent as its first event; gives up after a few
// seconds.
inline int runEventLoop(const std::function<void()>& firstEvent) {
    // A timer of its own rather than QTimer::singleShot, whose slot object the analyser takes
    // for a leak.
    QTimer first;
    first.setSingleShot(true);
    QObject::connect(&first, &QTimer::timeout, qApp, firstEvent);
    first.start(0);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp,
                     [] { QCoreApplication::exit(kEventLoopTimedOut); });
    guard.start(5000);
    return QApplication::exec();
}

}  // namespace zcod::test
