// Hands control to the window toolkit: the About window starts the program.
#include <QApplication>

#include "app/platform_start_watch.h"
#include "ui/about.h"
#include "ui/look_and_feel.h"

int main(int argc, char* argv[]) {
    zcod::PlatformStartWatch startWatch(argc, argv);
    // cppcheck-suppress unreadVariable ; it is the application: its life is the program's
    QApplication application(argc, argv);
    startWatch.finish();
    zcod::installLookAndFeel();
    zcod::About about;
    about.show();
    return QApplication::exec();
}
