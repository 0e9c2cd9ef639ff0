// What a widget test leaves behind, for the check in every test's cleanup().
#pragma once

#include <QApplication>
#include <QEvent>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace zcod::test {

// Runs the pending deletions, then names the top-level windows still alive ("" when none).
inline QString LeftOverWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList left;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        left << QString::fromLatin1(widget->metaObject()->className()) + u' ' +
                    widget->objectName();
    }
    return left.join(u", ");
}

}  // namespace zcod::test

// A macro, as QVERIFY2 is: a failure returns from the test function that uses it.
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage)
#define ZCOD_VERIFY_NO_WINDOW_LEFT()                                                \
    do {                                                                            \
        const QString left = zcod::test::LeftOverWindows();                         \
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left over: ") + left)); \
    } while (false)
