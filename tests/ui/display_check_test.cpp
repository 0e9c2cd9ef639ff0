// Which environments let the windows come up, as Qt's choice of platform plug-in decides.
#include "ui/display_check.h"

#include <QtTest>
#include <array>
#include <string>

using zcod::DisplayEnvironment;

Q_DECLARE_METATYPE(DisplayEnvironment)

class DisplayCheckTest : public QObject {
    Q_OBJECT

private slots:
    // The rows without a platform come first, then those naming one, then semicolon-separated
    // fallback lists.
    void lacksDisplay_data() {
        QTest::addColumn<DisplayEnvironment>("environment");
        QTest::addColumn<bool>("lacks");
        // platform, session type, DISPLAY, WAYLAND_DISPLAY, wayland-0 socket
        const auto row = [](const char* tag, DisplayEnvironment environment, bool lacks) {
            QTest::newRow(tag) << environment << lacks;
        };
        row("nothing set", {"", "", "", "", false}, true);
        row("X display", {"", "", ":0", "", false}, false);
        row("Wayland display", {"", "", "", "wayland-1", false}, false);
        // With no variable naming a display, the wayland-0 socket is enough, but only because the
        // session type is wayland; the next row has the same socket under x11 and fails.
        row("Wayland session, default socket", {"", "wayland", "", "", true}, false);
        row("default socket outside a Wayland session", {"", "x11", "", "", true}, true);
        row("offscreen", {"offscreen", "", "", "", false}, false);
        row("minimal", {"minimal", "", "", "", false}, false);
        // A named platform is judged by its own display alone: the Wayland display does not help
        // xcb here, nor does DISPLAY help wayland two rows below.
        row("xcb without DISPLAY", {"xcb", "wayland", "", "wayland-1", false}, true);
        row("xcb with options", {"xcb:nograb", "", ":1", "", false}, false);
        row("wayland without a socket", {"wayland", "", ":0", "", false}, true);
        row("wayland-egl, default socket", {"wayland-egl", "", "", "", true}, false);
        // One usable entry in the list suffices.
        row("fallback list, X only", {"wayland;xcb", "", ":0", "", false}, false);
        row("fallback list, none", {"wayland;xcb", "", "", "", false}, true);
        row("fallback to offscreen", {"xcb;offscreen", "", "", "", false}, false);
    }

    void lacksDisplay() {
        QFETCH(DisplayEnvironment, environment);
        QFETCH(bool, lacks);
        QCOMPARE(zcod::lacksDisplay(environment), lacks);
    }

    void platformArgumentComesFirst() {
        // The test application is already running, so this changes only what
        // currentDisplayEnvironment() reads.
        qputenv("QT_QPA_PLATFORM", "xcb");
        std::string program = "zedevi-cod", option = "-platform", value = "offscreen";
        // The array points into the strings' own buffers, so they must outlive it.
        std::array<char*, 3> argv{program.data(), option.data(), value.data()};
        QCOMPARE(zcod::currentDisplayEnvironment(3, argv.data()).platform, QByteArray("offscreen"));
        // A count of 1 hides the option, so the variable decides.
        QCOMPARE(zcod::currentDisplayEnvironment(1, argv.data()).platform, QByteArray("xcb"));
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};

QTEST_MAIN(DisplayCheckTest)
#include "display_check_test.moc"
