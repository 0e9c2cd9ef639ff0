// Shows one of the program's real windows and saves what the screen shows of it as a PNG.
// Run it under a virtual X server (scripts/screenshot.sh); QT_SCALE_FACTOR sets the scale.
// Usage: config_form_screenshot OUTPUT.png [form|about] [PALETTE] [FOCUSED-CONTROL]
// PALETTE is "light", "qt6ct NAME" or "style NAME" (tests/ui/desktop_palettes.h), or "desktop":
// what the desktop gives (QT_QPA_PLATFORMTHEME, -style), as without it.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "tests/ui/desktop_palettes.h"
#include "ui/about.h"
#include "ui/config_form.h"
#include "ui/control_index.h"
#include "ui/look_and_feel.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2 || argc > 5) {
        (void)std::fprintf(
            stderr, "usage: %s OUTPUT.png [form|about] [PALETTE] [FOCUSED-CONTROL]\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const bool about = argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("about");
    zcod::installLookAndFeel();
    if (argc > 3 && QString::fromLocal8Bit(argv[3]) != QLatin1String("desktop")) {
        const auto palette = zcod::test::paletteNamed(QString::fromLocal8Bit(argv[3]));
        if (!palette) {
            (void)std::fprintf(stderr, "no palette named %s\n", argv[3]);
            return 2;
        }
        QApplication::setPalette(*palette);
    }
    std::unique_ptr<QWidget> window;
    if (about) {
        window = std::make_unique<zcod::About>();
    } else {
        window = std::make_unique<zcod::ConfigForm>();
    }
    window->show();
    window->activateWindow();
    if (argc > 4) {
        const QString name = QString::fromLocal8Bit(argv[4]);
        QWidget* focused = zcod::ControlIndex(*window).find(name);
        if (focused == nullptr) {
            (void)std::fprintf(stderr, "no control named %s\n", argv[4]);
            return 2;
        }
        focused->setFocus();
    }
    // Give the X server time to map and paint the window before reading its pixels back. A
    // timer of its own rather than QTimer::singleShot, whose slot object the analyser takes for
    // a leak.
    QTimer shoot;
    shoot.setSingleShot(true);
    shoot.start(750);
    QObject::connect(&shoot, &QTimer::timeout, window.get(), [&] {
        const QPixmap shot = window->screen()->grabWindow(window->winId());
        const bool saved = !shot.isNull() && shot.save(output, "PNG");
        (void)std::fprintf(stderr, "%s: %dx%d device pixels%s\n", qPrintable(output), shot.width(),
                           shot.height(), saved ? "" : " NOT SAVED");
        QCoreApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}
