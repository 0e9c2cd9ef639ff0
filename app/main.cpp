// Hands control to the window toolkit: the About window starts the program.
#include <QApplication>
#include <QSettings>

#include "app/platform_start_watch.h"
#include "ui/about.h"
#include "ui/accessibility.h"
#include "ui/dialog_placement.h"
#include "ui/look_and_feel.h"
#include "ui/qt_translations.h"

int main(int argc, char* argv[]) {
    zcod::PlatformStartWatch startWatch(argc, argv);
    // cppcheck-suppress unreadVariable ; it is the application: its life is the program's
    QApplication application(argc, argv);
    startWatch.finish();
    // Qt's file dialog keeps its history and view state in the user's QtProject.conf; the
    // program keeps nothing between runs, so its user settings go where no file can be made.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
    }
    zcod::installAccessibility();
    zcod::installDialogCentring(application);
    zcod::installLookAndFeel();
    zcod::installQtTranslations(application);
    zcod::About about;
    about.show();
    return QApplication::exec();
}
