// Hands control to the window toolkit: the About window starts the program.
#include <QApplication>

#include "ui/about.h"
#include "ui/look_and_feel.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    zcod::InstallLookAndFeel();
    zcod::About about;
    about.show();
    return QApplication::exec();
}
