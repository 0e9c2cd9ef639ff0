// Hands control to the window toolkit: the About window starts the program.
#include <iostream>

#include "ui/about.h"
#include "ui/display_check.h"
#include "ui/look_and_feel.h"
#include "ui/qt_translations.h"

int main(int argc, char* argv[]) {
    if (zcod::lacksDisplay(zcod::currentDisplayEnvironment(argc, argv))) {
        std::cerr << zcod::kNoDisplayMessage << '\n';
        return 1;
    }
    // cppcheck-suppress unreadVariable ; it is the application: its life is the program's
    zcod::DesktopApplication application(argc, argv);
    zcod::installLookAndFeel();
    zcod::installQtTranslations(application);
    zcod::About about;
    about.show();
    return QApplication::exec();
}
