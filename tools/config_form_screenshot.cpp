// Shows the program's real main window and saves what the screen shows of it as a PNG.
// Run it under a virtual X server (scripts/screenshot.sh); QT_SCALE_FACTOR sets the scale.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "ui/config_form.h"
#include "ui/look_and_feel.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zcod::InstallLookAndFeel();
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    zcod::ConfigForm form;
    form.show();
    form.activateWindow();
    // Give the X server time to map and paint the window before reading its pixels back.
    QTimer::singleShot(750, &form, [&] {
        const QPixmap shot = form.screen()->grabWindow(form.winId());
        const bool saved = !shot.isNull() && shot.save(output, "PNG");
        std::fprintf(stderr, "%s: %dx%d device pixels%s\n", qPrintable(output), shot.width(),
                     shot.height(), saved ? "" : " NOT SAVED");
        QCoreApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}
