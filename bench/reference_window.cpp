// The least a Qt Widgets program does to show one empty window of the main window's size:
// the yardstick for the tool's start-up time and memory.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(725, 529);
    window.show();
    return app.exec();
}
